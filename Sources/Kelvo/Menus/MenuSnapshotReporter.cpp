/*
 * Hands a menu snapshot on only when it differs from the last, and folds a burst of change signals
 * into one queued evaluation. Until start() has obtained a snapshot, stateChanged() and evaluate()
 * do nothing.
 */
#include "Kelvo/Menus/MenuSnapshotReporter.h"

#include <Platform/Core/MainQueue.h>

namespace Kelvo {

MenuSnapshotReporter::MenuSnapshotReporter(Snapshot snapshot, Report report, QObject* parent)
    : QObject(parent)
    , m_snapshot(std::move(snapshot))
    , m_report(std::move(report))
{
}

void MenuSnapshotReporter::start()
{
    std::optional<MenuSnapshot> snapshot = m_snapshot();
    if (!snapshot)
        return;
    m_started = true;
    m_last = std::move(*snapshot);
    if (m_report)
        m_report(m_last);
}

void MenuSnapshotReporter::stateChanged()
{
    if (m_scheduled || !m_started)
        return;
    m_scheduled = true;
    Platform::MainQueue::async(this, [this] {
        // Cleared before evaluating, so a change set off by the report can schedule another turn.
        m_scheduled = false;
        evaluate();
    });
}

void MenuSnapshotReporter::evaluate()
{
    if (!m_started)
        return;
    std::optional<MenuSnapshot> snapshot = m_snapshot();
    if (!snapshot || *snapshot == m_last)
        return;
    m_last = std::move(*snapshot);
    if (m_report)
        m_report(m_last);
}

} // namespace Kelvo
