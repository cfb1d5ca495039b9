/*
 * Feeds synthetic mouse, wheel, gesture and key events to a graph event view and checks which
 * callbacks it makes. Each row of the table gets a fresh harness, whose callbacks write one line
 * each to a log; the whole log is then compared with the expected lines, so a missing, extra or
 * reordered callback fails the row. Events are sent synchronously, so the log is complete when the
 * action returns. A separate test covers keyboard focus and keys that the view leaves to its
 * parent.
 */
#include <Kelvo/GraphViews/GraphEventView.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Kelvo;

namespace {

// Nodes: slice position 0 under x 0–20, 1 under x 20–40, in the top 20
// points; everything else is empty background. Every callback is logged.
struct Harness {
    QWidget window;
    // The window owns the view as its child and deletes it, so the raw pointer needs no delete
    // here.
    GraphEventView* view = new GraphEventView(&window);
    QStringList log;
    int keysPassedOn = 0;

    Harness()
    {
        window.resize(200, 200);
        view->setGeometry(0, 0, 200, 200);
        GraphEventView::Callbacks callbacks;
        // Upper edges are exclusive: x 20 already belongs to node 1 and x 40 to none. An x of 25
        // gives 25 / 20, cut to 1.
        callbacks.hitTest = [](QPointF p) -> std::optional<int> {
            if (p.y() < 0 || p.y() >= 20 || p.x() < 0 || p.x() >= 40)
                return std::nullopt;
            return int(p.x() / 20);
        };
        auto name = [](std::optional<int> node) { return node ? QString::number(*node) : QStringLiteral("none"); };
        callbacks.onHover = [this, name](std::optional<int> n) { log << QStringLiteral("hover ") + name(n); };
        callbacks.onActivate = [this, name](std::optional<int> n) { log << QStringLiteral("activate ") + name(n); };
        callbacks.onDrag
            = [this](int n, QPointF p) { log << QStringLiteral("drag %1 %2,%3").arg(n).arg(p.x()).arg(p.y()); };
        callbacks.onDragEnd = [this](int n) { log << QStringLiteral("dragEnd %1").arg(n); };
        callbacks.onPan = [this](QSizeF d) { log << QStringLiteral("pan %1,%2").arg(d.width()).arg(d.height()); };
        callbacks.onZoom = [this](double f, QPointF p) {
            log << QStringLiteral("zoom %1 at %2,%3").arg(f, 0, 'f', 4).arg(p.x()).arg(p.y());
        };
        callbacks.onKey = [this](GraphKey key) {
            // Indexed by the key's enum value, so the names must keep the order of GraphKey, and a
            // value above 3 would read past the array.
            const char* names[] = {"next", "previous", "activate", "cancel"};
            log << QStringLiteral("key ") + QLatin1String(names[int(key)]);
        };
        callbacks.onFit = [this] { log << QStringLiteral("fit"); };
        view->setCallbacks(callbacks);
        window.show();
        // A widget gets the keyboard focus only in an active window, so showing and activating
        // come before setFocus().
        QApplication::setActiveWindow(&window);
        view->setFocus();
    }

    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt gives the buttons held after the event, hence none on a release. Moves carry none
        // here either, even between press and release, so the view can know a drag only from the
        // press that came before.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                          ? Qt::MouseButtons()
                                          : Qt::MouseButtons(button);
        QMouseEvent event(type, point, view->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void press(QPointF p) { mouse(QEvent::MouseButtonPress, p); }
    void move(QPointF p) { mouse(QEvent::MouseMove, p); }
    void release(QPointF p) { mouse(QEvent::MouseButtonRelease, p); }
    void wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(50, 60), view->mapToGlobal(QPointF(50, 60)), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
};

struct Case {
    const char* name;
    std::function<void(Harness&)> act;
    QStringList expected;
};

const Case cases[] = {
    {"a node pressed and released after 2.9 points is activated",
     [](Harness& h) {
         // Drags are reported from the first move, even below the limit of 3 points; the release
         // then decides between a click and the end of a drag.
         h.press({5, 5});
         h.move({7.9, 5});
         h.release({7.9, 5});
     },
     {"drag 0 7.9,5", "activate 0"}},
    {"after 3 points the drag ends instead",
     [](Harness& h) {
         // Exactly 3 points already counts as a drag.
         h.press({5, 5});
         h.move({8, 5});
         h.release({8, 5});
     },
     {"drag 0 8,5", "dragEnd 0"}},
    {"the background dragged by (10, -4) pans by it; no click follows",
     [](Harness& h) {
         h.press({100, 100});
         h.move({110, 96});
         h.release({110, 96});
     },
     {"pan 10,-4"}},
    {"a diagonal there and back of 3 points is no click",
     [](Harness& h) {
         // The pointer ends where it began, so comparing only press and release would make this a
         // click. Each leg is sqrt(1 + 2.25), about 1.8 points, and both together 3.6. Pans are
         // steps from the previous point and cancel out.
         h.press({100, 100});
         h.move({101, 101.5});
         h.move({100, 100});
         h.release({100, 100});
     },
     {"pan 1,1.5", "pan -1,-1.5"}},
    {"a click on the background activates none",
     [](Harness& h) { QTest::mouseClick(h.view, Qt::LeftButton, {}, QPoint(100, 100)); },
     {"activate none"}},
    {"a double click on the background fits",
     // What a widget receives of a double click: press, release, double-click, release.
     [](Harness& h) {
         // The first release is a click of its own. The second press arrives as a double-click
         // event and fits; the release after it must not add another activation.
         h.press({100, 100});
         h.release({100, 100});
         h.mouse(QEvent::MouseButtonDblClick, {100, 100});
         h.release({100, 100});
     },
     {"activate none", "fit"}},
    {"a wheel line step pans by 10 points",
     [](Harness& h) {
         h.wheel({}, {0, 120}, Qt::NoModifier);
     },
     {"pan 0,10"}},
    {"with Ctrl a wheel line step zooms by exp(0.05)",
     [](Harness& h) {
         // One wheel notch is an angle of 120. It zooms by exp(0.05) = 1.0513, logged with four
         // decimals.
         h.wheel({}, {0, 120}, Qt::ControlModifier);
     },
     {"zoom 1.0513 at 50,60"}},
    {"a precise scroll pans by its pixels",
     [](Harness& h) {
         // When pixels are given they decide and the angle is ignored.
         h.wheel({3, -7}, {24, -56}, Qt::NoModifier);
     },
     {"pan 3,-7"}},
    {"with Ctrl a precise scroll of 160 zooms by e",
     [](Harness& h) {
         // The factor is exp(160 / 160) = 2.7183, again from the pixels; the angle of 120 would
         // have given 1.0513.
         h.wheel({0, 160}, {0, 120}, Qt::ControlModifier);
     },
     {"zoom 2.7183 at 50,60"}},
    {"a pinch of -0.5 asks for half the zoom",
     [](Harness& h) {
         // The factor is 1 + (-0.5) = 0.5, not exp(-0.5), which would be 0.6065.
         QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(30, 40),
                                   QPointF(30, 40), QPointF(30, 40), -0.5, QPointF());
         QApplication::sendEvent(h.view, &event);
     },
     {"zoom 0.5000 at 30,40"}},
    {"Tab, Shift-Tab, Return, keypad Enter and Escape are graph keys",
     [](Harness& h) {
         // Qt reports Shift-Tab as its own key, Backtab, and tells the keypad's Enter from Return,
         // so each needs its own case.
         QTest::keyClick(h.view, Qt::Key_Tab);
         QTest::keyClick(h.view, Qt::Key_Backtab, Qt::ShiftModifier);
         QTest::keyClick(h.view, Qt::Key_Return);
         QTest::keyClick(h.view, Qt::Key_Enter, Qt::KeypadModifier);
         QTest::keyClick(h.view, Qt::Key_Escape);
     },
     {"key next", "key previous", "key activate", "key activate", "key cancel"}},
    {"letters and arrows are not taken",
     [](Harness& h) {
         QTest::keyClick(h.view, Qt::Key_A);
         QTest::keyClick(h.view, Qt::Key_Left);
     },
     {}},
    {"moving from node to node hovers the second without none between; within a node nothing",
     [](Harness& h) {
         // The second move stays on node 0 and reports nothing, as only a change of node does; the
         // third goes straight from 0 to 1.
         h.move({5, 5});
         h.move({10, 5});
         h.move({25, 5});
         h.move({100, 100});
     },
     {"hover 0", "hover 1", "hover none"}},
    {"leaving while hovering reports none once; leaving with nothing hovered reports nothing",
     [](Harness& h) {
         h.move({5, 5});
         QEvent leave(QEvent::Leave);
         QApplication::sendEvent(h.view, &leave);
         QApplication::sendEvent(h.view, &leave);
     },
     {"hover 0", "hover none"}},
    {"no hover while a node is pressed",
     [](Harness& h) {
         // The pointer ends over node 1, yet the drag keeps naming node 0, the one that was
         // pressed.
         h.press({5, 5});
         h.move({25, 5});
         h.release({25, 5});
     },
     {"drag 0 25,5", "dragEnd 0"}},
};

class EventViewCases : public testing::TestWithParam<Case> { };

TEST_P(EventViewCases, Reports)
{
    Harness harness;
    GetParam().act(harness);
    EXPECT_EQ(harness.log, GetParam().expected)
        << GetParam().name << "\n got: " << harness.log.join(" | ").toStdString();
}

// Test names may hold only letters, digits and underscores, so the row's index stands in for its
// description, which is printed on failure. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(GraphEventView, EventViewCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& row) { return "case" + std::to_string(row.index); });

TEST(GraphEventView, TabNeverMovesFocusAwayAndOtherKeysReachTheParent)
{
    Harness harness;
    // Gives Tab somewhere to go: without a second widget that takes focus, it would stay on the
    // view anyway.
    auto* other = new QWidget(&harness.window);
    other->setFocusPolicy(Qt::StrongFocus);
    harness.view->setFocus();
    QTest::keyClick(harness.view, Qt::Key_Tab);
    EXPECT_TRUE(harness.view->hasFocus() || QApplication::focusWidget() == harness.view);

    struct Catcher : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++keys;
            // Returning false lets the event travel on; the filter only counts.
            return false;
        }
    } catcher;
    // Installed after the Tab press, so only the arrow key can be counted.
    harness.window.installEventFilter(&catcher);
    QTest::keyClick(harness.view, Qt::Key_Left);
    EXPECT_EQ(catcher.keys, 1) << "an ignored key travels up to the window";
}

} // namespace
