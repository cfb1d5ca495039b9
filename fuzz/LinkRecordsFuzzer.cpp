// The stored link-maintenance records (journal entries, checkpoints,
// receipts) through their strict readers. The first byte picks the record;
// the rest is its JSON. A record the reader takes must survive writing and
// reading again unchanged; a refusal names the record.

#include "FuzzSupport.h"

#include <Editor/Links/LinkUpdateRecords.h>

#include <QtCore/QJsonDocument>

using namespace Editor;

namespace {

template <typename Record> void roundTrip(const QJsonValue& value)
{
    const auto record = Record::fromJson(value);
    if (!record) {
        Fuzz::check(!record.error().record.isEmpty(), "a refused record does not say which record it was");
        return;
    }
    const QJsonObject written = record->toJson();
    const auto again = Record::fromJson(written);
    const QString shown = QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact));
    Fuzz::check(again.has_value(), "a written record does not read back", shown);
    Fuzz::check(*again == *record, "a record changed on writing and reading", shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    const uint8_t kind = input.byte() % 4;
    const QByteArray json = input.remainingBytes();
    const QJsonValue value = QJsonDocument::fromJson(json).object();
    switch (kind) {
    case 0:
        roundTrip<PendingLinkRelocation>(value);
        break;
    case 1:
        roundTrip<ReferenceUpdateCheckpoint>(value);
        break;
    case 2:
        roundTrip<LinkMaintenanceReceipt>(value);
        break;
    case 3:
        if (const auto file = workspaceFileFromJson(value)) {
            const auto again = workspaceFileFromJson(workspaceFileToJson(*file));
            Fuzz::check(again.has_value() && *again == *file, "a note record changed on writing and reading");
        }
        break;
    }
    return 0;
}
