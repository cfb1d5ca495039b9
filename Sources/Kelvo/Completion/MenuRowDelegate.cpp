/*
 * Paints one pop-up row from its model roles, with the icon cell at the left and the text block
 * centred vertically beside it. It paints no background, so the highlight drawn earlier by the
 * list view stays visible.
 */
#include "Kelvo/Completion/MenuRowDelegate.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Completion/CompletionList.h"

#include <Platform/Appearance/Accessibility.h>

#include <QtGui/QPainter>

namespace Kelvo {

// The theme is kept by reference and has to outlive the delegate; a changed theme shows at the
// next paint.
MenuRowDelegate::MenuRowDelegate(const Editor::KelvoTheme& theme, int rowWidth, int rowHeight, int lineSpacing,
                                 QObject* parent)
    : QStyledItemDelegate(parent)
    , m_theme(theme)
    , m_rowWidth(rowWidth)
    , m_rowHeight(rowHeight)
    , m_lineSpacing(lineSpacing)
{
}

QSize MenuRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The same for each row, whatever its text, because the list computes the highlight's place
    // from one fixed height.
    return {m_rowWidth, m_rowHeight};
}

void MenuRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect content = option.rect.adjusted(12, 8, -12, -8);
    // An integer rectangle's centre rounds down, which the 1 makes up for: in a row of 44 starting
    // at 0 the content spans 8 to 35, its centre is 21, and the cell starts at 8.
    const QRectF cell(content.left(), content.center().y() - 14 + 1, 28, 28);
    ChromePainting::paintMenuIcon(*painter, cell, index.data(CompletionRows::symbolRole).toString(), m_theme);

    const int left = content.left() + 28 + 10;
    const int width = content.right() - left;
    const QString detail = index.data(CompletionRows::detailRole).toString();
    const QFont titleFont = ChromeText::systemFontInPoints(12, QFont::Medium);
    const QFont detailFont = ChromeText::systemFontInPoints(10);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailMetrics(detailFont);
    // Without a detail line the spacing goes too, so a lone title is centred.
    const int total = titleMetrics.height() + (detail.isEmpty() ? 0 : m_lineSpacing + detailMetrics.height());
    const int top = content.center().y() - total / 2 + 1;
    painter->setFont(titleFont);
    painter->setPen(ChromeColors::primaryInk(&m_theme));
    painter->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    if (!detail.isEmpty()) {
        painter->setFont(detailFont);
        painter->setPen(ChromeColors::secondaryInk(&m_theme, contrast));
        painter->drawText(QRect(left, top + titleMetrics.height() + m_lineSpacing, width, detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, width));
    }
    painter->restore();
}

} // namespace Kelvo
