/*
 * Builds a note's document from its text and answers questions about the result. Parsing finds the
 * blocks first, then attaches spans to them, and moves the outcome into the document's fields.
 * Queries about spans start from one flattened list sorted by location, which the token, wiki link
 * and footnote lookups then filter. Outline titles go through the plain-text conversion, which
 * parses each title as a small document of its own.
 */
#include "MarkdownDocument.h"

#include "BlockTokenizer.h"
#include "InlineScanning.h"
#include "ParseMemory.h"
#include "ParserText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace MarkdownEngine {

MarkdownDocument MarkdownDocument::parse(const QString& text, const MarkdownParseOptions& options)
{
    const ParseMemory::ParseScope parsing;
    BlockTokenizer tokenizer(text, options);
    QList<MarkdownBlockPointer> blocks = tokenizer.parseBlocksWithQuoteMarkers();
    tokenizer.releaseLines();
    tokenizer.attachInlines(blocks);

    MarkdownDocument document;
    document.m_text = Platform::EditedText(text);
    document.m_blocks = std::move(blocks);
    document.m_footnoteDefinitions = tokenizer.footnoteDefinitions();
    document.m_linkDefinitions = tokenizer.linkDefinitions();
    document.m_linkTitles = tokenizer.linkTitles();
    document.m_options = options;
    return document;
}

MarkdownDocument::~MarkdownDocument()
{
    // The blocks and their spans lie in text order, hundreds to a slab.
    const BlockSlabs::ReleaseRun run;
    // Emptied here because members are destroyed only after this body, when the run above has
    // already ended. A block that someone else still points to lives on.
    m_blocks = QList<MarkdownBlockPointer>();
}

QString MarkdownDocument::linkDefinitionKey(QStringView label)
{
    return InlineScanning::linkLabelKey(label);
}

void MarkdownDocument::forEachBlock(const std::function<void(const MarkdownBlock&)>& visit) const
{
    for (const MarkdownBlockPointer& block : m_blocks)
        block->forEach(visit);
}

QList<MarkdownInline> MarkdownDocument::inlines() const
{
    QList<MarkdownInline> result;
    forEachBlock([&result](const MarkdownBlock& block) {
        for (const MarkdownInline& span : block.inlines())
            span.forEach([&result](const MarkdownInline& inner) { result.append(inner); });
    });
    // Blocks and their spans mostly come in text order already.
    const auto byLocation
        = [](const MarkdownInline& a, const MarkdownInline& b) { return a.range.location < b.range.location; };
    // The check spares the sort when the order already holds. Stability matters: a span that
    // starts where its parent starts must stay behind it, since plainText takes the outer span and
    // skips what is nested in it.
    if (!std::is_sorted(result.begin(), result.end(), byLocation))
        std::stable_sort(result.begin(), result.end(), byLocation);
    return result;
}

MarkdownBlockPointer MarkdownDocument::block(qsizetype location) const
{
    // Blocks are top-level and the parser makes no children, but a block
    // with children is searched in forEachBlock order all the same.
    std::function<MarkdownBlockPointer(const MarkdownBlockPointer&)> search
        = [&](const MarkdownBlockPointer& candidate) -> MarkdownBlockPointer {
        const Platform::TextRange range = candidate->range();
        // The end is exclusive: a block at 10 of length 4 holds 10 to 13, an empty one at 10 holds
        // 10 alone. A parent that holds the location is returned before its children are looked
        // at.
        if (range.location <= location && location < range.location + std::max<qsizetype>(range.length, 1))
            return candidate;
        for (const MarkdownBlockPointer& child : candidate->children())
            if (MarkdownBlockPointer found = search(child))
                return found;
        return nullptr;
    };
    for (const MarkdownBlockPointer& candidate : m_blocks)
        if (MarkdownBlockPointer found = search(candidate))
            return found;
    return nullptr;
}

std::optional<MarkdownInline> MarkdownDocument::token(qsizetype location) const
{
    std::optional<MarkdownInline> best;
    for (const MarkdownInline& span : inlines()) {
        if (!span.range.contains(location))
            continue;
        // Strictly shorter, so with emphasis of length 5 around text of length 1, a location on
        // the text gives the text, while a tie keeps the earlier span.
        if (!best || span.range.length < best->range.length)
            best = span;
    }
    return best;
}

