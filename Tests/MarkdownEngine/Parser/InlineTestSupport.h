/*
 * Turns parsed inline spans into compact strings, so that a parser test can compare a whole tree
 * of spans with one literal. The path is text to context, context to parser, and the resulting
 * list through a recursive printer that asks for a name for each span's kind. No state is kept
 * between calls, so the helpers can be used in any order.
 */
#pragma once

// Inline spans as compact text: "kind[location+length]{children}", e.g.
//   "link(b)[0+6]{text[1+1]} text[6+2]".
// Kinds carry their payload in parentheses; markers and content ranges are
// shown only by describeWithMarkers.

#include "ParserTestSupport.h"

#include <MarkdownEngine/Parser/InlineParser.h>

namespace InlineTest {

using namespace MarkdownEngine;

inline QString kindName(const MarkdownInlineKind& kind)
{
    namespace K = MarkdownInlineKinds;
    if (const auto* escape = kind.as<K::Escape>())
        return QStringLiteral("escape(%1)").arg(escape->character);
    // Code without a payload prints as "code", while a payload that is present but empty prints as
    // "code()".
    if (const auto* code = kind.as<K::Code>())
        return code->code ? QStringLiteral("code(%1)").arg(*code->code) : QStringLiteral("code");
    if (const auto* emphasis = kind.as<K::Emphasis>()) {
        // There is no default case: a value other than these three leaves the switch, matches no
        // later kind and ends as "other".
        switch (emphasis->emphasis) {
        case MarkdownEmphasis::italic:
            return QStringLiteral("italic");
        case MarkdownEmphasis::bold:
            return QStringLiteral("bold");
        case MarkdownEmphasis::boldItalic:
            return QStringLiteral("boldItalic");
        }
    }
    if (const auto* link = kind.as<K::Link>()) {
        // A missing destination prints as "-", so "link(-)" marks a link whose target was not
        // resolved to a string; a destination that is itself "-" reads the same.
        QString text = QStringLiteral("link(") + link->destination.value_or(QStringLiteral("-"));
        // The test is for presence, not content: destination "/p" with title "t" gives
        // "link(/p|t)", and an empty title still leaves the bar, "link(/p|)".
        if (link->title)
            text += QLatin1Char('|') + *link->title;
        return text + QLatin1Char(')');
    }
    // Both strings go into one arg call, which fills the places in a single pass, so "%2" inside a
    // target stays as it is.
    if (const auto* wiki = kind.as<K::WikiLink>())
        return QStringLiteral("wiki(%1|%2)").arg(wiki->target, wiki->display);
    if (const auto* image = kind.as<K::Image>())
        return QStringLiteral("image(%1|%2%3)")
            .arg(image->source, image->alt, image->isEmbed ? QStringLiteral("|embed") : QString());
    if (const auto* latex = kind.as<K::Latex>())
        return QStringLiteral("latex(%1%2)").arg(latex->source, latex->isBlock ? QStringLiteral("|block") : QString());
    if (const auto* footnote = kind.as<K::FootnoteReference>())
        return QStringLiteral("fn(%1)").arg(footnote->label);
    if (const auto* html = kind.as<K::Html>())
        return QStringLiteral("html(%1)").arg(html->html);
    if (kind.is<K::Strikethrough>())
        return QStringLiteral("strike");
    if (kind.is<K::Highlight>())
        return QStringLiteral("highlight");
    if (kind.is<K::Text>())
        return QStringLiteral("text");
    return QStringLiteral("other");
}

inline QString describe(const MarkdownInlineList& spans, bool markers = false)
{
    QStringList parts;
    for (const MarkdownInline& span : spans) {
        QString part = kindName(span.kind) + QLatin1Char('[') + ParserTest::range(span.range) + QLatin1Char(']');
        // Text spans keep the short form even when markers are asked for.
        if (markers && !span.kind.is<MarkdownInlineKinds::Text>())
            part += QStringLiteral(" c") + ParserTest::range(span.contentRange) + QStringLiteral(" m")
                    + ParserTest::ranges(span.markerRanges);
        // The flag is passed down, so nested spans show their markers too; a span without children
        // gets no braces.
        if (!span.children.isEmpty())
            part += QLatin1Char('{') + describe(span.children, markers) + QLatin1Char('}');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

inline InlineParser::Context context(const QString& text, const MarkdownParseOptions& options = {},
                                     QHash<QString, QString> definitions = {})
{
    InlineParser::Context result;
    result.text = text;
    result.linkDefinitions = std::move(definitions);
    result.options = options;
    return result;
}

// The spans of the whole text as one block.
inline MarkdownInlineList parseWhole(const QString& text, const MarkdownParseOptions& options = {},
                                     QHash<QString, QString> definitions = {})
{
    const InlineParser::Context parseContext = context(text, options, std::move(definitions));
    // The range starts at 0 and covers the full length in UTF-16 units, so printed locations count
    // from the start of the text.
    return InlineParser::parse(Platform::TextRange{0, text.size()}, parseContext);
}

inline std::string spans(const QString& text, const MarkdownParseOptions& options = {},
                         QHash<QString, QString> definitions = {}, bool markers = false)
{
    return describe(parseWhole(text, options, std::move(definitions)), markers).toStdString();
}

} // namespace InlineTest
