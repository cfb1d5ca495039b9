// Text zoom: whole-point steps within the limits, and the zoom keys as the
// application sees them.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/State/ZoomKeys.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

using namespace KelvoStateTest;

namespace {

using ZoomTest = AppStateTest;

TEST_F(ZoomTest, StepsInWholePointsWithinTheLimits)
{
    struct Case {
        double start;
        double step;
        double expected;
        bool beeps;
    };
    const Case cases[] = {
        {14.6, 1, 16, false},  // rounded first: not 15.6
        {10.4, -1, 10, false}, // 10 differs from 10.4, so no beep
        {9.2, -1, 10, false},  // clamped up to the lower limit
        {29.6, 1, 30, false},  // clamped down to the upper limit, a change from 29.6
        {30, 1, 30, true},     {10, -1, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.step);
        state->settings().setFontSize(c.start);
        state->statusLine().setMessage(QStringLiteral("before"));
        beeps = 0;
        state->zoom(c.step);
        EXPECT_EQ(state->settings().fontSize(), c.expected);
        EXPECT_EQ(beeps, c.beeps ? 1 : 0);
        EXPECT_EQ(state->statusLine().messageText(),
                  c.beeps ? QStringLiteral("before") : QStringLiteral("Text size %1 pt").arg(int(c.expected)));
    }
}

// Records the key presses that reach it.
class KeySink : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST_F(ZoomTest, ZoomKeysZoomAndEverythingElsePassesOn)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        double expected; // from 15 points
    };
    const Case cases[] = {
        {"Ctrl+Shift+=", Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, 16},
        {"Ctrl+Shift+= as typed", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 16},
        {"Ctrl+keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 16},
        {"Ctrl+keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 14},
        {"Ctrl+= is the menu's", Qt::Key_Equal, Qt::ControlModifier, 15},
        {"Ctrl+- is the menu's", Qt::Key_Minus, Qt::ControlModifier, 15},
        {"Ctrl+Alt+plus", Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier, 15},
        {"Ctrl+Meta+plus", Qt::Key_Plus, Qt::ControlModifier | Qt::MetaModifier, 15},
        {"plus alone", Qt::Key_Plus, Qt::NoModifier, 15},
        {"keypad minus alone", Qt::Key_Minus, Qt::KeypadModifier, 15},
    };
    Kelvo::ZoomKeyFilter filter(state.get());
    qApp->installEventFilter(&filter);
    KeySink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->settings().setFontSize(15);
        sink.presses = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&sink, &press);
        EXPECT_EQ(state->settings().fontSize(), c.expected);
        EXPECT_EQ(sink.presses, c.expected == 15 ? 1 : 0); // a zoom key is consumed
    }
}

TEST_F(ZoomTest, ZoomKeysClaimTheirShortcutAndPassOnUnderAModalDialog)
{
    Kelvo::ZoomKeyFilter filter(state.get());
    qApp->installEventFilter(&filter);
    KeySink sink;
    state->settings().setFontSize(15);

    // Claimed before any menu shortcut can take it; only the press zooms.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    override.ignore();
    QApplication::sendEvent(&sink, &override);
    EXPECT_TRUE(override.isAccepted());
    EXPECT_EQ(state->settings().fontSize(), 15);

    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QApplication::sendEvent(&sink, &press);
    EXPECT_EQ(state->settings().fontSize(), 15);
    EXPECT_EQ(sink.presses, 1);
    dialog.hide();

    // The state gone: keys pass on rather than reach a dead object.
    state.reset();
    QKeyEvent orphan(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QApplication::sendEvent(&sink, &orphan);
    EXPECT_EQ(sink.presses, 2);
}

} // namespace
