#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace KelvoTest {

// Answers the next modal dialog of type Dialog while the code under test
// runs it (exec() or a static file-dialog call): `answer` sees the dialog
// once it is the active modal widget and must close it. Watches the event
// loop the dialog runs; `answered()` tells whether one was met.
template <typename Dialog> class NextModalDialog {
public:
    explicit NextModalDialog(std::function<void(Dialog&)> answer)
        : m_timer(std::make_unique<QTimer>())
    {
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, answer = std::move(answer)] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer->stop();
            m_answered = true;
            answer(*dialog);
        });
        m_timer->start();
    }
    bool answered() const { return m_answered; }

private:
    std::unique_ptr<QTimer> m_timer;
    bool m_answered = false;
};

} // namespace KelvoTest
