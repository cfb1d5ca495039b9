#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QComboBox;
class QStyle;

namespace Kelvo {

// Keeps a picker's list of names within its window. Qt opens a picker's list
// as wide as its widest row, so one long name (a theme's, a file's) would
// reach past the window, even off the screen. The list opens within the
// window (never narrower than the picker), a row too long for it is cut in
// the middle, and such a row points at its whole text.
class PickerPopupWidth final : public QObject {
    Q_OBJECT

public:
    // Owned by the picker.
    static void keepWithinWindow(QComboBox* picker);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PickerPopupWidth(QComboBox* picker);

    void fitList();
    bool showWholeText(QEvent* event);

    QPointer<QComboBox> m_picker;
    QStyle* m_style = nullptr;
};

} // namespace Kelvo
