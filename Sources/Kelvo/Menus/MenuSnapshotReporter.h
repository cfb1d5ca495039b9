#pragma once

#include "Kelvo/State/MenuSnapshot.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace Kelvo {

// Makes a snapshot once per burst of state changes (on the next turn of the
// main queue after the first) and hands it on only when it differs from
// the last one handed on. The first report happens at start().
class MenuSnapshotReporter final : public QObject {
public:
    // The snapshot of now; none once the state is gone.
    using Snapshot = std::function<std::optional<MenuSnapshot>()>;
    using Report = std::function<void(const MenuSnapshot&)>;

    MenuSnapshotReporter(Snapshot snapshot, Report report, QObject* parent = nullptr);

    void start();
    // Connected to the state's announcement of any change
    // (`AppState::aboutToChange`), which comes before the value is
    // assigned: evaluating later sees it, and one evaluation serves the burst.
    void stateChanged();
    // Builds a snapshot now and reports it when it changed.
    void evaluate();
    const MenuSnapshot& last() const { return m_last; }

private:
    Snapshot m_snapshot;
    Report m_report;
    MenuSnapshot m_last;
    bool m_started = false;
    bool m_scheduled = false;
};

} // namespace Kelvo
