#include "MarkdownEngine/Layout/MarkdownTextViewGeometry.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Core/Strings.h>

#include <QtGui/QFontMetricsF>

#include <array>
#include <cmath>

namespace MarkdownEngine::MarkdownTextViewGeometry {

using Platform::TextAttributes;
using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

namespace {
TextRange clamped(TextRange range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    return TextRange::fromBounds(start, std::clamp<qsizetype>(range.end(), start, length));
}

bool isBlankUnit(QChar unit)
{
    return unit.isSpace();
}

// Where the line holding the position starts, as lineBounds finds it, without
// reading on to the line's end: the caret's line may be a whole note.
qsizetype lineStart(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    // The LF of a CRLF pair belongs to the line the pair ends.
    if (position > 0 && position < text.size() && text[position] == u'\n' && text[position - 1] == u'\r')
        --position;
    return Platform::lineBounds(text.first(position), position).start;
}
} // namespace

std::vector<TextRange> focusedParagraphRanges(const QString& text, const std::vector<TextRange>& selectedRanges,
                                              bool focusMode)
{
    std::vector<TextRange> result;
    if (!focusMode)
        return result;
    for (TextRange range : selectedRanges)
        result.push_back(Platform::lineRange(text, clamped(range, text.size())));
    return result;
}

qreal overscroll(const OverscrollPolicy& policy, qreal visibleHeight)
{
    return std::min(std::max(visibleHeight * policy.percent, policy.minPoints), policy.maxPoints);
}

qreal bottomSpace(const MarkdownEditorConfiguration& config, qreal visibleHeight)
{
    const qreal space = overscroll(config.overscroll, visibleHeight);
    if (config.typewriterMode)
        return std::max(space, visibleHeight * 0.5);
    return config.textInsets.vertical + space;
}

qreal contentBottom(Platform::LayoutManager& layout)
{
    const qreal used = layout.usedRect().bottom();
    const qreal extra = layout.hasExtraLineFragment() ? layout.extraLineFragmentRect().bottom() : 0;
    return std::max(used, extra);
}

qreal contentHeight(const MarkdownEditorConfiguration& config, qreal visibleHeight, qreal bottom)
{
    return std::max(visibleHeight, std::ceil(bottomSpace(config, visibleHeight) + config.textInsets.vertical + bottom));
}

QRectF caretLineRect(Platform::LayoutManager& layout, qsizetype caret, const MarkdownEditorConfiguration& config)
{
    const qsizetype length = layout.textStorage() ? layout.textStorage()->length() : 0;
    const qsizetype position = std::clamp<qsizetype>(caret, 0, length);
    if (position == length && layout.hasExtraLineFragment())
        return layout.extraLineFragmentRect();
    if (length > 0)
        return layout.lineFragmentUsedRect(std::min(position, length - 1));
    return QRectF(0, 0, 0, layout.defaultLineHeight(config.bodyFont()));
}

qreal typewriterScrollOffset(QRectF caretLine, qreal insetHeight, qreal visibleHeight, qreal frameHeight)
{
    const qreal y = caretLine.center().y() + insetHeight - visibleHeight * 0.5;
    return std::clamp<qreal>(y, 0, std::max<qreal>(frameHeight - visibleHeight, 0));
}

qsizetype tableAdjustedCaret(const Platform::TextStorage* storage, qsizetype caret, qsizetype previous,
                             bool rawSourceMode)
{
    if (rawSourceMode || !storage || caret > storage->length() || storage->length() == 0 || caret < 0)
        return caret;
    const QString& text = storage->string();
    // Only a table row reads on, so its end is found after the start's
    // attributes say it is one: the caret's line may be megabytes.
    const qsizetype start = lineStart(text, caret);
    if (start >= text.size() || !storage->attributedText().attributes(start).contains(TextAttribute::kelvoTableGrid))
        return caret;
    const TextRange line = Platform::lineRange(text, caret);
    qsizetype contentEnd = line.end();
    while (contentEnd > line.location && (text.at(contentEnd - 1) == u'\n' || text.at(contentEnd - 1) == u'\r'))
        --contentEnd;
    if (contentEnd <= line.location)
        return caret;
    const qsizetype lastIndex = contentEnd - 1;
    if (!storage->attributedText().attributes(line.location).contains(TextAttribute::kelvoTableGrid))
        return caret;
    qsizetype first = line.location;
    while (first < contentEnd && (text.at(first) == u' ' || text.at(first) == u'\t'))
        ++first;
    if (first >= contentEnd || text.at(first) != u'|')
        return caret;
    if (caret > first) {
        if (caret != contentEnd || first >= lastIndex || text.at(lastIndex) != u'|')
            return caret;
        if (previous != lastIndex)
            return lastIndex;
        if (caret < line.end() && text.size() >= line.end())
            return tableAdjustedCaret(storage, line.end(), caret, rawSourceMode);
        return previous;
    }
    if (previous != first + 1)
        return first + 1;
    if (line.location == 0)
        return previous;
    return tableAdjustedCaret(storage, line.location - 1, previous - 1, rawSourceMode);
}

QRectF textAlignedCaretRect(QRectF rect, const std::optional<QFont>& font)
{
    if (rect.height() <= 0 || !font)
        return rect;
    const QFontMetricsF metrics(*font);
    return textAlignedCaretRect(rect, font->pointSizeF(), metrics.ascent(), -metrics.descent());
}

QRectF textAlignedCaretRect(QRectF rect, qreal size, qreal ascender, qreal descender)
{
    if (rect.height() <= 0)
        return rect;
    const qreal ascent = std::max(ascender, size * 0.88);
    const qreal descent = std::max(-descender, size * 0.14);
    const qreal fitted = std::round(ascent + descent + size * 0.08);
    const qreal height = std::min(fitted, rect.height());
    if (height <= 0 || height >= rect.height())
        return rect;
    return QRectF(rect.left(), std::round(rect.center().y() - height * 0.5), rect.width(), height);
}

std::optional<QFont> visibleFont(const Platform::TextStorage& storage, qsizetype index)
{
    if (index < 0 || index >= storage.length())
        return std::nullopt;
    const QChar unit = storage.string().at(index);
    if (unit == u'\n' || unit == u'\r')
        return std::nullopt;
    const TextAttributes& attributes = storage.attributedText().attributes(index);
    if (attributes.flag(TextAttribute::kelvoHidden))
        return std::nullopt;
    const auto font = attributes.get<QFont>(TextAttribute::font);
    if (font && font->pointSizeF() > 1)
        return font;
    return std::nullopt;
}

std::optional<QFont> caretFont(const Platform::TextStorage* storage, qsizetype selectionLocation,
                               const std::optional<QFont>& typingFont)
{
    if (!storage)
        return typingFont;
    const qsizetype caret = std::min(storage->length(), selectionLocation);
    if (auto before = visibleFont(*storage, caret - 1))
        return before;
    if (auto at = visibleFont(*storage, caret))
        return at;
    return typingFont;
}

QRectF fallbackCaretRect(QPointF inset, const std::optional<QFont>& font)
{
    return QRectF(inset.x(), inset.y(), 0, font ? font->pointSizeF() : 14.0);
}

TextAttributes typingAttributes(const MarkdownEditorConfiguration& config,
                                const std::optional<Platform::TextParagraphStyle>& paragraphStyle,
                                const BaseParagraphStyle& baseStyle)
{
    const QFont base = config.bodyFont();
    QFont font = base;
    if (config.rawSourceMode) {
        QString family = MarkdownFont::monospacedSystemFont(12).family();
        if (family.isEmpty())
            family = QStringLiteral("SF Mono");
        if (MarkdownFont::isInstalled(family)) {
            QFont made(family);
            made.setPointSizeF(base.pointSizeF());
            font = MarkdownFont::applying(QFont::Normal, made);
        } else {
            font = MarkdownFont::monospacedSystemFont(base.pointSizeF());
        }
    }
    const auto baseParagraph
        = [&] { return baseStyle ? baseStyle(config, base.pointSizeF()) : Platform::TextParagraphStyle(); };
    TextAttributes attributes;
    attributes.set(TextAttribute::font, font);
    attributes.set(TextAttribute::foregroundColor, config.theme.bodyText);
    if (config.rawSourceMode || !paragraphStyle)
        attributes.set(TextAttribute::paragraphStyle, baseParagraph());
    else
        attributes.set(TextAttribute::paragraphStyle, *paragraphStyle);
    return attributes;
}

// Read outwards from the caret, so that the first unit that is not blank
// answers: the caret's line may be a whole note of megabytes. Every line
// terminator is blank, so the line with its terminator is blank when the
// units from the one before to the one after are.
bool caretLineIsBlank(const QString& text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    // The LF of a CRLF pair belongs to the line the pair ends.
    if (caret > 0 && caret < text.size() && text.at(caret) == u'\n' && text.at(caret - 1) == u'\r')
        --caret;
    for (qsizetype index = caret; index > 0 && !Platform::isLineTerminator(text.at(index - 1).unicode()); --index)
        if (!isBlankUnit(text.at(index - 1)))
            return false;
    for (qsizetype index = caret; index < text.size() && !Platform::isLineTerminator(text.at(index).unicode()); ++index)
        if (!isBlankUnit(text.at(index)))
            return false;
    return true;
}

TextAttributes inheritedTypingAttributes(const Platform::TextStorage* storage,
                                         const MarkdownEditorFragmentStore& fragments, qsizetype selectionLocation,
                                         const MarkdownEditorConfiguration& config, const BaseParagraphStyle& baseStyle)
{
    if (!storage || storage->length() == 0)
        return typingAttributes(config, std::nullopt, baseStyle);
    const QString& text = storage->string();
    const qsizetype caret = std::clamp<qsizetype>(selectionLocation, 0, text.size());
    // Only a blank line asks for its fragments, and only the caret's own
    // unit failing asks where the line starts: the line may be megabytes.
    if (caretLineIsBlank(text, caret)) {
        bool styled = false;
        for (const MarkdownEditorFragment& fragment : fragments.fragments(Platform::lineRange(text, caret))) {
            const auto font = fragment.attributes.get<QFont>(TextAttribute::font);
            if (!fragment.isHidden && font && font->pointSizeF() > 1) {
                styled = true;
                break;
            }
        }
        if (!styled)
            return typingAttributes(config, std::nullopt, baseStyle);
    }
    const auto shows = [](const TextAttributes& attributes) {
        const auto font = attributes.get<QFont>(TextAttribute::font);
        return font && font->pointSizeF() > 1 && !attributes.contains(TextAttribute::kelvoAttachment)
               && !attributes.flag(TextAttribute::kelvoHidden);
    };
    // At a line's end the break has the block's font and colour but no
    // role, which the pass then writes over the letter, laying the line out
    // a second time. The letter before, when it shows in the same font and
    // colour, is the block's text and carries the role the letter will get.
    // A marker before it (a link's parenthesis, in its own colour) is not:
    // its metrics would stand until the pass.
    std::array<qsizetype, 2> positions{caret, caret - 1};
    if (caret > 0 && caret < text.size() && Platform::isLineTerminator(text.at(caret).unicode())
        && !Platform::isLineTerminator(text.at(caret - 1).unicode())) {
        const TextAttributes& lineBreak = storage->attributedText().attributes(caret);
        const TextAttributes& before = storage->attributedText().attributes(caret - 1);
        if (shows(before) && before.get<QFont>(TextAttribute::font) == lineBreak.get<QFont>(TextAttribute::font)
            && before.get<QColor>(TextAttribute::foregroundColor)
                   == lineBreak.get<QColor>(TextAttribute::foregroundColor))
            positions = {caret - 1, caret};
    }
    for (qsizetype position : positions) {
        if (position >= text.size() || (position < caret && position < lineStart(text, caret)))
            continue;
        const TextAttributes& attributes = storage->attributedText().attributes(position);
        if (!shows(attributes))
            continue;
        const auto font = attributes.get<QFont>(TextAttribute::font);
        TextAttributes result = typingAttributes(
            config, attributes.get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle), baseStyle);
        result.set(TextAttribute::font, *font);
        if (auto color = attributes.get<QColor>(TextAttribute::foregroundColor))
            result.set(TextAttribute::foregroundColor, *color);
        // The role too: a letter typed into prose then carries what the pass
        // will give it, the pass rewrites nothing, and the paragraph is laid
        // out once per key instead of again after the pass.
        if (const Platform::AttributeValue* role = attributes.value(TextAttribute::kelvoRole))
            result.set(TextAttribute::kelvoRole, *role);
        return result;
    }
    return typingAttributes(config, std::nullopt, baseStyle);
}

} // namespace MarkdownEngine::MarkdownTextViewGeometry
