#include "Kelvo/Sidebar/FolderSearch/FolderSearchRows.h"

#include <Editor/Localized.h>
#include <Editor/Search/WorkspaceSearchHits.h>

namespace Kelvo::FolderSearchRows {

using Editor::Localized;
using Kind = FolderSearchRow::Kind;

std::optional<FolderSearchMessage> message(const Editor::FolderSearchModel& model)
{
    const auto& result = model.result();
    if (result.error)
        return FolderSearchMessage{Localized::string(QStringLiteral("Invalid regular expression")), *result.error};
    if (result.isEmpty() && model.isSearching())
        return FolderSearchMessage{Localized::string(QStringLiteral("Searching…")), std::nullopt};
    if (result.isEmpty())
        return FolderSearchMessage{Localized::string(QStringLiteral("No Results")),
                                   Localized::string(QStringLiteral("Separate keywords with spaces; quote a phrase."))};
    return std::nullopt;
}

QList<FolderSearchRow> rows(const Editor::FolderSearchModel& model)
{
    QList<FolderSearchRow> rows;
    const auto& result = model.result();
    if (!result.folders.isEmpty()) {
        rows.append({Kind::header, {}, Localized::string(QStringLiteral("Folders")), result.folders.size()});
        for (int i = 0; i < result.folders.size(); ++i) {
            FolderSearchRow row{Kind::folder, Editor::FolderSearchModel::id(result.folders[i].folder)};
            row.folderIndex = i;
            rows.append(row);
        }
    }
    if (!result.files.isEmpty()) {
        FolderSearchRow header{Kind::header, {}, Localized::string(QStringLiteral("Notes")), result.files.size()};
        header.spacedAbove = !result.folders.isEmpty();
        rows.append(header);
        for (int i = 0; i < result.files.size(); ++i) {
            const auto& file = result.files[i];
            FolderSearchRow row{Kind::file, Editor::FolderSearchModel::id(file.file)};
            row.fileIndex = i;
            rows.append(row);
            for (const auto& hit : model.visibleHits(file)) {
                FolderSearchRow hitRow{Kind::hit, Editor::FolderSearchModel::id(file.file, hit)};
                hitRow.fileIndex = i;
                hitRow.hitIndex = int(file.hits.indexOf(hit));
                rows.append(hitRow);
            }
            if (const int hidden = model.hiddenHitCount(file); hidden >= 1) {
                FolderSearchRow more{Kind::showMore};
                more.fileIndex = i;
                more.count = hidden;
                rows.append(more);
            }
        }
    }
    if (result.isTruncated) {
        FolderSearchRow footer{Kind::footer};
        footer.count = result.hitCount;
        rows.append(footer);
    }
    return rows;
}

QList<Platform::TextRange> markable(QStringView text, const QList<Platform::TextRange>& ranges)
{
    QList<Platform::TextRange> kept;
    for (const auto& range : ranges) {
        if (range.length <= 0 || range.location < 0 || range.location + range.length > text.size())
            continue;
        if (const auto position = Editor::WorkspaceSearch::positionRange(text, range))
            kept.append(*position);
    }
    return kept;
}

QString describe(const FolderSearchRow& row)
{
    switch (row.kind) {
    case Kind::header:
        return QStringLiteral("header ") + row.title + QLatin1Char(' ') + QString::number(row.count)
               + (row.spacedAbove ? QStringLiteral(" spaced") : QString());
    case Kind::folder:
    case Kind::file:
    case Kind::hit:
        return row.rowID;
    case Kind::showMore:
        return QStringLiteral("more ") + QString::number(row.count);
    case Kind::footer:
        return QStringLiteral("footer ") + QString::number(row.count);
    }
    return {};
}

} // namespace Kelvo::FolderSearchRows
