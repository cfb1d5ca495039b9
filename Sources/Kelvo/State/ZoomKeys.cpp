#include "Kelvo/State/ZoomKeys.h"

#include "Kelvo/State/AppState.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace Kelvo {

ZoomKeyFilter::ZoomKeyFilter(QPointer<AppState> state, QObject* parent)
    : QObject(parent)
    , m_state(std::move(state))
{
}

int ZoomKeyFilter::step(const QKeyEvent& event)
{
    // Exactly Ctrl of Ctrl, Alt and Meta; Shift and the keypad do not matter.
    const auto held = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ControlModifier)
        return 0;
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_Plus: // Shift+= on most layouts, the keypad plus, any key typing "+"
        return 1;
    case Qt::Key_Equal:
        return event.modifiers().testFlag(Qt::ShiftModifier) ? 1 : 0;
    case Qt::Key_Minus:
        return keypad ? -1 : 0;
    default:
        return 0;
    }
}

bool ZoomKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const int zoomStep = step(*static_cast<QKeyEvent*>(event));
    if (zoomStep == 0 || !m_state || QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Claims the key so a menu shortcut on it does not run as well; the
        // press that follows does the zoom.
        event->accept();
        return true;
    }
    m_state->zoom(zoomStep);
    return true;
}

namespace ZoomKeys {

void install(AppState* state)
{
    static QPointer<ZoomKeyFilter> monitor;
    if (monitor || !qApp)
        return;
    monitor = new ZoomKeyFilter(state, qApp);
    qApp->installEventFilter(monitor);
}

} // namespace ZoomKeys

} // namespace Kelvo
