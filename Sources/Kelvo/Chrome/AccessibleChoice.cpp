/*
 * Separates clicking a row from highlighting it: clicks go to a callback, and the selection moves
 * only when code calls setHighlightedRow. Call attach once per view, since each call adds a
 * connection.
 */
#include "Kelvo/Chrome/AccessibleChoice.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QAbstractItemView>

namespace Kelvo::AccessibleChoice {

void attach(QAbstractItemView& view, std::function<void(int row)> choose)
{
    // The user's clicks never select: the highlight is the model's to move.
    view.setSelectionMode(QAbstractItemView::NoSelection);
    // With the view as context object, the connection and the stored callback end with the view.
    QObject::connect(&view, &QAbstractItemView::clicked, &view, [choose = std::move(choose)](const QModelIndex& index) {
        if (choose && index.isValid())
            choose(index.row());
    });
}

void setHighlightedRow(QAbstractItemView& view, int row)
{
    QItemSelectionModel* selection = view.selectionModel();
    if (!selection || !view.model())
        return;
    const QModelIndex index = view.model()->index(row, 0);
    if (!index.isValid()) {
        // A row such as -1 gives an invalid index and clears the highlight.
        selection->clearSelection();
        return;
    }
    // NoSelection limits only user input; the selection model still accepts this.
    selection->select(index, QItemSelectionModel::ClearAndSelect);
}

} // namespace Kelvo::AccessibleChoice
