#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtWidgets/QStyledItemDelegate>

namespace Kelvo {

// A row of the slash and tag pop-ups: the menu icon cell, then the title
// (12 points, medium) over an optional detail line (10 points, secondary
// ink), inset 12 points left and right and 8 above and below. The
// highlight is the list's. Reads the rows' symbol and detail roles.
class MenuRowDelegate final : public QStyledItemDelegate {
public:
    MenuRowDelegate(const Editor::KelvoTheme& theme, int rowWidth, int rowHeight, int lineSpacing, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const Editor::KelvoTheme& m_theme;
    int m_rowWidth;
    int m_rowHeight;
    int m_lineSpacing;
};

} // namespace Kelvo
