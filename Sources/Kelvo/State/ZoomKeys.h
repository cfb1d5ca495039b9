#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QKeyEvent;

namespace Kelvo {

class AppState;

// The text-size keys the menu bar cannot express: Ctrl+Shift+=, Ctrl with the
// keypad plus and minus, and any Ctrl key that types "+". Watches every key
// press of the application; other keys, and these while a modal dialog is up,
// pass on untouched.
class ZoomKeyFilter final : public QObject {
public:
    explicit ZoomKeyFilter(QPointer<AppState> state, QObject* parent = nullptr);

    // +1, -1, or 0 for a key that is not a zoom key.
    static int step(const QKeyEvent& event);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppState> m_state;
};

namespace ZoomKeys {
// Installs the filter on the application once; later calls do nothing.
void install(AppState* state);
} // namespace ZoomKeys

} // namespace Kelvo
