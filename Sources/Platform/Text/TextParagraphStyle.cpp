/*
 * Holds a paragraph's layout settings in one block of data that copies of a style share until one
 * of them is changed. Getters read the shared block, while setters first make sure the style has a
 * block of its own. Comparison looks at the block's address and then at its fields, which lets
 * attribute sets tell whether two styles are the same. A new property needs a field, a place in
 * the comparison, a declaration in the class and an accessor line at the end.
 */
#include "Platform/Text/TextParagraphStyle.h"

namespace Platform {

// Defined here and only declared in the header, so fields can change without touching the users of
// the class. The initial values are those of a newly made style.
struct TextParagraphStyle::Data : QSharedData {
    TextAlignment alignment = TextAlignment::natural;
    qreal firstLineHeadIndent = 0;
    qreal headIndent = 0;
    // Zero counts from the trailing margin, so by default lines may run to the full width.
    qreal tailIndent = 0;
    qreal lineSpacing = 0;
    qreal paragraphSpacing = 0;
    qreal paragraphSpacingBefore = 0;
    qreal minimumLineHeight = 0;
    qreal maximumLineHeight = 0;
    qreal lineHeightMultiple = 0;
    QList<TextTabStop> tabStops;
    qreal defaultTabInterval = 0;
    WritingDirection baseWritingDirection = WritingDirection::natural;
    LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
    // Empty for an ordinary paragraph; with columns the paragraph is laid out as a row of cells.
    QList<TextColumn> columns;
    qreal columnPadding = 0;

    // Must name every field. With one left out, styles differing only there would count as equal,
    // and TextAttributes::set() would drop the new style as no change. Numbers are compared
    // exactly, without tolerance.
    bool operator==(const Data& other) const
    {
        return alignment == other.alignment && firstLineHeadIndent == other.firstLineHeadIndent
               && headIndent == other.headIndent && tailIndent == other.tailIndent && lineSpacing == other.lineSpacing
               && paragraphSpacing == other.paragraphSpacing && paragraphSpacingBefore == other.paragraphSpacingBefore
               && minimumLineHeight == other.minimumLineHeight && maximumLineHeight == other.maximumLineHeight
               && lineHeightMultiple == other.lineHeightMultiple && tabStops == other.tabStops
               && defaultTabInterval == other.defaultTabInterval && baseWritingDirection == other.baseWritingDirection
               && lineBreakMode == other.lineBreakMode && columns == other.columns
               && columnPadding == other.columnPadding;
    }
};

// Allocates at once, so getters can follow d without a null check. A style that has been moved
// from has no data and may only be assigned to or destroyed.
TextParagraphStyle::TextParagraphStyle()
    : d(new Data)
{
}

// Defaulted here and not in the header, because copying or releasing the pointer needs the full
// definition of Data.
TextParagraphStyle::TextParagraphStyle(const TextParagraphStyle&) = default;
TextParagraphStyle::TextParagraphStyle(TextParagraphStyle&&) noexcept = default;
TextParagraphStyle& TextParagraphStyle::operator=(const TextParagraphStyle&) = default;
TextParagraphStyle& TextParagraphStyle::operator=(TextParagraphStyle&&) noexcept = default;
TextParagraphStyle::~TextParagraphStyle() = default;

// Styles copied from one another usually still share their data and are settled by the first test.
bool operator==(const TextParagraphStyle& a, const TextParagraphStyle& b)
{
    return a.d == b.d || *a.d == *b.d;
}

// In the setter d is not const, so its first use copies the data if it is shared: after b = a,
// b.setHeadIndent(20) leaves a at its old indent. The getter is const and never copies the block.
#define KELVO_PARAGRAPH_FIELD(Type, getter, setter)                                                                    \
    Type TextParagraphStyle::getter() const                                                                            \
    {                                                                                                                  \
        return d->getter;                                                                                              \
    }                                                                                                                  \
    void TextParagraphStyle::setter(Type value)                                                                        \
    {                                                                                                                  \
        if (!(d->getter == value))                                                                                     \
            d->getter = std::move(value);                                                                              \
    }

// The getter's name is also the field's name in Data, so the two must match. Lists are returned by
// value, which for a QList only adds a reference.
KELVO_PARAGRAPH_FIELD(TextAlignment, alignment, setAlignment)
KELVO_PARAGRAPH_FIELD(qreal, firstLineHeadIndent, setFirstLineHeadIndent)
KELVO_PARAGRAPH_FIELD(qreal, headIndent, setHeadIndent)
KELVO_PARAGRAPH_FIELD(qreal, tailIndent, setTailIndent)
KELVO_PARAGRAPH_FIELD(qreal, lineSpacing, setLineSpacing)
KELVO_PARAGRAPH_FIELD(qreal, paragraphSpacing, setParagraphSpacing)
KELVO_PARAGRAPH_FIELD(qreal, paragraphSpacingBefore, setParagraphSpacingBefore)
KELVO_PARAGRAPH_FIELD(qreal, minimumLineHeight, setMinimumLineHeight)
KELVO_PARAGRAPH_FIELD(qreal, maximumLineHeight, setMaximumLineHeight)
KELVO_PARAGRAPH_FIELD(qreal, lineHeightMultiple, setLineHeightMultiple)
KELVO_PARAGRAPH_FIELD(QList<TextTabStop>, tabStops, setTabStops)
KELVO_PARAGRAPH_FIELD(qreal, defaultTabInterval, setDefaultTabInterval)
KELVO_PARAGRAPH_FIELD(WritingDirection, baseWritingDirection, setBaseWritingDirection)
KELVO_PARAGRAPH_FIELD(LineBreakMode, lineBreakMode, setLineBreakMode)
KELVO_PARAGRAPH_FIELD(QList<TextColumn>, columns, setColumns)
KELVO_PARAGRAPH_FIELD(qreal, columnPadding, setColumnPadding)

#undef KELVO_PARAGRAPH_FIELD

} // namespace Platform
