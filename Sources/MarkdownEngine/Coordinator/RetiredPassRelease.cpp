#include "MarkdownEngine/Coordinator/RetiredPassRelease.h"

namespace MarkdownEngine {

RetiredPassRelease::RetiredPassRelease()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { release(); });
}

void RetiredPassRelease::retire(std::any value)
{
    if (!value.has_value())
        return;
    if (m_held.size() >= maximumHeld)
        release();
    m_held.push_back(std::move(value));
    if (!m_timer.isActive())
        m_timer.start();
}

void RetiredPassRelease::release()
{
    m_timer.stop();
    // Moved out first: nothing freed below may find the list half cleared.
    std::vector<std::any> held = std::move(m_held);
    m_held.clear();
}

} // namespace MarkdownEngine
