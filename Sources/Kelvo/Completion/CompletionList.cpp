/*
 * Draws a completion pop-up as a child widget: an adapter model reads rows through two callbacks,
 * a list view paints a moving highlight behind them, and the outer widget handles placement,
 * surface and transitions. Matches arrive through `reload()`, which resets the rows, recomputes
 * the frame and sets the highlight, while `highlight()` handles a change of row alone. `present()`
 * stores the anchor and frame and runs one animation whose progress `applyProgress()` turns into
 * opacity and geometry. `m_frame` is the settled frame, and the widget's own geometry may be
 * smaller while it runs. `setRows()` has to come before `reload()` for rows to appear.
 */
#include "Kelvo/Completion/CompletionList.h"

#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"

#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

// Both functions are called again on each read and nothing is cached, so whatever they capture has
// to live as long as the rows are shown.
CompletionRows::CompletionRows(std::function<qsizetype()> count, std::function<QVariant(int, int)> data,
                               QObject* parent)
    : QAbstractListModel(parent)
    , m_count(std::move(count))
    , m_data(std::move(data))
{
}

void CompletionRows::reset()
{
    // The matches have already changed by now. The reset makes the view drop its selection and
    // read the count again, which is why `reload()` highlights a row afterwards.
    beginResetModel();
    endResetModel();
}

int CompletionRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_count());
}

QVariant CompletionRows::data(const QModelIndex& index, int role) const
{
    // The count is read live, so an index from before the matches shrank gives an empty value
    // instead of reaching past their end.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    return m_data(index.row(), role == Qt::AccessibleTextRole ? Qt::DisplayRole : role);
}

// The list view that draws the highlight behind the rows, where it moves
// from row to row instead of jumping.
class CompletionRowsView final : public QListView {
public:
    // The theme is held by reference to the list's own member, so a repaint is enough to show a
    // new one.
    CompletionRowsView(const Editor::KelvoTheme& theme, QWidget* parent)
        : QListView(parent)
        , m_theme(theme)
        , m_motion(new QVariantAnimation(this))
    {
        m_motion->setEasingCurve(WorkspaceMotion::curve());
        connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_highlight = value.toRectF();
            viewport()->update();
        });
    }

    // In content coordinates (unscrolled).
    QRectF rowRect(int row) const { return QRectF(0, double(row) * m_rowHeight, viewport()->width(), m_rowHeight); }
    void setRowHeight(int height) { m_rowHeight = height; }
    void moveHighlight(int row, bool animated)
    {
        // The row changes at once, and only the drawn rectangle lags behind. Stopping the
        // animation leaves that rectangle where it was last drawn, so a quick second move
        // continues from there. With rows of 44, going from row 0 to row 2 slides its top from 0
        // to 88. An empty rectangle has nowhere to start from and jumps.
        m_row = row;
        const QRectF target = rowRect(row);
        m_motion->stop();
        // Under reduce motion the highlight jumps.
        if (!animated || m_highlight.isEmpty() || Platform::Accessibility::shared().reduceMotion()) {
            m_highlight = target;
            viewport()->update();
            return;
        }
        m_motion->setDuration(WorkspaceMotion::feedback());
        m_motion->setStartValue(m_highlight);
        m_motion->setEndValue(target);
        m_motion->start();
    }
    int highlightedRow() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (model() && m_row >= 0 && m_row < model()->rowCount()) {
            // This painter ends with the block, because the base class opens its own on the same
            // viewport below.
            QPainter painter(viewport());
            // From content to viewport coordinates: row 5 of height 44 starts at 220, and scrolled
            // by 100 it is drawn at 120.
            const QRectF shown = m_highlight.translated(0, -verticalOffset());
            ChromePainting::paintMenuSelection(painter, QRectF(0, shown.top(), viewport()->width(), shown.height()),
                                               m_theme, Platform::Accessibility::shared().increaseContrast());
        }
        // The rows go on top of the highlight, so this call has to come last.
        QListView::paintEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QListView::resizeEvent(event);
        // A running animation would overwrite the rectangle with its next value. Its old width
        // does no harm, as painting takes the width from the viewport.
        if (m_motion->state() != QAbstractAnimation::Running)
            m_highlight = rowRect(m_row);
    }

