/*
 * Holds one index of the listed files and ranks it against the query, so a changed query costs a
 * ranking but no new listing. Showing is left to the derived models: they publish visibility and
 * the listed files before calling `rerank()`, which empties the list while hidden. Each change
 * goes through a publish method, so listeners hear of it before and after the write.
 */
#include "Kelvo/FileListModels/RankedFileListModel.h"

#include <algorithm>

namespace Kelvo {

void RankedFileListModel::publishVisible(bool visible)
{
    emit aboutToChange();
    m_isVisible = visible;
    emit isVisibleChanged();
}

void RankedFileListModel::publishMatches(QList<Match> matches)
{
    emit aboutToChange();
    m_matches = std::move(matches);
    emit matchesChanged();
}

void RankedFileListModel::publishSelection(int selection)
{
    emit aboutToChange();
    m_selection = std::max(selection, 0);
    emit selectionChanged();
}

void RankedFileListModel::publishFiles(QList<Editor::WorkspaceFile> files)
{
    emit aboutToChange();
    m_ranking = Editor::QuickOpenRanking::Index(std::move(files));
    emit filesChanged();
}

void RankedFileListModel::publishListedFiles()
{
    publishFiles(listFiles ? listFiles() : QList<Editor::WorkspaceFile>());
}

void RankedFileListModel::setQuery(const QString& query)
{
    const QString old = m_query;
    emit aboutToChange();
    m_query = query;
    emit queryChanged();
    if (query != old)
        rerank();
}

void RankedFileListModel::setSelection(int selection)
{
    publishSelection(selection);
}

void RankedFileListModel::close()
{
    if (!m_isVisible && m_matches.isEmpty())
        return;
    publishVisible(false);
    publishMatches({});
    publishSelection(0);
    publishFiles({});
}

void RankedFileListModel::rerank()
{
    if (!m_isVisible) {
        publishMatches({});
        publishSelection(0);
        return;
    }
    publishMatches(m_ranking.rank(m_query, limit));
    // The index stays while it lies inside the list, whatever file is under it now.
    if (m_selection >= m_matches.size())
        publishSelection(0);
}

void RankedFileListModel::move(int step)
{
    if (!m_isVisible || m_matches.isEmpty())
        return;
    const auto count = int(m_matches.size());
    // The remainder keeps the sign of a negative step, hence the added count: with 5 rows, row 0
    // and step -1 give -1, then 4.
    publishSelection(((m_selection + step) % count + count) % count);
}

std::optional<RankedFileListModel::Match> RankedFileListModel::highlighted() const
{
    // An empty list fails this test even at selection 0; `publishSelection` keeps the index from
    // going negative.
    if (m_selection < m_matches.size())
        return m_matches[m_selection];
    return std::nullopt;
}

} // namespace Kelvo
