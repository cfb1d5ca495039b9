#pragma once

#include "Platform/Text/LayoutManager.h"

#include <QtGui/QTextLayout>

#include <vector>

namespace Platform {

// One paragraph laid out: its QTextLayout over the layout string and its lines
// with our own metrics. Line rectangles are relative to the paragraph's top
// and character ranges relative to its start, so the layout stays valid when
// an edit before the paragraph moves it.
class ParagraphLayout {
public:
    ParagraphLayout(LayoutManager& manager, TextRange paragraph);

    const QTextLayout& textLayout() const { return m_layout; }
    const std::vector<LineFragment>& lines() const { return m_lines; }
    qreal height() const { return m_height; }
    qsizetype contentLength() const { return m_contentLength; }

    // The line holding the paragraph-relative position (the last for positions past the end).
    std::size_t lineIndex(qsizetype relativePosition) const;
    // x of the edge before the relative position, within the line's coordinates.
    qreal cursorX(std::size_t line, qsizetype relativePosition) const;

private:
    QTextLayout m_layout;
    std::vector<LineFragment> m_lines;
    qreal m_height = 0;
    qsizetype m_contentLength = 0;
};

} // namespace Platform
