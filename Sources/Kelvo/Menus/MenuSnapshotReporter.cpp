#include "Kelvo/Menus/MenuSnapshotReporter.h"

#include "Kelvo/State/AppState.h"

#include <Platform/Core/MainQueue.h>

namespace Kelvo {

MenuSnapshotReporter::MenuSnapshotReporter(AppState& state, Report report, QObject* parent)
    : QObject(parent)
    , m_state(&state)
    , m_report(std::move(report))
{
    // Every published change of the state, and of the models it watches,
    // is announced through aboutToChange before it is assigned: evaluating
    // later sees the assigned value, and one evaluation serves the burst.
    connect(&state, &AppState::aboutToChange, this, &MenuSnapshotReporter::scheduleEvaluation);
}

void MenuSnapshotReporter::start()
{
    if (!m_state)
        return;
    m_started = true;
    m_last = MenuSnapshot::of(*m_state);
    if (m_report)
        m_report(m_last);
}

void MenuSnapshotReporter::scheduleEvaluation()
{
    if (m_scheduled || !m_started)
        return;
    m_scheduled = true;
    Platform::MainQueue::async(this, [this] {
        m_scheduled = false;
        evaluate();
    });
}

void MenuSnapshotReporter::evaluate()
{
    if (!m_state || !m_started)
        return;
    MenuSnapshot snapshot = MenuSnapshot::of(*m_state);
    if (snapshot == m_last)
        return;
    m_last = std::move(snapshot);
    if (m_report)
        m_report(m_last);
}

} // namespace Kelvo
