#include "Kelvo/Chrome/PickerPopupWidth.h"

#include <QtCore/QEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace Kelvo {

namespace {

// A row's text cut in the middle to the room its row leaves it: the row's
// width less what the style puts around a text (check mark, margins).
QString elidedRow(const QStyle& style, const QStyleOptionMenuItem& row, const QWidget* widget)
{
    QStyleOptionMenuItem empty = row;
    empty.text.clear();
    const int around = style.sizeFromContents(QStyle::CT_MenuItem, &empty, QSize(0, row.rect.height()), widget).width();
    return row.fontMetrics.elidedText(row.text, Qt::ElideMiddle, std::max(row.rect.width() - around, 0));
}

// The picker's own style, its list's rows (drawn as menu items where the
// list opens over the picker) cut to their width.
class ElidedRowStyle final : public QProxyStyle {
public:
    explicit ElidedRowStyle(QStyle* base)
        : QProxyStyle(base)
    {
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* row = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !row || row->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem cut = *row;
        cut.text = elidedRow(*baseStyle(), *row, widget);
        QProxyStyle::drawControl(element, &cut, painter, widget);
    }
};

} // namespace

void PickerPopupWidth::keepWithinWindow(QComboBox* picker)
{
    new PickerPopupWidth(picker);
}

PickerPopupWidth::PickerPopupWidth(QComboBox* picker)
    : QObject(picker)
    , m_picker(picker)
{
    // Over a style of the application's kind (the proxy makes it), owned
    // here: the picker draws as before, and no other widget shares it.
    m_style = new ElidedRowStyle(nullptr);
    m_style->setParent(this);
    picker->setStyle(m_style);
    picker->view()->window()->installEventFilter(this);
    picker->view()->viewport()->installEventFilter(this);
}

bool PickerPopupWidth::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_picker)
        return false;
    QAbstractItemView* view = m_picker->view();
    if (watched == view->window() && event->type() == QEvent::Show)
        fitList();
    else if (watched == view->viewport() && event->type() == QEvent::ToolTip)
        return showWholeText(event);
    return false;
}

void PickerPopupWidth::fitList()
{
    QWidget* list = m_picker->view()->window();
    const QRect picker(m_picker->mapToGlobal(QPoint(0, 0)), m_picker->size());
    const QRect screen = m_picker->screen()->availableGeometry();
    const QRect window = m_picker->window()->geometry().intersected(screen);
    const QRect geometry = list->geometry();
    if (window.isEmpty() || (geometry.left() >= window.left() && geometry.right() <= window.right()))
        return;
    // As wide as the window at most (as the picker at least), from the
    // picker's near edge, moved back from the window's far edge.
    const int width = std::min(geometry.width(), std::max(window.width(), picker.width()));
    int left = 0;
    if (m_picker->layoutDirection() == Qt::LeftToRight)
        left = std::max(window.left(), std::min(picker.left(), window.right() - width + 1));
    else
        left = std::min(window.right(), std::max(picker.right(), window.left() + width - 1)) - width + 1;
    list->setGeometry(left, geometry.top(), width, geometry.height());
}

bool PickerPopupWidth::showWholeText(QEvent* event)
{
    // A row with a tooltip of its own (a name shortened before it was
    // listed) shows that one.
    const auto* help = static_cast<QHelpEvent*>(event);
    QAbstractItemView* view = m_picker->view();
    const QModelIndex index = view->indexAt(help->pos());
    if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return false;
    QStyleOptionMenuItem row;
    row.initFrom(view);
    row.rect = view->visualRect(index);
    row.text = index.data(Qt::DisplayRole).toString();
    row.menuItemType = QStyleOptionMenuItem::Normal;
    row.checkType = QStyleOptionMenuItem::NonExclusive;
    if (elidedRow(*m_style, row, m_picker) == row.text)
        return false;
    QToolTip::showText(help->globalPos(), row.text, view, view->visualRect(index));
    return true;
}

} // namespace Kelvo
