#pragma once

#include "Platform/TextView/TextView.h"

#include <QtWidgets/QScrollBar>

#include <cmath>
#include <optional>

// Keeping the caret's line in place while the text column changes width (a
// side column opening, the window narrowed): the lines above it rewrap, and
// without this the line being edited drifts down and out of sight. Used by
// both roads that change the width (a resize, a new inset). Main thread only.
namespace Platform::TextViewRewrap {

// A column opening beside the editor lays out at most this many paragraphs
// above the caret (a few milliseconds).
inline constexpr qsizetype maximumParagraphsMeasured = 2000;

// Before the width changes to `newWidth`: the caret's top on screen, when
// the caret is on screen and the column was wide enough to read (not a view
// being shown for the first time).
inline std::optional<qreal> caretTopBefore(TextView& view, qreal newWidth)
{
    LayoutManager& layout = view.layoutManager();
    if (newWidth == layout.containerWidth() || layout.containerWidth() <= 100 || !view.isVisible()
        || view.textStorage().length() == 0)
        return std::nullopt;
    const qreal top = view.caretRect(view.caretPosition()).top() + view.textContainerOrigin().y();
    if (top < 0 || top >= view.viewport()->height())
        return std::nullopt;
    return top;
}

// After the width changed and the scroll range was updated: everything above
// the caret measured (in a note not too long for it), so that estimates
// measured later cannot move the line again, and the line scrolled back to
// where it was.
inline void restoreCaretTop(TextView& view, qreal top)
{
    LayoutManager& layout = view.layoutManager();
    const qsizetype caret = view.caretPosition();
    if (layout.paragraphIndex(caret) <= maximumParagraphsMeasured)
        layout.ensureLayout(TextRange{0, caret});
    QScrollBar* bar = view.verticalScrollBar();
    const qreal scrolled = view.caretRect(caret).top() + view.textContainerInset().height() - top;
    bar->setValue(int(std::lround(scrolled)));
}

} // namespace Platform::TextViewRewrap
