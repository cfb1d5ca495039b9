#pragma once

#include <functional>

class QAbstractItemView;

namespace Kelvo::AccessibleChoice {

// The rows of a pop-up list as choices (quick open, the template picker and
// the completion pop-ups): a single click anywhere on a row, its empty right
// side too, chooses that row; the highlighted row is the view's one selected
// item, so assistive technology reads it as selected and no other row as
// such.
void attach(QAbstractItemView& view, std::function<void(int row)> choose);

// Marks the highlighted row (none for a row outside the list) without
// scrolling.
void setHighlightedRow(QAbstractItemView& view, int row);

} // namespace Kelvo::AccessibleChoice
