#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <MarkdownEngine/MarkdownTextColor.h>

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

} // namespace

Edit textColor(const QString& text, TextRange selection, const std::optional<QString>& color,
               const QString& placeholder)
{
    selection = EditingText::clamped(selection, text.size());
    for (const MarkdownTextColors::ColorSpan& span : spansIn(text)) {
        if (!holds(span, selection))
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
