#pragma once

#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QtGlobal>

namespace Platform {

enum class TextAlignment { natural, left, right, center, justified };

enum class WritingDirection { natural, leftToRight, rightToLeft };

// Where a line that is too long breaks: between words (a word longer than the
// line breaks between characters), between any characters, or nowhere (the
// line runs on and is clipped).
enum class LineBreakMode { byWordWrapping, byCharWrapping, byClipping };

struct TextTabStop {
    qreal location = 0; // points from the line's leading edge
    TextAlignment alignment = TextAlignment::left;

    friend bool operator==(const TextTabStop&, const TextTabStop&) = default;
};

// One column of a paragraph laid out as a row of cells (a table row): the
// narrowest width its cells can take without breaking a word, the width that
// holds their longest text on one line, and where short text stands in it.
struct TextColumn {
    qreal minimumWidth = 0;
    qreal preferredWidth = 0;
    TextAlignment alignment = TextAlignment::left;

    friend bool operator==(const TextColumn&, const TextColumn&) = default;
};

// How a paragraph is laid out: indents, spacing and line heights in points.
// A zero maximum line height or line height multiple means "no limit" / "no
// multiple". Implicitly shared, so copying it into many attribute runs is cheap.
class TextParagraphStyle {
public:
    TextParagraphStyle();
    TextParagraphStyle(const TextParagraphStyle&);
    TextParagraphStyle(TextParagraphStyle&&) noexcept;
    TextParagraphStyle& operator=(const TextParagraphStyle&);
    TextParagraphStyle& operator=(TextParagraphStyle&&) noexcept;
    ~TextParagraphStyle();

    TextAlignment alignment() const;
    void setAlignment(TextAlignment alignment);

    qreal firstLineHeadIndent() const;
    void setFirstLineHeadIndent(qreal indent);
    qreal headIndent() const;
    void setHeadIndent(qreal indent);
    // Positive: from the leading margin; zero or negative: from the trailing margin.
    qreal tailIndent() const;
    void setTailIndent(qreal indent);

    qreal lineSpacing() const;
    void setLineSpacing(qreal spacing);
    qreal paragraphSpacing() const;
    void setParagraphSpacing(qreal spacing);
    qreal paragraphSpacingBefore() const;
    void setParagraphSpacingBefore(qreal spacing);

    qreal minimumLineHeight() const;
    void setMinimumLineHeight(qreal height);
    qreal maximumLineHeight() const;
    void setMaximumLineHeight(qreal height);
    qreal lineHeightMultiple() const;
    void setLineHeightMultiple(qreal multiple);

    QList<TextTabStop> tabStops() const;
    void setTabStops(QList<TextTabStop> stops);
    qreal defaultTabInterval() const;
    void setDefaultTabInterval(qreal interval);

    WritingDirection baseWritingDirection() const;
    void setBaseWritingDirection(WritingDirection direction);

    // By word wrapping unless set.
    LineBreakMode lineBreakMode() const;
    void setLineBreakMode(LineBreakMode mode);

    // A paragraph with columns is a row of cells side by side, each wrapped
    // in its own column (where cells begin, the layout manager's delegate
    // says); the columns share the line's width and each has the padding on
    // both sides. Every row with the same columns gets the same widths.
    QList<TextColumn> columns() const;
    void setColumns(QList<TextColumn> columns);
    qreal columnPadding() const;
    void setColumnPadding(qreal padding);

    friend bool operator==(const TextParagraphStyle& a, const TextParagraphStyle& b);

private:
    struct Data;
    QSharedDataPointer<Data> d;
};

} // namespace Platform
