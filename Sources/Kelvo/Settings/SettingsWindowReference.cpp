/*
 * Ties the settings view's host window to the presentation: `attach` records the window and
 * filters its events, and activating or closing it then sets the presentation's visibility.
 */
#include "Kelvo/Settings/SettingsWindowReference.h"

#include "Kelvo/State/SettingsPresentation.h"

#include <QtCore/QEvent>

namespace Kelvo {

SettingsWindowReference::SettingsWindowReference(QObject* parent)
    : QObject(parent)
{
}

SettingsWindowReference::~SettingsWindowReference()
{
    // The QPointer is null if the window was destroyed first.
    if (m_window)
        m_window->removeEventFilter(this);
}

void SettingsWindowReference::attach(QWidget* window, SettingsPresentation& presentation)
{
    if (!window || (m_window == window && m_presentation == &presentation))
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_presentation = &presentation;
    presentation.setWindow(window);
    window->setObjectName(windowIdentifier);
    window->installEventFilter(this);
}

bool SettingsWindowReference::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_presentation) {
        if (event->type() == QEvent::WindowActivate)
            m_presentation->setVisible(true);
        else if (event->type() == QEvent::Close)
            m_presentation->setVisible(false);
    }
    // Nothing is consumed here: the window still handles its own activation and close.
    return QObject::eventFilter(watched, event);
}

} // namespace Kelvo
