#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include "ParsedSelection.h"

#include <MarkdownEngine/MarkdownTextColor.h>

#include <algorithm>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// Every coloured span begins with "<span"; a note without one needs no
// regular expression run over it.
std::vector<MarkdownTextColors::ColorSpan> spansIn(QStringView text)
{
    // Qt's case-insensitive search folds every character; only "<" needs a look.
    bool found = false;
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && !found; at = text.indexOf(u'<', at + 1))
        found = text.sliced(at).startsWith(u"<span", Qt::CaseInsensitive);
    if (!found)
        return {};
    return MarkdownTextColors::findSpans(text);
}

bool holds(const MarkdownTextColors::ColorSpan& span, TextRange selection)
{
    return span.textRange.location <= selection.location && span.textRange.end() >= selection.end();
}

// The code the selection stands in or touches, where no markup may go: a
// span written there would show as code text.
struct CodeAround {
    bool isInFence = false;
    // Code spans, backticks included, by where they start.
    QList<TextRange> spans;

    // Whether the span's tags are code text rather than markup.
    bool isInCode(const MarkdownTextColors::ColorSpan& span, qsizetype shift = 0) const
    {
        const TextRange opening = TextRange::fromBounds(span.range.location, span.textRange.location).shifted(shift);
        const TextRange closing = TextRange::fromBounds(span.textRange.end(), span.range.end()).shifted(shift);
        return std::any_of(spans.begin(), spans.end(),
                           [&](const TextRange& code) { return code.intersects(opening) || code.intersects(closing); });
    }
    // The selection grown over every code span it overlaps or stands inside,
    // so that a style goes around the whole span.
    TextRange covering(TextRange selection) const
    {
        for (const TextRange& span : spans)
            if (span.intersects(selection) || (span.location < selection.location && selection.location < span.end()))
                selection = selection.united(span);
        return selection;
    }
};

CodeAround codeAround(const QString& text, TextRange selection)
{
    // Without a backtick or a tilde there is no code at all.
    if (!text.contains(u'`') && !text.contains(u'~'))
        return {};
    const EditingText::ParsedSelection parsed = EditingText::parsedAround(text, selection);
    CodeAround code;
    for (const MarkdownBlockPointer& block : parsed.blocks)
        block->forEach([&](const MarkdownBlock& visited) {
            const TextRange range = visited.range();
            if (visited.kind().isFence() && (range.contains(selection.location) || range.intersects(selection)))
                code.isInFence = true;
        });
    for (const MarkdownInline& span : parsed.spans)
        if (span.kind.is<MarkdownInlineKinds::Code>())
            code.spans.append(span.range);
    return code;
}

} // namespace

Edit textColor(const QString& text, TextRange selection, const std::optional<QString>& color,
               const QString& placeholder)
{
    selection = EditingText::clamped(selection, text.size());
    const CodeAround code = codeAround(text, selection);
    // A fenced block holds no colour: the note stays as it is.
    if (code.isInFence)
        return Edit{text, selection};
    if (color)
        selection = code.covering(selection);
    for (const MarkdownTextColors::ColorSpan& span : spansIn(text)) {
        if (!holds(span, selection) || code.isInCode(span))
            continue;
        const QStringView inner = QStringView(text).sliced(span.textRange.location, span.textRange.length);
        const qsizetype oldOpening = span.textRange.location - span.range.location;
        if (!color) {
            return Edit{EditingText::replacing(text, span.range, inner),
                        TextRange{selection.location - oldOpening, selection.length}};
        }
        const QString opening = MarkdownTextColors::openTag(*color);
        const QString recoloured = QString(opening).append(inner).append(MarkdownTextColors::closeTag());
        return Edit{EditingText::replacing(text, span.range, recoloured),
                    TextRange{selection.location + opening.size() - oldOpening, selection.length}};
    }

    const QStringView selected = QStringView(text).sliced(selection.location, selection.length);
    QString plain = selected.toString();
    const std::vector<MarkdownTextColors::ColorSpan> inside = spansIn(selected);
    for (auto span = inside.rbegin(); span != inside.rend(); ++span)
        if (!code.isInCode(*span, selection.location))
            plain.replace(span->range.location, span->range.length,
                          selected.sliced(span->textRange.location, span->textRange.length).toString());
    if (!color)
        return Edit{EditingText::replacing(text, selection, plain), TextRange{selection.location, plain.size()}};

    QString content = plain;
    if (content.isEmpty())
        content = placeholder.isEmpty() ? u"text"_qs : placeholder;
    const QString opening = MarkdownTextColors::openTag(*color);
    return Edit{EditingText::replacing(text, selection, opening + content + MarkdownTextColors::closeTag()),
                TextRange{selection.location + opening.size(), content.size()}};
}

std::optional<QString> textColorValue(const QString& text, TextRange selection)
{
    std::optional<QString> value;
    for (const MarkdownTextColors::ColorSpan& span : spansIn(text))
        if (holds(span, selection))
            value = text.sliced(span.valueRange.location, span.valueRange.length);
    return value;
}

} // namespace MarkdownEngine::MarkdownEditingCommands
