#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Kelvo {

class SettingsPresentation;

// The window that hosts the settings view, and the one event filter on it
// that keeps the presentation told whether the window shows: activating it
// makes `isVisible` true, closing it false. Attaching records the window in
// `SettingsPresentation::window` (so the state can close it and count it as
// a transient panel) and names it "kelvo.settings". Main thread only.
class SettingsWindowReference final : public QObject {
    Q_OBJECT

public:
    static inline const QString windowIdentifier = QStringLiteral("kelvo.settings");

    explicit SettingsWindowReference(QObject* parent = nullptr);
    // Takes the filter off the window.
    ~SettingsWindowReference() override;

    QWidget* window() const { return m_window; }

    // The same window again changes nothing; another one first loses the
    // filter of the previous one.
    void attach(QWidget* window, SettingsPresentation& presentation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<SettingsPresentation> m_presentation;
};

} // namespace Kelvo
