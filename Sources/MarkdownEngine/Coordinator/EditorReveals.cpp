/*
 * Queues requests at the back, signals each arrival, and hands them out from the front.
 */
#include "MarkdownEngine/Coordinator/EditorReveals.h"

namespace MarkdownEngine {

EditorReveals::EditorReveals(QObject* parent)
    : QObject(parent)
{
}

void EditorReveals::request(EditorReveal reveal)
{
    m_queue.append(std::move(reveal));
    ++m_generation;
    // Emitted last, so a directly connected slot already finds the request queued.
    emit generationChanged(m_generation);
}

std::optional<EditorReveal> EditorReveals::take()
{
    // takeFirst() requires a non-empty list.
    if (m_queue.isEmpty())
        return std::nullopt;
    return m_queue.takeFirst();
}

void EditorReveals::clear()
{
    m_queue.clear();
}

} // namespace MarkdownEngine
