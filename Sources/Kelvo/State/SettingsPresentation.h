#pragma once

#include "Kelvo/State/PublishedField.h"
#include "Kelvo/State/SettingsTab.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Kelvo {

// Whether the settings window shows, the tab it shows (kept when it closes),
// and the window while it exists (not published): closed with the settings
// and before quitting. The state owns it; the settings window keeps it told.
class SettingsPresentation final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    KELVO_PUBLISHED(bool, isVisible, setVisible, false)
    KELVO_PUBLISHED(SettingsTab, tab, setTab, SettingsTab::general)

public:
    QWidget* window() const { return m_window.data(); }
    void setWindow(QWidget* window) { m_window = window; }
    // Closes the window, if any; the settings no longer show.
    void close()
    {
        if (m_window)
            m_window->close();
        setVisible(false);
    }

signals:
    void aboutToChange();
    void isVisibleChanged();
    void tabChanged();

private:
    QPointer<QWidget> m_window;
};

} // namespace Kelvo
