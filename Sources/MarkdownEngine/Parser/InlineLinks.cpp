// The atoms that begin with a square bracket: inline and reference links,
// wiki links, footnote references and images.

#include "InlineParser.h"

#include "InlineScanning.h"
#include "MarkdownDocument.h"

#include <Platform/Core/Unicode.h>

namespace MarkdownEngine {

using namespace InlineScanning;

namespace InlineScanning {

qsizetype longestLinkLabel(const Context& context)
{
    if (context.longestLinkLabel < 0) {
        qsizetype longest = 0;
        for (auto it = context.linkDefinitions.cbegin(); it != context.linkDefinitions.cend(); ++it)
            longest = std::max(longest, it.key().size());
        context.longestLinkLabel = longest;
    }
    return context.longestLinkLabel;
}

std::optional<MarkdownInline> Scan::bracketConstruct(qsizetype at)
{
    const char16_t next = at + 1 < end ? text[at + 1] : 0;
    if (next == u'[' && context.options.wikiLinks)
        return wikiLink(at);
    if (next == u'^')
        return footnoteReference(at);

    const std::optional<qsizetype> closer = shared.bracketCloser(at, end);
    if (!closer)
        return std::nullopt;
    const qsizetype j = *closer;
    const TextRange content = TextRange::fromBounds(at + 1, j);

    MarkdownInline span;
    span.contentRange = content;
    span.markerRanges = {TextRange{at, 1}, TextRange{j, 1}};

    if (j + 1 < end && text[j + 1] == u'(') {
        const std::optional<qsizetype> paren = shared.parenCloser(j + 1, end);
        if (!paren)
            return std::nullopt;
        const qsizetype p = *paren;
        InlineParser::Destination destination
            = InlineParser::splitDestination(QStringView(context.text).sliced(j + 2, p - j - 2));
        span.kind = MarkdownInlineKinds::Link{std::move(destination.destination), std::move(destination.title)};
        span.range = TextRange{at, p + 1 - at};
        span.markerRanges.append(TextRange{j + 1, p - j});
        return span;
    }

    const QHash<QString, QString>& definitions = context.linkDefinitions;
    if (definitions.isEmpty())
        return std::nullopt;
    // Lower-casing never shrinks a code point below one unit, so a label
    // more than twice as long as every defined one cannot match; skipping
    // it keeps nested brackets from lower-casing the block over and over.
    const auto keyOf = [&](TextRange label) -> std::optional<QString> {
        if (label.length > 2 * longestLinkLabel(context))
            return std::nullopt;
        return Platform::Unicode::lowercased(QStringView(context.text).sliced(label.location, label.length));
    };

    TextRange keyRange = content;
    qsizetype constructEnd = j + 1;
    if (j + 1 < end && text[j + 1] == u'[') {
        if (const std::optional<qsizetype> second = shared.bracketCloser(j + 1, end)) {
            const qsizetype q = *second;
            if (q > j + 2)
                keyRange = TextRange::fromBounds(j + 2, q);
            span.markerRanges.append(TextRange{j + 1, q - j});
            constructEnd = q + 1;
        }
    }
    const std::optional<QString> key = keyOf(keyRange);
    if (!key)
        return std::nullopt;
    const auto definition = definitions.constFind(*key);
    if (definition == definitions.cend())
        return std::nullopt;
    span.kind = MarkdownInlineKinds::Link{definition.value(), std::nullopt};
    span.range = TextRange::fromBounds(at, constructEnd);
    return span;
}

std::optional<MarkdownInline> Scan::wikiLink(qsizetype at)
{
    if (at + 1 >= end)
        return std::nullopt;
    const std::optional<qsizetype> closer = shared.bracketCloser(at + 1, end);
    if (!closer)
        return std::nullopt;
    const qsizetype j = *closer;
    if (j + 1 >= end || text[j + 1] != u']')
        return std::nullopt;
    if (j <= at + 2 || find(lineFeed, u'\n', 0, at + 2) < j)
        return std::nullopt;
    const QStringView inner = QStringView(context.text).sliced(at + 2, j - at - 2);
    const qsizetype bar = inner.indexOf(u'|');
    const QStringView target = trimmedHorizontal(bar < 0 ? inner : inner.first(bar));
    if (target.isEmpty())
        return std::nullopt;
    const QStringView display = bar < 0 ? target : trimmedHorizontal(inner.sliced(bar + 1));

    MarkdownInline span;
    span.kind = MarkdownInlineKinds::WikiLink{target.toString(), display.toString()};
    span.range = TextRange{at, j + 2 - at};
    span.contentRange = TextRange::fromBounds(at + 2, j);
    span.markerRanges = {TextRange{at, 2}, TextRange{j, 2}};
    span.children = {textSpan(span.contentRange)};
    return span;
}

std::optional<MarkdownInline> Scan::footnoteReference(qsizetype at)
{
    const std::optional<qsizetype> closer = shared.bracketCloser(at, end);
    if (!closer || *closer <= at + 2)
        return std::nullopt;
    const qsizetype j = *closer;
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::FootnoteReference{textOf(context, TextRange::fromBounds(at + 2, j))};
    span.range = TextRange{at, j + 1 - at};
    span.contentRange = TextRange::fromBounds(at + 2, j);
    span.markerRanges = {TextRange{at, 2}, TextRange{j, 1}};
    return span;
}

std::optional<MarkdownInline> Scan::image(qsizetype at)
{
    std::optional<MarkdownInline> link = bracketConstruct(at + 1);
    if (!link)
        return std::nullopt;
    const auto* payload = link->kind.as<MarkdownInlineKinds::Link>();
    if (!payload)
        return std::nullopt;

    QString source = payload->destination.value_or(QString());
    const QString content = textOf(context, link->contentRange);
    // The description is parsed as a note of its own for its readable text;
    // that parse counts towards the nesting bound like any nested parse.
    static thread_local int descriptionDepth = 0;
    QString alt;
    if (NestingGuard::atLimit() || descriptionDepth >= InlineParser::maximumDescriptionDepth) {
        alt = content;
        alt.replace(u'\n', u' ');
    } else {
        NestingGuard guard;
        ++descriptionDepth;
        alt = MarkdownDocument::plainText(content);
        --descriptionDepth;
    }

    MarkdownInline span;
    const bool isEmbed = !source.isEmpty();
    span.kind = MarkdownInlineKinds::Image{std::move(source), std::move(alt), isEmbed};
    span.range = TextRange{at, link->range.length + 1};
    span.contentRange = link->contentRange;
    span.markerRanges.reserve(link->markerRanges.size() + 1);
    span.markerRanges.append(TextRange{at, 2});
    span.markerRanges.append(link->markerRanges);
    return span;
}

} // namespace InlineScanning

namespace {

std::optional<qsizetype> closerIn(const QString& text, qsizetype from, qsizetype end, char16_t open, char16_t close,
                                  bool lineFeedFailsAll)
{
    if (from < 0)
        return std::nullopt;
    qsizetype read = 0;
    return InlineScanning::directCloser(reinterpret_cast<const char16_t*>(text.utf16()), from,
                                        std::min(end, text.size()), open, close, lineFeedFailsAll, read);
}

} // namespace

std::optional<qsizetype> InlineParser::matchingParen(qsizetype from, qsizetype end, const Context& context)
{
    return closerIn(context.text, from, end, u'(', u')', true);
}

std::optional<qsizetype> InlineParser::matchingBracket(qsizetype from, qsizetype end, const Context& context)
{
    return closerIn(context.text, from, end, u'[', u']', false);
}

InlineParser::Destination InlineParser::splitDestination(QStringView text)
{
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    const auto trimQuotes = [&](QStringView piece, bool spacesToo) {
        qsizetype start = 0;
        qsizetype stop = piece.size();
        const auto trimmable = [&](QChar c) { return isQuote(c) || (spacesToo && c == u' '); };
        while (start < stop && trimmable(piece[start]))
            ++start;
        while (stop > start && trimmable(piece[stop - 1]))
            --stop;
        return piece.sliced(start, stop - start);
    };

    const QStringView trimmed = trimmedHorizontal(text);
    if (trimmed.isEmpty())
        return Destination{QString(), std::nullopt};

    if (trimmed.front() == u'<') {
        const qsizetype close = findFirstOf(trimmed.utf16(), 0, trimmed.size(), u'>');
        if (close < trimmed.size()) {
            Destination result{trimmed.sliced(1, close - 1).toString(), std::nullopt};
            const QStringView rest = trimmedHorizontal(trimmed.sliced(close + 1));
            if (!rest.isEmpty())
                result.title = trimQuotes(rest, false).toString();
            return result;
        }
    }

    // A double quote anywhere starts the title, else a single quote, else
    // a "(" when the text ends with ")": one walk finds the first of each.
    qsizetype doubleQuote = -1;
    qsizetype singleQuote = -1;
    qsizetype open = -1;
    const char16_t* units = trimmed.utf16();
    for (qsizetype i = findFirstOf(units, 0, trimmed.size(), u'"', u'\'', u'('); i < trimmed.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'"') {
            doubleQuote = i;
            break;
        }
        if (c == u'\'' && singleQuote < 0)
            singleQuote = i;
        else if (c == u'(' && open < 0)
            open = i;
    }
    if (const qsizetype split = doubleQuote >= 0 ? doubleQuote : singleQuote; split >= 0)
        return Destination{trimmedHorizontal(trimmed.first(split)).toString(),
                           trimQuotes(trimmed.sliced(split + 1), true).toString()};

    if (open >= 0 && trimmed.back() == u')') {
        return Destination{trimmedHorizontal(trimmed.first(open)).toString(),
                           trimmed.sliced(open + 1, trimmed.size() - open - 2).toString()};
    }
    return Destination{trimmed.toString(), std::nullopt};
}

} // namespace MarkdownEngine
