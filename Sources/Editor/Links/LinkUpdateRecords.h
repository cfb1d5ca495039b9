#pragma once

#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <expected>
#include <optional>
#include <span>

// The records of crash-safe link maintenance: the journal's pending
// relocations, the checkpoint log's entries and the receipts that discharge
// work. The application state stores them; this file only makes, encodes
// and decodes them. Decoding is strict: every key is required (a relocation
// without "committed" reads as committed, one without "listed" as listed),
// other keys are ignored.
namespace Editor {

struct LinkRecordError {
    QString record; // "PendingLinkRelocation", …
    QString key;    // the key that is missing or wrong; empty when the text is no JSON object
    QString localizedDescription() const;
};

// Proof that one note of one relocation has been handled.
struct LinkMaintenanceReceipt {
    QUuid operation;    // the relocation's id
    QString sourcePath; // the note's url.path as the relocation lists it

    QJsonObject toJson() const;
    static std::expected<LinkMaintenanceReceipt, LinkRecordError> fromJson(const QJsonValue& value);
    friend bool operator==(const LinkMaintenanceReceipt&, const LinkMaintenanceReceipt&) = default;
};

struct PendingLinkRelocation {
    QUuid id;
    Platform::FileURL root;
    WorkspaceLinks::Relocation relocation;
    QList<WorkspaceFile> files; // every record handed in, in order
    QSet<QString> remaining;    // url.path of the notes still to update
    bool committed = false;     // whether the move itself has happened
    // False when read from a record that left its notes out
    // (`toJson(false)`): `files` and `remaining` are then empty until the
    // reader lists the notes itself.
    bool listed = true;

    // A fresh id; `remaining` holds the notes of `files` except the one whose
    // URL equals `excluding` exactly (no standardization: the caller passes
    // the record's own URL).
    static PendingLinkRelocation make(const Platform::FileURL& root, const WorkspaceLinks::Relocation& relocation,
                                      const QList<WorkspaceFile>& files,
                                      const std::optional<Platform::FileURL>& excluding, bool committed);

    // Where a note listed here is now: through this relocation, then each
    // later one in order.
    Platform::FileURL currentURL(const WorkspaceFile& file, std::span<const PendingLinkRelocation> following) const;

    // Removes the receipt's path from the first relocation with its id;
    // false when no relocation has that id.
    static bool acknowledge(QList<PendingLinkRelocation>& journal, const LinkMaintenanceReceipt& receipt);

    // Without `withNotes`, "files" and "remaining" are left out and
    // "listed" is false: the record holds only the move.
    QJsonObject toJson(bool withNotes = true) const;
    static std::expected<PendingLinkRelocation, LinkRecordError> fromJson(const QJsonValue& value);
    friend bool operator==(const PendingLinkRelocation&, const PendingLinkRelocation&) = default;
};

struct ReferenceUpdateCheckpoint {
    Platform::FileURL file;
    QString before; // digest of the note's bytes before the rewrite
    QString after;  // digest of the exact bytes the rewrite writes
    QList<LinkMaintenanceReceipt> receipts;
    bool completed = false;

    static ReferenceUpdateCheckpoint make(const Platform::FileURL& file, QByteArrayView original,
                                          QByteArrayView updated, const QList<LinkMaintenanceReceipt>& receipts,
                                          bool completed);

    // SHA-256 as 64 lower-case hexadecimal digits.
    static QString digest(QByteArrayView bytes);

    QJsonObject toJson() const;
    static std::expected<ReferenceUpdateCheckpoint, LinkRecordError> fromJson(const QJsonValue& value);
    friend bool operator==(const ReferenceUpdateCheckpoint&, const ReferenceUpdateCheckpoint&) = default;
};

// A note record's stored form: "name", "relativePath", "folder", "url".
QJsonObject workspaceFileToJson(const WorkspaceFile& file);
std::optional<WorkspaceFile> workspaceFileFromJson(const QJsonValue& value);

} // namespace Editor
