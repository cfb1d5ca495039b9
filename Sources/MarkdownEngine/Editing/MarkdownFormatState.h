#pragma once

#include <QtCore/QString>

#include <optional>

namespace MarkdownEngine {

// What formatting applies where the caret stands, for the formatting bar and
// the Format menu.
struct MarkdownFormatState {
    // 1 to 6 on a heading written with hash signs, else 0.
    int headingLevel = 0;
    // Also set for a task item.
    bool isBulletList = false;
    bool isOrderedList = false;
    bool isTodo = false;
    bool isBlockquote = false;
    bool isBold = false;
    bool isItalic = false;
    bool isStrikethrough = false;
    bool isHighlight = false;
    bool isInlineCode = false;
    bool isLink = false;
    bool isCodeBlock = false;

    static const MarkdownFormatState empty;

    friend bool operator==(const MarkdownFormatState&, const MarkdownFormatState&) = default;
};

// Reads the format state from the caret's line alone, without parsing: the
// line's block markers, and the inline markers counted between the block
// markers and the caret (every marker character there counts, whatever it
// stands in). Pure.
namespace MarkdownFormatReader {

MarkdownFormatState state(const QString& text, qsizetype caret);
// `isCodeBlock`, when given, is taken as the answer; otherwise the fence lines
// above the caret's line are counted, which reads the whole text before it.
MarkdownFormatState state(const QString& text, qsizetype caret, std::optional<bool> isCodeBlock);

} // namespace MarkdownFormatReader

} // namespace MarkdownEngine
