#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <typeinfo>

class QObject;
class QWidget;

namespace Kelvo {

// The view tree of a window as text: one line per widget, depth first, with
// its type, frame, identifier (objectName) and the detail of its kind.
// Only reads. Main thread only.
class ViewTreeDumper {
public:
    ViewTreeDumper() = delete;

    static constexpr int windowDepthLimit = 14;

    // The lines of the widget's tree (the widget at depth 0), each ending in
    // a line feed.
    static QString dump(QWidget* view, int maxDepth);
    static void walk(QWidget* view, int depth, int maxDepth, QStringList& lines);
    // The widgets walked under a widget, in order.
    static QList<QWidget*> subviews(QWidget* view);
    // The first of these kinds the widget is decides: our text view and
    // QTextEdit, item views, splitters, scroll areas, line edits and labels,
    // buttons, widgets laid out by a box layout, frames.
    static std::optional<QString> detail(QWidget* view);
    // Stretches of identical attributes that carry a font or a colour.
    static int styledRunCount(QWidget* textView);

    // The object's class without its namespace ("MainWindow").
    static QString typeName(const QObject* object);
    // The same for the dynamic type of any polymorphic object.
    static QString typeName(const std::type_info& type);
    // {{x, y}, {width, height}}
    static QString frameText(const QRect& frame);
    // Line feeds shown as "⏎", cut to `limit` user-perceived characters.
    static QString shortened(const QString& text, qsizetype limit, bool markLineFeeds);
};

} // namespace Kelvo
