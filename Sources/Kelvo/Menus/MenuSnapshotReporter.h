#pragma once

#include "Kelvo/State/MenuSnapshot.h"
#include "Kelvo/State/AppState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

namespace Kelvo {

// Makes a snapshot once per burst of state changes (on the next turn of the
// main queue after the first) and hands it on only when it differs from
// the last one handed on. The first report happens at start().
class MenuSnapshotReporter final : public QObject {
public:
    using Report = std::function<void(const MenuSnapshot&)>;

    MenuSnapshotReporter(AppState& state, Report report, QObject* parent = nullptr);

    void start();
    // Builds a snapshot now and reports it when it changed.
    void evaluate();
    const MenuSnapshot& last() const { return m_last; }

private:
    void scheduleEvaluation();

    QPointer<AppState> m_state;
    Report m_report;
    MenuSnapshot m_last;
    bool m_started = false;
    bool m_scheduled = false;
};

} // namespace Kelvo