private:
    const Editor::KelvoTheme& m_theme;
    QVariantAnimation* m_motion;
    QRectF m_highlight;
    int m_row = 0;
    int m_rowHeight = 44;
};

CompletionList::CompletionList(const QString& name, int listWidth, int rowHeight, std::function<void(int)> choose,
                               QWidget* parent)
    : QWidget(parent)
    , m_listWidth(listWidth)
    , m_rowHeight(rowHeight)
    , m_view(new CompletionRowsView(m_theme, this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_transition(new QVariantAnimation(this))
{
    setObjectName(name);
    setAccessibleName(name);
    // Keys stay with the editor: nothing here may take the focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    // These two insets of 6 are the 12 that `listHeight()` adds to the rows.
    layout->setContentsMargins(0, 6, 0, 6);
    // Has to equal the height the delegate reports, since the highlight's place is computed as row
    // times height and not asked from the view.
    m_view->setRowHeight(rowHeight);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->viewport()->setFocusPolicy(Qt::NoFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    // The model's highlight is mirrored into the selection, so assistive
    // technology hears which row is highlighted; clicks choose through the model.
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setUniformItemSizes(true);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_view);
    connect(m_view, &QListView::clicked, this, [this, choose = std::move(choose)](const QModelIndex& index) {
        if (choose && m_presented && index.isValid())
            choose(index.row());
    });

    // The effect is enabled only below full opacity, so a settled list is drawn without passing
    // through it.
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_transition->setEasingCurve(WorkspaceMotion::curve());
    m_transition->setDuration(WorkspaceMotion::navigationMilliseconds);
    connect(m_transition, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyProgress(value.toDouble()); });
    // Increased contrast changes the surface, the highlight and the inks.
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this, [this] {
        update();
        m_view->viewport()->update();
    });
    // Stopping the animation midway does not emit this, so a list that is reopened while leaving
    // is not hidden by the interrupted run.
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        applyProgress(m_presented ? 1 : 0);
        if (!m_presented)
            hide();
    });
    hide();
}

CompletionList::~CompletionList() = default;

QListView* CompletionList::view() const
{
    return m_view;
}

void CompletionList::setRows(CompletionRows* rows, QAbstractItemDelegate* delegate)
{
    // The rows and the delegate stay owned by their parents. Setting the model also gives the view
    // the selection model that `highlight()` uses.
    m_rows = rows;
    m_view->setModel(rows);
    m_view->setItemDelegate(delegate);
}

void CompletionList::setTheme(const Editor::KelvoTheme& theme)
{
    // Assigned in place, since the view and the menu delegate keep references to this member.
    m_theme = theme;
    update();
    m_view->viewport()->update();
}

int CompletionList::listHeight(int rowHeight, qsizetype rows)
{
    // Three rows of 44 give 144, while seven would give 320 and are held at 300. The product is
    // taken in the wider type before it is limited.
    return int(std::min<qsizetype>(qsizetype(rowHeight) * rows + 12, 300));
}

QRect CompletionList::placement(QSize overlay, int reserved, int height, const std::optional<QRectF>& anchor)
{
    const int width = reserved - 8;
    if (!anchor)
        return {12, 26, width, height};
    // With 316 reserved in an overlay 800 wide the limit is 484: an anchor at 600 is pulled back
    // to 484, and one at 100 stays.
    const int x = int(std::min(double(std::max(overlay.width() - reserved, 12)), anchor->left()));
    // The anchor is the line under the caret: its top is the caret's bottom,
    // and the caret's own top is one anchor height higher.
    const int below = int(anchor->top() + 2);
    const int roomBelow = overlay.height() - below;
    if (height <= roomBelow)
        return {x, below, width, height};
    // In an overlay 400 tall, an anchor at 300 with height 20 leaves 98 below. A list of 144 then
    // goes above: the caret's top is 280, the room 278, and the list runs from 134 to 278.
    const int caretTop = int(anchor->top() - anchor->height());
    const int roomAbove = std::min(caretTop, overlay.height()) - 2;
    if (height <= roomAbove)
        return {x, caretTop - 2 - height, width, height};
    if (roomAbove > roomBelow) {
        // The room is negative when the caret lies above the overlay, and a height must not be.
        const int cut = std::max(roomAbove, 0);
        return {x, caretTop - 2 - cut, width, cut};
    }
    return {x, below, width, std::max(roomBelow, 0)};
}

