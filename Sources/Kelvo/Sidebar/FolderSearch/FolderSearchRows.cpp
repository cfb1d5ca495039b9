/*
 * Turns the state of a folder search into what a list can show: either a message or a flat
 * sequence of rows, and for long lines an excerpt cut around the first mark. Rows refer back to
 * the result by index rather than copying folders, notes or hits, so they are valid only for the
 * result they were built from. The functions keep no state between calls, and text widths come
 * from a callback supplied by the caller.
 */
#include "Kelvo/Sidebar/FolderSearch/FolderSearchRows.h"

#include <Editor/Localized.h>
#include <Editor/Search/WorkspaceSearchHits.h>

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace Kelvo::FolderSearchRows {

using Editor::Localized;
using Kind = FolderSearchRow::Kind;

std::optional<FolderSearchMessage> message(const Editor::FolderSearchModel& model)
{
    const auto& result = model.result();
    // The order of the checks matters: an error wins over everything else, and an empty result
    // counts as "No Results" only once no search is running. Results that are already there stay
    // listed while a search runs.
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
        // The index is the folder's position in the result, so this loop must follow the result's
        // own order.
        for (int i = 0; i < result.folders.size(); ++i) {
            FolderSearchRow row{Kind::folder, Editor::FolderSearchModel::id(result.folders[i].folder)};
            row.folderIndex = i;
            rows.append(row);
        }
    }
    if (!result.files.isEmpty()) {
        FolderSearchRow header{Kind::header, {}, Localized::string(QStringLiteral("Notes")), result.files.size()};
        // The gap is only wanted between two sections; when Notes comes first, nothing stands
        // above it.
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
                // Looked up in the file's full hit list, because a position among the visible hits
                // could point at a different hit.
                hitRow.hitIndex = int(file.hits.indexOf(hit));
                rows.append(hitRow);
            }
            // Carries the number of hits still hidden, and no row ID; the file index ties it to
            // its note.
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
        // Bounds are checked before the conversion, which may still reject a range. In a text of 5
        // units, location 3 with length 3 ends at 6 and is dropped.
        if (range.length <= 0 || range.location < 0 || range.location + range.length > text.size())
            continue;
        if (const auto position = Editor::WorkspaceSearch::positionRange(text, range))
            kept.append(*position);
    }
    return kept;
}

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// The grapheme boundaries of a text, both ends included.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 once it is past the end, which stops the loop. An empty text keeps the
    // single boundary 0.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        boundaries.append(at);
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

} // namespace

// Text that fits is returned whole. Otherwise the start is chosen first, then the end, and finally
// the marks are moved into the shortened text and clipped to it.
Snippet snippet(const QString& text, const QList<Platform::TextRange>& ranges,
                const std::function<double(QStringView)>& measure, double width)
{
    QList<Platform::TextRange> marks = markable(text, ranges);
    if (measure(text) <= width)
        return {text, marks};
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    const double ellipsisWidth = measure(ellipsis);

    // The start: the text's own unless the first mark would end past the
    // right edge; then about a third of the width of what comes before it,
    // from a word's start where one lies within that.
    qsizetype start = 0;
    if (!marks.isEmpty() && measure(QStringView(text).first(marks.first().end())) > width - ellipsisWidth) {
        const qsizetype mark = marks.first().location;
        // With a width of 90 and an ellipsis of 6, the context may take 24. The lower bound of 0
        // keeps very narrow widths from going negative, so the excerpt then starts at the mark.
        const double context = std::max(0.0, width / 3 - ellipsisWidth);
        qsizetype earliest = mark;
        // Walks left from the mark one grapheme at a time, so the cut does not split a character,
        // and stops at the first boundary whose context is too wide.
        for (auto at = boundaries.rbegin(); at != boundaries.rend(); ++at) {
            if (*at > mark)
                continue;
            if (measure(QStringView(text).sliced(*at, mark - *at)) > context)
                break;
            earliest = *at;
        }
        start = earliest;
        // In "alpha beta gamma" with the mark at 11 and the earliest start at 3, this moves the
        // start to 6, giving "…beta gamma". Without a word start before the mark, the earliest
        // boundary stays.
        for (qsizetype at = earliest; at < mark; ++at) {
            if (at > 0 && text[at - 1].isSpace() && !text[at].isSpace()) {
                start = at;
                break;
            }
        }
    }
    const QString lead = start > 0 ? ellipsis : QString();

    // The end: the last grapheme boundary after which "…" still fits.
    const auto fits = [&](qsizetype end) {
        return measure(lead + text.mid(start, end - start) + ellipsis) <= width;
    };
    qsizetype end = start;
    // The rest is tried without a trailing ellipsis first, since it may fit exactly where the
    // ellipsis would not.
    if (measure(lead + text.mid(start)) <= width) {
        end = text.size();
    } else {
        // Starting at the first boundary not before the start keeps the end from falling behind
        // it. If nothing fits, the end stays equal to the start.
        auto low = std::lower_bound(boundaries.begin(), boundaries.end(), start);
        auto high = boundaries.end();
        // Binary search over the boundaries: the fit only shrinks as the end grows.
        while (low < high) {
            const auto middle = low + (high - low) / 2;
            if (fits(*middle)) {
                end = *middle;
                low = middle + 1;
            } else {
                high = middle;
            }
        }
    }
    Snippet shown;
    shown.text = lead + text.mid(start, end - start) + (end < text.size() ? ellipsis : QString());
    // Maps source positions to excerpt positions. With a start of 6 and a one-unit ellipsis the
    // shift is -5, so a mark at 11 lands at 6.
    const qsizetype shift = lead.size() - start;
    for (const auto& mark : marks) {
        const qsizetype from = std::max(mark.location, start);
        const qsizetype to = std::min(mark.end(), end);
        // Marks wholly outside the excerpt are dropped, and those cut by an edge keep only their
        // visible part.
        if (from < to)
            shown.marks.append({from + shift, to - from});
    }
    return shown;
}

// Gives a row as one line of text, such as "header Notes 3 spaced"; folders, files and hits are
// told apart by their row ID alone.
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
