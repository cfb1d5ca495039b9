/*
 * Writes a widget tree as indented text, one line per widget with its type, its frame, its object
 * name if it has one, and details that depend on its class. dump starts walk at the root; walk
 * adds the widget's line to a shared list and then calls itself for what subviews returns, so a
 * parent stands directly above its descendants. subviews decides which children count and in what
 * order. detail tries the widget classes one after another, and the order of those tests matters
 * because many of the classes inherit from each other.
 */
#include "Kelvo/Automation/ViewTreeDumper.h"

#include "Kelvo/Automation/AutomationNumbers.h"

#include <Platform/Core/Strings.h>
#include <Platform/TextView/TextView.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>

namespace Kelvo {

namespace {

// A width as a whole number, truncated; a width without a limit (infinite,
// NaN or past the integers) is written as 0.
qint64 wholeWidth(double width)
{
    // The range is tested before the cast because converting a double that does not fit the
    // integer type is undefined. Negative widths become 0 too, such as the -1 a QTextDocument
    // reports when no text width is set; 612.9 becomes 612.
    if (!std::isfinite(width) || std::abs(width) >= double(std::numeric_limits<int>::max()) || width < 0)
        return 0;
    return qint64(width);
}

// Only properties set on the format itself count, not what the document's default font supplies. A
// run that is merely underlined is therefore not styled, while a bold one is, through its weight.
bool hasFontOrColour(const QTextCharFormat& format)
{
    static const int keys[] = {QTextFormat::FontFamilies, QTextFormat::FontPointSize, QTextFormat::FontPixelSize,
                               QTextFormat::FontWeight,   QTextFormat::FontItalic,    QTextFormat::ForegroundBrush};
    for (const int key : keys)
        if (format.hasProperty(key))
            return true;
    return false;
}

// Counts runs, not fragments: neighbours with equal formats are one run, even across blocks,
// because the previous format is kept from block to block. Fragments bold, bold, plain, bold give
// 2: the second bold is skipped, and the plain one adds nothing but separates the last bold from
// the first.
int documentRunCount(const QTextDocument* document)
{
    if (!document || document->isEmpty())
        return 0;
    int count = 0;
    std::optional<QTextCharFormat> previous;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (previous && *previous == format)
                continue;
            previous = format;
            count += hasFontOrColour(format) ? 1 : 0;
        }
    }
    return count;
}

// The design's bezel styles have no Qt counterpart: a button's kind is its
// class, 0 for other buttons.
int buttonKind(const QAbstractButton* button)
{
    // The four classes tested here are siblings in Qt, so their order is free; a subclass takes
    // the number of the class it derives from.
    if (const auto* push = qobject_cast<const QPushButton*>(button))
        return push->isFlat() ? 5 : 1;
    if (qobject_cast<const QToolButton*>(button))
        return 2;
    if (qobject_cast<const QCheckBox*>(button))
        return 3;
    if (qobject_cast<const QRadioButton*>(button))
        return 4;
    return 0;
}

int itemViewRows(const QAbstractItemView* view)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return 0;
    // A tree counts the rows it shows, expanded children included.
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        // Steps from the first row under the root to each next row on show. Two top-level rows,
        // the first expanded with three children, give 5, where rowCount on the root would give 2.
        int rows = 0;
        for (QModelIndex index = model->index(0, 0, tree->rootIndex()); index.isValid();
             index = tree->indexBelow(index))
            ++rows;
        return rows;
    }
    return model->rowCount(view->rootIndex());
}

} // namespace

QString ViewTreeDumper::typeName(const QObject* object)
{
    // Tested first because typeid on a dereferenced null pointer throws std::bad_typeid.
    if (!object)
        return QStringLiteral("nil");
    // The dynamic type, so that a class of ours without its own meta-object
    // still gives its own name.
    return typeName(typeid(*object));
}

// Gives the class name without its enclosing scopes, so "Kelvo::Panel" becomes "Panel". If the
// name cannot be demangled, the mangled form is used instead.
QString ViewTreeDumper::typeName(const std::type_info& type)
{
    const char* mangled = type.name();
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must release it with
    // std::free, not delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype template_ = name.indexOf(u'<');
    // The backward search starts at the first "<" so that a "::" inside template arguments is not
    // taken for the scope. In "ui::Box<ui::Item>" the "<" is at 7 and the separator found at 2,
    // which leaves "Box<ui::Item>"; searching from the end would leave "Item>".
    const qsizetype separator = name.lastIndexOf(QLatin1String("::"), template_ < 0 ? -1 : template_);
    return separator < 0 ? name : name.mid(separator + 2);
}

