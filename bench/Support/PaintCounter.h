#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>

namespace KelvoBench {

// Counts the paints of a widget (the viewport that draws the text) and
// remembers the value of a probe (say, the style passes run) at the last one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget, std::function<int()> probe = {})
        : m_probe(std::move(probe))
    {
        widget->installEventFilter(this);
    }
    int count = 0;
    int probeAtLastPaint = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            if (m_probe)
                probeAtLastPaint = m_probe();
        }
        return false;
    }

private:
    std::function<int()> m_probe;
};

// Runs the event loop until the condition holds, waiting for events (timers
// included) rather than spinning; bounded by a deadline so a missing repaint
// shows up as an error rather than a hang.
template <typename Condition> bool runUntil(Condition condition, qint64 deadlineMilliseconds = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wakeUp; // the longest a single wait may block
    wakeUp.start(50);
    while (!condition()) {
        if (elapsed.elapsed() > deadlineMilliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace KelvoBench
