/*
 * Keeps the picker's state and ranks its files again when the query text changes or the picker is
 * shown. The operations write through the publish functions, so listeners run in the middle of an
 * operation and can see fields that do not match yet, such as a new query beside the old matches.
 * rerank turns the query and the file index into matches, and commit ends a session through close.
 */
#include "Kelvo/Panels/TemplatePickerModel.h"

namespace Kelvo {

TemplatePickerModel::TemplatePickerModel(QObject* parent) : QObject(parent) {}

void TemplatePickerModel::publishVisible(bool visible)
{
    emit aboutToChange();
    m_isVisible = visible;
    emit isVisibleChanged();
}

void TemplatePickerModel::publishPurpose(Purpose purpose)
{
    emit aboutToChange();
    m_purpose = purpose;
    emit purposeChanged();
}

void TemplatePickerModel::publishMatches(QList<Match> matches)
{
    emit aboutToChange();
    m_matches = std::move(matches);
    emit matchesChanged();
}

void TemplatePickerModel::publishSelection(int selection)
{
    emit aboutToChange();
    m_selection = std::max(selection, 0);
    emit selectionChanged();
}

void TemplatePickerModel::publishFiles(QList<Editor::WorkspaceFile> files)
{
    emit aboutToChange();
    m_ranking = Editor::QuickOpenRanking::Index(std::move(files));
    emit filesChanged();
}

void TemplatePickerModel::setQuery(const QString& query)
{
    const QString old = m_query;
    emit aboutToChange();
    m_query = query;
    emit queryChanged();
    if (query != old)
        rerank();
}

void TemplatePickerModel::setSelection(int selection) { publishSelection(selection); }

void TemplatePickerModel::show(Purpose purpose)
{
    publishPurpose(purpose);
    publishVisible(true);
    // Ranks the templates listed last time when the old query was not empty;
    // the fresh list is ranked again below.
    setQuery(QString());
    publishSelection(0);
    publishFiles(listFiles ? listFiles() : QList<Editor::WorkspaceFile>());
    rerank();
}

void TemplatePickerModel::close()
{
    if (!m_isVisible && m_matches.isEmpty())
        return;
    publishVisible(false);
    publishMatches({});
    publishSelection(0);
    publishFiles({});
}

void TemplatePickerModel::rerank()
{
    if (!m_isVisible) {
        publishMatches({});
        publishSelection(0);
        return;
    }
    publishMatches(m_ranking.rank(m_query, limit));
    // A highlight still inside the new list keeps its row number, though another file may now
    // stand there; row 6 with 3 matches left goes back to 0.
    if (m_selection >= m_matches.size())
        publishSelection(0);
}

void TemplatePickerModel::move(int step)
{
    if (!m_isVisible || m_matches.isEmpty())
        return;
    const auto count = int(m_matches.size());
    // The remainder of a negative number is negative in C++, hence the second pass: from row 0 of
    // 5, step -1 gives -1, then 4.
    publishSelection(((m_selection + step) % count + count) % count);
}

std::optional<TemplatePickerModel::Match> TemplatePickerModel::highlighted() const
{
    if (m_selection < m_matches.size())
        return m_matches[m_selection];
    return std::nullopt;
}

void TemplatePickerModel::commit()
{
    // Taken as a copy, because close empties the matches before the file is handed on.
    const auto chosen = highlighted();
    if (!chosen)
        return;
    close();
    // `purpose` still says what the picker was shown for.
    if (choose)
        choose(chosen->file);
}

} // namespace Kelvo
