/*
 * Holds the state of a file picker: visibility, query, ranked matches and a selected index.
 * Showing it lists the files, builds a ranking index and ranks; later queries reuse that index
 * until a refresh. Signals go out between the steps, so a directly connected listener can see a
 * new query beside the old matches.
 */
#include "Kelvo/Panels/QuickOpenModel.h"

namespace Kelvo {

QuickOpenModel::QuickOpenModel(QObject* parent) : QObject(parent) {}

void QuickOpenModel::publishVisible(bool visible)
{
    emit aboutToChange();
    m_isVisible = visible;
    emit isVisibleChanged();
}

void QuickOpenModel::publishMatches(QList<Match> matches)
{
    emit aboutToChange();
    m_matches = std::move(matches);
    emit matchesChanged();
}

void QuickOpenModel::publishSelection(int selection)
{
    emit aboutToChange();
    // Only the lower end is clamped; highlighted() and rerank() deal with an index past the list.
    m_selection = std::max(selection, 0);
    emit selectionChanged();
}

void QuickOpenModel::publishFiles(QList<Editor::WorkspaceFile> files)
{
    emit aboutToChange();
    m_ranking = Editor::QuickOpenRanking::Index(std::move(files));
    emit filesChanged();
}

void QuickOpenModel::publishLoading(bool loading)
{
    emit aboutToChange();
    m_loading = loading;
    emit loadingChanged();
}

void QuickOpenModel::setQuery(const QString& query)
{
    const QString old = m_query;
    emit aboutToChange();
    m_query = query;
    emit queryChanged();
    if (query != old)
        rerank();
}

void QuickOpenModel::setSelection(int selection) { publishSelection(selection); }

void QuickOpenModel::show()
{
    publishVisible(true);
    publishSelection(0);
    // The listing runs synchronously between the two loading signals.
    publishLoading(true);
    publishFiles(listFiles ? listFiles() : QList<Editor::WorkspaceFile>());
    publishLoading(false);
    rerank();
}

void QuickOpenModel::close()
{
    if (!m_isVisible && m_matches.isEmpty())
        return;
    publishVisible(false);
    publishMatches({});
    publishSelection(0);
    publishFiles({});
}

void QuickOpenModel::refresh()
{
    if (!m_isVisible)
        return;
    publishFiles(listFiles ? listFiles() : QList<Editor::WorkspaceFile>());
    rerank();
}

void QuickOpenModel::rerank()
{
    if (!m_isVisible) {
        publishMatches({});
        publishSelection(0);
        return;
    }
    publishMatches(m_ranking.rank(m_query, limit));
    // The index stays while it lies inside the list, whatever note is under it now.
    if (m_selection >= m_matches.size())
        publishSelection(0);
}

void QuickOpenModel::move(int step)
{
    if (!m_isVisible || m_matches.isEmpty())
        return;
    const auto count = int(m_matches.size());
    // The remainder keeps the dividend's sign, so count is added back: with 5 matches, step -1
    // from 0 gives (-1 + 5) % 5 = 4.
    publishSelection(((m_selection + step) % count + count) % count);
}

std::optional<QuickOpenModel::Match> QuickOpenModel::highlighted() const
{
    if (m_selection < m_matches.size())
        return m_matches[m_selection];
    return std::nullopt;
}

void QuickOpenModel::open()
{
    // A copy taken before close(), which empties the matches and resets the selection.
    const auto chosen = highlighted();
    if (!chosen)
        return;
    close();
    if (openFile)
        openFile(chosen->file);
}

} // namespace Kelvo