QString ViewTreeDumper::frameText(const QRect& frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// The limit counts steps of nextGraphemeBoundary, not UTF-16 units, so the result may be longer
// than limit in units. Text that ends sooner comes back whole, and nothing marks a cut. Replacing
// line feeds swaps one unit for one and leaves the length alone.
QString ViewTreeDumper::shortened(const QString& text, qsizetype limit, bool markLineFeeds)
{
    QString shown = text;
    if (markLineFeeds)
        shown.replace(u'\n', QChar(0x23CE));
    qsizetype end = 0;
    for (qsizetype count = 0; count < limit && end < shown.size(); ++count)
        end = Platform::nextGraphemeBoundary(shown, end);
    return shown.left(end);
}

int ViewTreeDumper::styledRunCount(QWidget* view)
{
    if (const auto* textView = qobject_cast<const Platform::TextView*>(view)) {
        const Platform::AttributedText& text = textView->textStorage().attributedText();
        int count = 0;
        std::optional<Platform::TextAttributes> previous;
        text.forEachRun(text.fullRange(), [&](Platform::TextRange, const Platform::TextAttributes& attributes) {
            // Equal neighbours merge as in documentRunCount. The return ends only this run's
            // callback, not the count, and previous is also updated for unstyled runs so that they
            // separate styled ones.
            if (previous && *previous == attributes)
                return;
            previous = attributes;
            if (attributes.contains(Platform::TextAttribute::font)
                || attributes.contains(Platform::TextAttribute::foregroundColor))
                ++count;
        });
        return count;
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(view))
        return documentRunCount(edit->document());
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(view))
        return documentRunCount(edit->document());
    return 0;
}

// Specific classes must be tested before their bases. Text edits and item views are
// QAbstractScrollAreas, and those, like QLabel and QSplitter, are QFrames; an earlier frame or
// scroll area test would claim them and lose their details. None means that walk writes the line
// without details.
std::optional<QString> ViewTreeDumper::detail(QWidget* view)
{
    const auto textDetail = [&](qsizetype characters, bool editable, double width) {
        return QStringLiteral("chars=%1 editable=%2 styled=%3 textWidth=%4")
            .arg(characters)
            .arg(AutomationNumbers::writeBool(editable))
            .arg(styledRunCount(view))
            .arg(wholeWidth(width));
    };
    if (auto* textView = qobject_cast<Platform::TextView*>(view))
        return textDetail(textView->text().size(), textView->isEditable(), textView->layoutManager().containerWidth());
    // chars is the QString size in UTF-16 units, so a character outside the basic plane counts as
    // 2.
    if (const auto* edit = qobject_cast<const QTextEdit*>(view))
        return textDetail(edit->toPlainText().size(), !edit->isReadOnly(), edit->document()->textWidth());
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(view))
        return textDetail(edit->toPlainText().size(), !edit->isReadOnly(), edit->document()->textWidth());

    if (const auto* items = qobject_cast<const QAbstractItemView*>(view)) {
        const QAbstractItemModel* model = items->model();
        return QStringLiteral("rows=%1 cols=%2")
            .arg(itemViewRows(items))
            .arg(model ? model->columnCount(items->rootIndex()) : 0);
    }
    if (const auto* splitter = qobject_cast<const QSplitter*>(view)) {
        // Panes side by side are parted by vertical dividers.
        QStringList sizes;
        for (const int size : splitter->sizes())
            sizes << QString::number(size);
        // panes counts hidden panes too, while subviews leaves them out, so fewer child lines than
        // panes may follow.
        return QStringLiteral("vertical=%1 panes=%2 sizes=[%3]")
            .arg(AutomationNumbers::writeBool(splitter->orientation() == Qt::Horizontal))
            .arg(splitter->count())
            .arg(sizes.join(QStringLiteral(", ")));
    }
    if (const auto* scrollArea = qobject_cast<const QAbstractScrollArea*>(view)) {
        // Most scroll areas name their viewport; a QScrollArea names the widget placed in it,
        // which may be null and is then written as "-".
        const QWidget* document = scrollArea->viewport();
        if (const auto* area = qobject_cast<const QScrollArea*>(view))
            document = area->widget();
        // Tells what the policy permits, not what is on screen: a bar shown only as needed gives
        // true even while it is not needed.
        return QStringLiteral("document=%1 hScroller=%2")
            .arg(document ? typeName(document) : QStringLiteral("-"))
            .arg(AutomationNumbers::writeBool(scrollArea->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff));
    }
    // A field shows what the user sees: a password field's dots, not its text.
    if (const auto* field = qobject_cast<const QLineEdit*>(view))
        return QStringLiteral("value=\"%1\"").arg(shortened(field->displayText(), 48, true));
    // A label's text is taken as it was set, so rich text appears with its markup.
    if (const auto* label = qobject_cast<const QLabel*>(view))
        return QStringLiteral("value=\"%1\"").arg(shortened(label->text(), 48, true));
    if (const auto* button = qobject_cast<const QAbstractButton*>(view))
        return QStringLiteral("title=\"%1\" kind=%2").arg(shortened(button->text(), 32, false)).arg(buttonKind(button));
    // A view without a layout falls through, since qobject_cast of null gives null. A plain frame
    // with a box layout is described here, not by its shape below.
    if (const auto* box = qobject_cast<const QBoxLayout*>(view->layout())) {
        const bool vertical
            = box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop;
        int arranged = 0;
        // Spacers and nested layouts have no widget and are not counted: a label, a stretch and a
        // button give views=2.
        for (int index = 0; index < box->count(); ++index)
            arranged += box->itemAt(index)->widget() ? 1 : 0;
        return QStringLiteral("orientation=%1 views=%2").arg(vertical ? 1 : 0).arg(arranged);
    }
    if (const auto* frame = qobject_cast<const QFrame*>(view))
        return QStringLiteral("boxType=%1").arg(int(frame->frameShape()));
    return std::nullopt;
}

