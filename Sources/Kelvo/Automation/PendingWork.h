#pragma once

#include <QtCore/QObject>

namespace Kelvo {

// Work that outlives the automation command that started it (an export, a
// pointer run): the runner writes the step's section only once it has
// finished. Whoever does the work calls finish() exactly when it is done;
// nothing ever blocks waiting for it. Main thread only.
class PendingWork final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isFinished() const { return m_finished; }
    // Idempotent: only the first call announces.
    void finish();

signals:
    void finished();

private:
    bool m_finished = false;
};

} // namespace Kelvo