QRect CompletionList::placementIn(QSize overlay, const std::optional<QRectF>& anchor) const
{
    // Adds the margin of 8 that `placement()` takes off again.
    return placement(overlay, m_listWidth + 8, listHeight(m_rowHeight, m_rows ? m_rows->rowCount() : 0), anchor);
}

bool CompletionList::isOnScreen() const
{
    if (!m_presented || !parentWidget() || !parentWidget()->isVisible())
        return false;
    // One whole row with the list's insets at least.
    return parentWidget()->rect().contains(m_frame) && m_frame.height() >= m_rowHeight + 12;
}

QSize CompletionList::fullSize() const
{
    return m_frame.size();
}

void CompletionList::reload(int selection)
{
    if (m_rows)
        m_rows->reset();
    // Another number of rows may no longer fit on the same side.
    if (parentWidget())
        m_frame = placementIn(parentWidget()->size(), m_anchor);
    // A running transition picks up the new frame at its next step.
    if (m_presented && m_transition->state() != QAbstractAnimation::Running)
        setGeometry(m_frame);
    m_view->scrollToTop();
    if (!m_rows || selection >= m_rows->rowCount())
        selection = 0;
    // Jumps first, so that the animated move inside `highlight()` starts and ends at the same
    // place.
    m_view->moveHighlight(selection, false);
    highlight(selection);
}

void CompletionList::highlight(int selection)
{
    if (!m_rows || selection < 0 || selection >= m_rows->rowCount())
        return;
    const QModelIndex index = m_rows->index(selection);
    m_view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_view->moveHighlight(selection, isVisible());
    // Scrolls no more than needed to show the highlighted row.
    m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void CompletionList::present(bool shown, const std::optional<QRectF>& anchor)
{
    // A list that leaves keeps its old anchor and frame and fades where it stands.
    if (shown) {
        m_anchor = anchor;
        m_frame = placementIn(parentWidget() ? parentWidget()->size() : QSize(), anchor);
    }
    if (shown == m_presented) {
        if (shown && m_transition->state() != QAbstractAnimation::Running)
            setGeometry(m_frame);
        if (shown)
            raise(); // over an editor made since
        return;
    }
    m_presented = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // A reversal starts from the progress reached: closed at 0.6 while entering, the list fades
    // from 0.6 and not from 1.
    const double from = m_transition->state() == QAbstractAnimation::Running ? m_transition->currentValue().toDouble()
                                                                             : (shown ? 0.0 : 1.0);
    m_transition->stop();
    if (shown) {
        // Applied before showing, so the first picture already has the starting opacity and size.
        applyProgress(from);
        show();
        raise();
    }
    m_transition->setStartValue(from);
    m_transition->setEndValue(shown ? 1.0 : 0.0);
    m_transition->start();
}

void CompletionList::finishTransition()
{
    if (m_transition->state() != QAbstractAnimation::Running)
        return;
    // Reaching the end time stops the animation and emits `finished`, so a leaving list is also
    // hidden.
    m_transition->setCurrentTime(m_transition->duration());
}

void CompletionList::applyProgress(double progress)
{
    m_opacity->setOpacity(progress);
    m_opacity->setEnabled(progress < 1);
    const QSize full = fullSize();
    if (Platform::Accessibility::shared().reduceMotion()) {
        setGeometry(m_frame);
        return;
    }
    // A scale from 0.98 about the top edge's middle.
    const double scale = 0.98 + 0.02 * progress;
    // A width of 308 starts at 302, and half the difference, 3, is added to the left to keep it
    // centred.
    const int width = int(std::round(full.width() * scale));
    const int height = int(std::round(full.height() * scale));
    // Above the caret the list grows from its bottom edge, next to the caret.
    const bool above = m_anchor && m_frame.top() < m_anchor->top();
    // `bottom()` is the last row of pixels inside the frame, hence the 1. A frame from 134 with
    // height 144 ends at 278; at a height of 141 it starts at 137 and still ends there.
    setGeometry(m_frame.x() + (full.width() - width) / 2, above ? m_frame.bottom() + 1 - height : m_frame.y(), width,
                height);
}

void CompletionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ChromePainting::paintFloatingSurface(painter, QRectF(rect()), m_theme, 10, true,
                                         Platform::Accessibility::shared().increaseContrast());
}

} // namespace Kelvo
