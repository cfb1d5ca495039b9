#include "Kelvo/Settings/SettingsWindowReference.h"

#include "Kelvo/State/AppState.h"

#include <QtCore/QEvent>

namespace Kelvo {

SettingsWindowReference::SettingsWindowReference(QObject* parent)
    : QObject(parent)
{
}

SettingsWindowReference::~SettingsWindowReference()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void SettingsWindowReference::attach(QWidget* window, AppState& state)
{
    if (!window || (m_window == window && m_state == &state))
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_state = &state;
    state.setSettingsWindow(window);
    window->setObjectName(windowIdentifier);
    window->installEventFilter(this);
}

bool SettingsWindowReference::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_state) {
        if (event->type() == QEvent::WindowActivate)
            m_state->setSettingsVisible(true);
        else if (event->type() == QEvent::Close)
            m_state->setSettingsVisible(false);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Kelvo
