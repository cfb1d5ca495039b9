/*
 * Turns parse results into short strings, so that a test can compare a whole document with a list
 * of expected lines. The describe overload for a document calls the one for a block, which joins
 * the text from kindName, range and ranges with the quote and list depths. parseAndDescribe and
 * kinds start from source text and parse it first. The strings hold no reference to the document,
 * so they stay valid after it is gone.
 */
#pragma once

// Compact text forms of parser results, so that expected values read as
// one table row each. A range is "location+length"; a block reads
//   kind q<quoteDepth> l<listDepth> r<range> c<contentRange> m[<markers>]
// e.g. "heading(2) q0 l0 r0+9 c3+5 m[0+3]".

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>
#include <vector>

namespace ParserTest {

using namespace MarkdownEngine;

inline QString range(Platform::TextRange r)
{
    return QStringLiteral("%1+%2").arg(r.location).arg(r.length);
}

template <typename Ranges> QString ranges(const Ranges& list)
{
    // An empty list reads "[]", and two ranges read like "[0+9 10+9]".
    QStringList parts;
    for (const Platform::TextRange& r : list)
        parts << range(r);
    return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

inline QString kindName(const MarkdownBlockKind& kind)
{
    using namespace MarkdownBlockKinds;
    // The kinds are tried one after another and the first match returns.
    if (const auto* heading = kind.as<Heading>())
        return heading->setext ? QStringLiteral("heading(%1,setext)").arg(heading->level)
                               : QStringLiteral("heading(%1)").arg(heading->level);
    if (const auto* rule = kind.as<ThematicBreak>())
        return QStringLiteral("break(%1)").arg(rule->character);
    if (const auto* item = kind.as<ListItem>()) {
        if (const auto* bullet = std::get_if<MarkdownListKinds::Bullet>(&item->marker.kind))
            return QStringLiteral("item(%1)").arg(bullet->bullet);
        // Reached only when the marker is not a bullet. std::get throws if the variant does not
        // hold Ordered, so a third marker type would need its own branch.
        const auto& ordered = std::get<MarkdownListKinds::Ordered>(item->marker.kind);
        return QStringLiteral("item(%1%2)").arg(ordered.number).arg(ordered.delimiter);
    }
    // A fence without a language shows "-", as in "fence(-,open)". Both values go into one arg
    // call, so a "%2" inside the language text is not taken for a placeholder.
    if (const auto* fence = kind.as<Fence>())
        return QStringLiteral("fence(%1,%2)")
            .arg(fence->language.value_or(QStringLiteral("-")),
                 fence->closed ? QStringLiteral("closed") : QStringLiteral("open"));
    // Columns come first, then rows. The header counts as a row but the delimiter line does not,
    // so a two-column table with only those two lines reads "table(2x1)".
    if (const auto* table = kind.as<Table>())
        return QStringLiteral("table(%1x%2)").arg(table->table.columnCount()).arg(table->table.rows.size());
    if (const auto* directive = kind.as<Directive>())
        return directive->hasBody ? QStringLiteral("directive(%1,body)").arg(directive->name)
                                  : QStringLiteral("directive(%1)").arg(directive->name);
    if (const auto* footnote = kind.as<FootnoteDefinition>())
        return QStringLiteral("footnote(%1)").arg(footnote->label);
    if (kind.is<FrontMatter>())
        return QStringLiteral("frontMatter");
    if (kind.is<Paragraph>())
        return QStringLiteral("paragraph");
    if (kind.is<LatexBlock>())
        return QStringLiteral("latex");
    // The fall-through result: a kind without a branch above also reads as "blockquote", so a new
    // kind needs its branch before this line.
    return QStringLiteral("blockquote");
}

inline std::string describe(const MarkdownBlock& block)
{
    return QStringLiteral("%1 q%2 l%3 r%4 c%5 m%6")
        .arg(kindName(block.kind()))
        .arg(block.quoteDepth())
        .arg(block.listDepth())
        .arg(range(block.range()), range(block.contentRange()), ranges(block.markerRanges()))
        .toStdString();
}

inline std::vector<std::string> describe(const MarkdownDocument& document)
{
    std::vector<std::string> result;
    for (const MarkdownBlockPointer& block : document.blocks())
        result.push_back(describe(*block));
    return result;
}

inline std::vector<std::string> parseAndDescribe(const QString& text,
                                                 const MarkdownParseOptions& options = MarkdownParseOptions())
{
    return describe(MarkdownDocument::parse(text, options));
}

// Kinds only, for recogniser-order rows.
inline std::vector<std::string> kinds(const QString& text, const MarkdownParseOptions& options = MarkdownParseOptions())
{
    std::vector<std::string> result;
    // Held in a local so that the document outlives the loop over its blocks.
    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    for (const MarkdownBlockPointer& block : document.blocks())
        result.push_back(kindName(block->kind()).toStdString());
    return result;
}

} // namespace ParserTest
