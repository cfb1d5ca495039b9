#pragma once

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/QPaintEvent>

namespace KelvoTest {

// The union of the areas a widget paints while this filters its events.
struct PaintedArea : QObject {
    QRect area;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            area |= static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

} // namespace KelvoTest
