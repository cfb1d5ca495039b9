// Footnote definitions, link reference definitions and HTML blocks.

#include "BlockTokenizer.h"

#include "ParserText.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Unicode.h>

namespace MarkdownEngine {

using namespace ParserText;

std::optional<BlockTokenizer::FootnoteDefinitionLine> BlockTokenizer::footnoteDefinition(QStringView text)
{
    const QStringView trimmedText = trimmed(text);
    if (!startsWith(trimmedText, u"[^"))
        return std::nullopt;
    const qsizetype close = trimmedText.indexOf(u']');
    if (close < 0 || close + 1 >= trimmedText.size() || trimmedText[close + 1] != u':')
        return std::nullopt;
    const QStringView label = trimmedText.sliced(2, close - 2);
    if (label.isEmpty())
        return std::nullopt;
    qsizetype contentOffset = close + 2;
    if (contentOffset < trimmedText.size() && trimmedText[contentOffset] == u' ')
        ++contentOffset;
    return FootnoteDefinitionLine{label, contentOffset};
}

MarkdownBlockPointer BlockTokenizer::parseFootnoteDefinition()
{
    const SourceLine& first = line(m_cursor);
    const std::optional<FootnoteDefinitionLine> definition = footnoteDefinition(first.text);
    if (!definition)
        return nullptr;
    const qsizetype bracket = first.contentRange().location + leadingTrimCount(first.text);
    const TextRange marker{bracket, definition->label.size() + 4};
    const qsizetype textStart = std::min(bracket + definition->contentOffset, first.contentRange().end());

    QString definitionText = m_view.sliced(textStart, first.contentRange().end() - textStart).toString();
    qsizetype last = m_cursor;
    for (qsizetype index = m_cursor + 1; index < lineCount(); ++index) {
        const SourceLine& continuation = line(index);
        if (continuation.isBlank() || continuation.indent < 2)
            break;
        definitionText += u'\n';
        definitionText += continuation.trimmed();
        last = index;
    }
    m_footnoteDefinitions.insert(Platform::Unicode::lowercased(definition->label), definitionText);

    const SourceLine& lastLine = line(last);
    m_cursor = last + 1;
    return makeBlock(MarkdownBlockKinds::FootnoteDefinition{definition->label.toString()},
                     TextRange::fromBounds(first.start, lastLine.end()),
                     TextRange::fromBounds(textStart, std::max(textStart, lastLine.contentRange().end())),
                     TextRangeList{marker}, QList<MarkdownBlockPointer>{}, first.quoteDepth);
}

std::optional<BlockTokenizer::LinkDefinition> BlockTokenizer::linkDefinition(QStringView trimmedText)
{
    if (!startsWith(trimmedText, u"[") || startsWith(trimmedText, u"[^"))
        return std::nullopt;
    const qsizetype close = trimmedText.indexOf(u']');
    if (close < 0 || close + 1 >= trimmedText.size() || trimmedText[close + 1] != u':')
        return std::nullopt;
    QString label = Platform::Unicode::lowercased(trimmedText.sliced(1, close - 1));
    QStringView destination = trimmed(trimmedText.sliced(close + 2));
    // A title in quotes is dropped.
    const qsizetype quote = destination.indexOf(u'"');
    if (quote >= 0)
        destination = trimmed(destination.first(quote));
    return LinkDefinition{std::move(label), destination.toString()};
}

bool BlockTokenizer::parseLinkDefinition()
{
    std::optional<LinkDefinition> definition = linkDefinition(line(m_cursor).trimmed());
    if (!definition)
        return false;
    m_linkDefinitions.insert(std::move(definition->label), std::move(definition->destination));
    ++m_cursor;
    return true;
}

MarkdownBlockPointer BlockTokenizer::parseHTMLBlock()
{
    static constexpr QStringView openers[][2] = {
        {u"<div", u"</div"},         {u"<table", u"</table"},     {u"<script", u"</script"},   {u"<style", u"</style"},
        {u"<section", u"</section"}, {u"<article", u"</article"}, {u"<details", u"</details"},
    };
    const SourceLine& opening = line(m_cursor);
    const QStringView trimmedText = opening.trimmed();
    QStringView closingTag;
    for (const auto& opener : openers) {
        if (Platform::Ascii::startsWithIgnoringCase(trimmedText, opener[0])) {
            closingTag = opener[1];
            break;
        }
    }
    if (closingTag.isEmpty())
        return nullptr;

    qsizetype last = lineCount() - 1;
    for (qsizetype index = m_cursor; index < lineCount(); ++index) {
        if (Platform::Ascii::containsIgnoringCase(line(index).text, closingTag)) {
            last = index;
            break;
        }
    }
    m_cursor = last + 1;
    return makeBlock(MarkdownBlockKinds::HtmlBlock{}, TextRange::fromBounds(opening.start, line(last).end()),
                     opening.contentRange(), TextRangeList{}, QList<MarkdownBlockPointer>{}, opening.quoteDepth);
}

} // namespace MarkdownEngine