void ViewTreeDumper::walk(QWidget* view, int depth, int maxDepth, QStringList& lines)
{
    // Two spaces per level, starting with two for the root: depth 0 gets 2 and depth 2 gets 6.
    const QString indent(2 * (depth + 1), u' ');
    // The root stands at the origin of its own window.
    const QRect frame = view->isWindow() ? view->rect() : view->geometry();
    QString line = indent + typeName(view) + QStringLiteral(" frame=") + frameText(frame);
    if (!view->objectName().isEmpty())
        line += QStringLiteral(" id=") + view->objectName();
    if (const std::optional<QString> text = detail(view))
        line += u' ' + *text;
    lines << line;
    // The view at the limit still has its own line; the ellipsis below it stands at the indent of
    // a child and is written without checking whether there are children. With maxDepth 0 the root
    // gives exactly two lines.
    if (depth >= maxDepth) {
        lines << indent + QStringLiteral("  \u2026");
        return;
    }
    for (QWidget* subview : subviews(view))
        walk(subview, depth + 1, maxDepth, lines);
}

QList<QWidget*> ViewTreeDumper::subviews(QWidget* view)
{
    QList<QWidget*> result;
    // A splitter's panes in pane order; its handles are drawn dividers.
    if (const auto* splitter = qobject_cast<const QSplitter*>(view)) {
        // Asks for isHidden rather than isVisible: a pane that is off screen only because its
        // window is not shown yet is still listed. The child filter below works the same way.
        for (int index = 0; index < splitter->count(); ++index)
            if (QWidget* pane = splitter->widget(index); !pane->isHidden())
                result << pane;
        return result;
    }
    // Back to front. Other windows have entries of their own; widgets hidden
    // on purpose (a collapsed sidebar, scroll bars not needed, Qt's spare
    // extension buttons) are not part of what the window shows.
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow() && !widget->isHidden())
            result << widget;
    return result;
}

QString ViewTreeDumper::dump(QWidget* view, int maxDepth)
{
    // A null view leaves the list empty and gives an empty text; otherwise every line, the last
    // included, ends with a line feed.
    QStringList lines;
    if (view)
        walk(view, 0, maxDepth, lines);
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}

} // namespace Kelvo
