// The folder search and quick open lines of the dump: what a query found,
// how it was ranked and which row is highlighted. Counts are whole; only the
// listed rows are capped.

#include "Kelvo/Automation/UIDump.h"

#include "Kelvo/Automation/AutomationNumbers.h"

#include "Kelvo/Automation/RangeDescription.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Search/FolderSearchModel.h>
#include <Editor/Search/WorkspaceSearchTerms.h>

#include <algorithm>

namespace Kelvo {

namespace {

// The hit cap applies per file, so a dump holds at most 20 × 3 = 60 searchHit rows. The folder,
// file and quick open caps apply to a whole list.
constexpr qsizetype listedFolders = 20;
constexpr qsizetype listedFiles = 20;
constexpr qsizetype listedHits = 3;
constexpr qsizetype listedMatches = 10;

// The quotes mark where the text starts and ends: an empty query still shows as a pair of quotes,
// and blanks at either end stay visible.
QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// The part of the preview the match covers; empty when it lies outside.
QString matchedText(const Editor::WorkspaceSearch::Hit& hit)
{
    // Clamping the start first keeps the bounds of the second clamp in order, so the length given
    // to sliced() is never negative. In a preview of 10 characters, a match from 8 to 14 gives 8
    // and 10, the last two characters; one from 12 to 14 gives 10 and 10, which is empty.
    const qsizetype start = std::clamp<qsizetype>(hit.match.location, 0, hit.preview.size());
    const qsizetype end = std::clamp<qsizetype>(hit.match.end(), start, hit.preview.size());
    return hit.preview.sliced(start, end - start);
}

// An empty list gives "[]", and 3 and 7 give "[3, 7]", so the field is present even when no
// position was recorded.
QString listText(const QList<qint64>& numbers)
{
    QStringList items;
    items.reserve(numbers.size());
    for (const qint64 number : numbers)
        items << QString::number(number);
    return u'[' + items.join(QStringLiteral(", ")) + u']';
}

} // namespace

QString UIDump::folderSearchSection(AppState& state)
{
    const Editor::FolderSearchModel& search = state.folderSearch();
    const Editor::WorkspaceSearch::Result& result = search.result();
    QString text;
    // The files and hits figures are read from the result itself, not added up from the rows
    // below, which may stop early.
    text += QStringLiteral("folderSearch: visible=") + AutomationNumbers::writeBool(state.sidebar().isSearchVisible())
            + QStringLiteral(" active=") + AutomationNumbers::writeBool(search.isActive())
            + QStringLiteral(" searching=") + AutomationNumbers::writeBool(search.isSearching())
            + QStringLiteral(" query=") + quoted(search.query()) + QStringLiteral(" files=")
            + QString::number(result.files.size()) + QStringLiteral(" hits=") + QString::number(result.hitCount)
            + QStringLiteral(" truncated=") + AutomationNumbers::writeBool(result.isTruncated)
            + QStringLiteral(" focus=") + QString::number(search.focusRequest()) + u'\n';
    text += QStringLiteral("  scope=") + Editor::rawValue(search.scope()) + QStringLiteral(" phrase=")
            + AutomationNumbers::writeBool(search.exactPhrase()) + QStringLiteral(" case=")
            + AutomationNumbers::writeBool(search.caseSensitive()) + QStringLiteral(" regex=")
            + AutomationNumbers::writeBool(search.regularExpression()) + QStringLiteral(" error=")
            + result.error.value_or(QStringLiteral("-")) + u'\n';
    // first() must not be asked for more entries than the list has, hence the minimum: 3 folders
    // give 3 rows, 25 give 20.
    for (const Editor::WorkspaceSearch::FolderResult& folder :
         result.folders.first(std::min(listedFolders, result.folders.size())))
        text += QStringLiteral("  searchFolder: ") + folder.folder.relativePath + QStringLiteral(" notes=")
                + QString::number(folder.folder.noteCount) + u'\n';
    // Only the last path component is printed, so the line doesn't depend on where the workspace
    // lies on disk. A dash means that no reveal is set.
    const std::optional<SidebarReveal>& reveal = state.sidebar().reveal();
    text += QStringLiteral("  highlighted=") + search.highlightedID().value_or(QStringLiteral("-"))
            + QStringLiteral(" reveal=") + (reveal ? reveal->url.lastPathComponent() : QStringLiteral("-")) + u'\n';
    for (const Editor::WorkspaceSearch::FileResult& file :
         result.files.first(std::min(listedFiles, result.files.size()))) {
        text += QStringLiteral("  searchFile: ") + file.file.name + QStringLiteral(" hits=")
                + QString::number(file.hits.size()) + u'\n';
        // Hit rows follow their file's row directly and are indented deeper, which is how a reader
        // ties them together. A file with 7 hits shows hits=7 and then three rows.
        for (const Editor::WorkspaceSearch::Hit& hit : file.hits.first(std::min(listedHits, file.hits.size())))
            text += QStringLiteral("    searchHit: line=") + QString::number(hit.line) + QStringLiteral(" match=")
                    + quoted(matchedText(hit)) + QStringLiteral(" preview=") + quoted(hit.preview)
                    + QStringLiteral(" range=")
                    + (hit.documentRange ? rangeDescription(*hit.documentRange) : QStringLiteral("-")) + u'\n';
    }
    return text;
}

QString UIDump::quickOpenSection(AppState& state)
{
    const QuickOpenModel& quickOpen = state.quickOpen();
    const QList<QuickOpenModel::Match>& matches = quickOpen.matches();
    QString text;
    text += QStringLiteral("quickOpen: visible=") + AutomationNumbers::writeBool(quickOpen.isVisible())
            + QStringLiteral(" loading=") + AutomationNumbers::writeBool(quickOpen.loading())
            + QStringLiteral(" query=") + quoted(quickOpen.query()) + QStringLiteral(" files=")
            + QString::number(quickOpen.files().size()) + QStringLiteral(" matches=") + QString::number(matches.size())
            + QStringLiteral(" selection=") + QString::number(quickOpen.selection()) + u'\n';
    // The rows keep the model's order and nothing is sorted here, so the printed scores show the
    // ranking as the model holds it.
    for (const QuickOpenModel::Match& match : matches.first(std::min(listedMatches, matches.size())))
        text += QStringLiteral("  quickOpenMatch: ") + match.file.relativePath + QStringLiteral(" score=")
                + QString::number(match.score) + QStringLiteral(" hits=") + listText(match.nameHits) + u'\n';
    return text;
}

} // namespace Kelvo
