/*
 * Checks how long RetiredPassRelease keeps an object alive after retire(): through the repaint
 * requested just before, and gone once the event loop has run. Where the loop never runs, later
 * calls to retire() push the oldest objects out, and release() drops what is left. The tests keep
 * only weak pointers, so expired() tells when the last owner has let go.
 */
#include <MarkdownEngine/Coordinator/RetiredPassRelease.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace MarkdownEngine;

namespace {

class PaintProbe : public QWidget {
public:
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (onPaint)
            onPaint();
    }
};

// What a pass replaced is still alive when the repaint it asked for runs,
// and gone right after.
TEST(RetiredPassRelease, FreesAfterTheRepaintAskedForBefore)
{
    PaintProbe widget;
    widget.resize(50, 50);
    widget.show();
    // Handles the events of the first show before onPaint is set, so those paints are not counted.
    QApplication::processEvents();

    RetiredPassRelease release;
    auto retired = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = retired;
    bool aliveAtPaint = false;
    int paints = 0;
    widget.onPaint = [&] {
        ++paints;
        aliveAtPaint = !watch.expired();
    };
    widget.update();
    // Moving hands over the only strong reference; a copy kept here would stop the weak pointer
    // from ever expiring.
    release.retire(std::move(retired));
    EXPECT_FALSE(watch.expired());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GE(paints, 1);
    EXPECT_TRUE(aliveAtPaint);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(release.isHolding());
}

TEST(RetiredPassRelease, WithoutAnEventLoopOnlyAFewPassesAreKept)
{
    RetiredPassRelease release;
    std::vector<std::weak_ptr<int>> watches;
    for (int pass = 0; pass < 20; ++pass) {
        auto value = std::make_shared<int>(pass);
        watches.push_back(value);
        release.retire(std::move(value));
    }
    // Only the first and the last of the 20 are checked, which leaves the exact number kept open.
    EXPECT_TRUE(watches.front().expired());
    EXPECT_FALSE(watches.back().expired());
    release.release();
    EXPECT_TRUE(watches.back().expired());
    release.retire(std::any()); // nothing to hold
    EXPECT_FALSE(release.isHolding());
}

} // namespace