QList<MarkdownOutlineItem> MarkdownDocument::outline() const
{
    QList<MarkdownOutlineItem> items;
    forEachBlock([&](const MarkdownBlock& block) {
        const std::optional<int> level = block.headingLevel();
        if (!level)
            return;
        const Platform::TextRange content = block.contentRange();
        // Trimmed before the test below, so a heading of spaces alone gets the fixed title. Any
        // other title costs a small parse in plainText.
        const QStringView title = QStringView(text()).sliced(content.location, content.length).trimmed();
        items.append(MarkdownOutlineItem{block.id(), *level,
                                         title.isEmpty() ? QStringLiteral("Untitled") : plainText(title.toString())});
    });
    return items;
}

QList<MarkdownDocument::WikiLink> MarkdownDocument::wikiLinks() const
{
    QList<WikiLink> links;
    for (const MarkdownInline& span : inlines())
        if (const auto* link = span.kind.as<MarkdownInlineKinds::WikiLink>())
            links.append(WikiLink{link->target, link->display, span.contentRange});
    return links;
}

MarkdownTextStatistics MarkdownDocument::statistics(Platform::TextRange range, bool isSelection) const
{
    return MarkdownTextStatistics::measure(text(), range, isSelection);
}

QList<QString> MarkdownDocument::footnoteReferences() const
{
    // One label per reference in text order, repeats included, as the span holds it; the keys of
    // footnoteDefinitions() are lower-cased.
    QList<QString> labels;
    for (const MarkdownInline& span : inlines())
        if (const auto* reference = span.kind.as<MarkdownInlineKinds::FootnoteReference>())
            labels.append(reference->label);
    return labels;
}

QString MarkdownDocument::plainText(const QString& text)
{
    const MarkdownDocument document = parse(text);
    const QList<MarkdownInline> spans = document.inlines();
    // The backslash of every escape, also of those nested in a link or an
    // emphasis whose content is taken whole ("[a\]](u)" reads "a]").
    QList<qsizetype> backslashes;
    // An escape whose content starts where the span starts has no backslash to drop. The sorted
    // spans make this list ascending, which the forward-only cursor below relies on.
    for (const MarkdownInline& span : spans)
        if (span.kind.is<MarkdownInlineKinds::Escape>() && span.contentRange.location > span.range.location)
            backslashes.append(span.range.location);
    auto backslash = backslashes.cbegin();
    const auto appendReadable = [&](QString& result, Platform::TextRange range) {
        qsizetype from = range.location;
        while (backslash != backslashes.cend() && *backslash < range.end()) {
            // A backslash before from lies outside the piece being copied and is only stepped
            // over. In "[a\]](u)" the content covers 1 to 3 and the backslash sits at 2: "a" is
            // added, from becomes 3, and the last append adds "]".
            if (*backslash >= from) {
                result += QStringView(text).sliced(from, *backslash - from);
                from = *backslash + 1;
            }
            ++backslash;
        }
        result += QStringView(text).sliced(from, range.end() - from);
    };
    QString result;
    qsizetype mark = 0;
    for (const MarkdownInline& span : spans) {
        namespace Kinds = MarkdownInlineKinds;
        const MarkdownInlineKind& kind = span.kind;
        // An escape reads as its character: "C\#" is the title "C#", and
        // pasted alt texts keep what was escaped in them.
        const bool readable = kind.is<Kinds::Code>() || kind.is<Kinds::Emphasis>() || kind.is<Kinds::Link>()
                              || kind.is<Kinds::WikiLink>() || kind.is<Kinds::Text>() || kind.is<Kinds::Strikethrough>()
                              || kind.is<Kinds::Highlight>() || kind.is<Kinds::Escape>();
        // An image inside a description reads as its own description.
        const auto* image = kind.as<Kinds::Image>();
        // A span starting before mark lies inside one already taken. Spans of other kinds are
        // passed over without moving mark, so readable spans nested in them are still taken.
        if ((!readable && !image) || span.range.location < mark)
            continue;
        if (image)
            result += image->alt;
        else
            appendReadable(result, span.contentRange);
        mark = span.range.end();
    }
    // With nothing readable the input stands in, and its line feeds become spaces below too.
    if (result.isEmpty())
        result = text;
    result.replace(u'\n', u' ');
    return result;
}

} // namespace MarkdownEngine
