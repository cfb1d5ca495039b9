// The Markdown parse with everything read from it walked: blocks and spans,
// outline, statistics, tags, wiki links. Checks that every range lies inside
// the text and that a second parse gives the same structure.

#include "FuzzSupport.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <MarkdownEngine/Parser/MarkdownTagScanner.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <algorithm>

using namespace MarkdownEngine;

namespace {

// The walk compares a child only with the span that directly holds it, and by full range. A child
// lying over its parent's markers, outside the parent's content range, therefore passes.
void checkInline(const MarkdownInline& span, qsizetype length)
{
    span.forEach([&](const MarkdownInline& inner) {
        Fuzz::check(Fuzz::isInside(inner.range, length), "span range outside the text", Fuzz::describe(inner.range));
        Fuzz::check(Fuzz::isInside(inner.contentRange, length), "span content outside the text",
                    Fuzz::describe(inner.contentRange));
        for (const TextRange marker : inner.markerRanges)
            Fuzz::check(Fuzz::isInside(marker, length), "span marker outside the text", Fuzz::describe(marker));
        for (const MarkdownInline& child : inner.children)
            Fuzz::check(child.range.location >= inner.range.location && child.range.end() <= inner.range.end(),
                        "nested span outside its parent", Fuzz::describe(child.range));
    });
}

// Block starts may repeat but not go back: starts 0, 5, 5 pass, while 0, 5, 3 fail. Ends are not
// compared, so overlapping blocks pass the order check. The limit is the document's own text,
// which the entry point has already matched against the input.
void checkBlocks(const MarkdownDocument& document)
{
    const qsizetype length = document.text().size();
    qsizetype previousStart = 0;
    for (const MarkdownBlockPointer& block : document.blocks()) {
        Fuzz::check(Fuzz::isInside(block->range(), length), "block outside the text", Fuzz::describe(block->range()));
        Fuzz::check(block->range().location >= previousStart, "blocks out of text order");
        previousStart = block->range().location;
        Fuzz::check(Fuzz::isInside(block->contentRange(), length), "block content outside the text",
                    Fuzz::describe(block->contentRange()));
        for (const TextRange marker : block->markerRanges())
            Fuzz::check(Fuzz::isInside(marker, length), "block marker outside the text", Fuzz::describe(marker));
        for (const MarkdownInline& span : block->inlines())
            checkInline(span, length);
    }
}

// The block counts are compared first because the loop indexes both lists with one index; with
// unequal counts it could read past the end of the second.
bool sameStructure(const MarkdownDocument& first, const MarkdownDocument& second)
{
    if (first.blocks().size() != second.blocks().size())
        return false;
    for (qsizetype index = 0; index < first.blocks().size(); ++index) {
        const MarkdownBlock& a = *first.blocks()[index];
        const MarkdownBlock& b = *second.blocks()[index];
        if (!(a.kind() == b.kind()) || a.range() != b.range() || a.contentRange() != b.contentRange()
            || !(a.markerRanges() == b.markerRanges()) || !std::ranges::equal(a.inlines(), b.inlines())
            || a.quoteDepth() != b.quoteDepth() || a.listDepth() != b.listDepth())
            return false;
    }
    return first.footnoteDefinitions() == second.footnoteDefinitions()
           && first.linkDefinitions() == second.linkDefinitions();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reads below consume the input in order, so moving or adding one gives every saved corpus
    // input a different meaning. The text has to come last, as it takes all that is left.
    Fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint16_t probe = input.word();
    const uint16_t selectionStart = input.word();
    const uint16_t selectionLength = input.word();
    const QString text = input.remainingText();
    const qsizetype length = text.size();

    // Each option has its own bit, so the input reaches all eight combinations: flags 5 turns on
    // wiki links and front matter and leaves footnotes off.
    MarkdownParseOptions options;
    options.wikiLinks = flags & 1;
    options.footnotes = flags & 2;
    options.frontMatter = flags & 4;

    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    Fuzz::check(document.text() == text, "the document's text differs from the input");
    checkBlocks(document);
    // Text and options are the same both times, so a difference means the parse depends on
    // something besides its arguments, such as state left by an earlier call.
    Fuzz::check(sameStructure(document, MarkdownDocument::parse(text, options)), "a second parse differs");

    for (const MarkdownInline& span : document.inlines())
        Fuzz::check(Fuzz::isInside(span.range, length), "flattened span outside the text");
    // The modulus is length + 1 so that the position just after the last character is tried too.
    // With length 10, a probe of 25 gives 3 and a probe of 10 gives 10.
    const qsizetype location = length ? probe % (length + 1) : 0;
    // Finding no block or span at the location is accepted. A result is checked only for lying in
    // the text, not for covering the location.
    if (const MarkdownBlockPointer block = document.block(location))
        Fuzz::check(Fuzz::isInside(block->range(), length), "looked-up block outside the text");
    if (const auto token = document.token(location))
        Fuzz::check(Fuzz::isInside(token->range, length), "looked-up span outside the text");
    // The result is dropped; the call only has to finish without a crash.
    document.outline();
    for (const MarkdownDocument::WikiLink& link : document.wikiLinks())
        Fuzz::check(Fuzz::isInside(link.range, length), "wiki link outside the text", Fuzz::describe(link.range));
    document.footnoteReferences();

    // Only the start is brought into the text. With length 10, a start of 21 becomes 10 and a
    // selection length of 500 is kept, so the range ends at 510 and the statistics must cope with
    // that.
    const TextRange selection{length ? selectionStart % (length + 1) : 0, selectionLength};
    const MarkdownTextStatistics whole = document.statistics({0, length}, false);
    const MarkdownTextStatistics part = document.statistics(selection, true);
    // The length counts UTF-16 units, and a character outside the basic plane takes two of them,
    // so it is an upper bound for the character count and not an exact match.
    Fuzz::check(whole.words >= 0 && whole.characters <= length && whole.cjkCharacters <= whole.characters,
                "impossible statistics");
    Fuzz::check(part.characters <= whole.characters, "a selection counts more characters than the note");

    // The outline is built from the plain text, so the option bits have no effect here. Each range
    // is looked up in the same text its entry came from.
    for (const OutlineEntry& entry : MarkdownOutline::entries(text)) {
        Fuzz::check(!entry.title.isEmpty() && entry.level >= 1 && entry.level <= 6, "bad outline entry", entry.title);
        Fuzz::check(Fuzz::isInside(MarkdownOutline::range(entry, text), length), "outline range outside the text");
    }

    for (const MarkdownTag& tag : MarkdownTagScanner::tags(text, options)) {
        Fuzz::check(Fuzz::isInside(tag.range, length), "tag outside the text", Fuzz::describe(tag.range));
        Fuzz::check(!tag.name.isEmpty(), "empty tag name");
        tag.components();
        tag.parentName();
    }
    MarkdownTagScanner::names(text, options);
    // Exclusions are taken from the document parsed above, whereas the tag calls before this get
    // the text and the options; both must describe the same note.
    for (const TextRange excluded : MarkdownTagScanner::exclusionRanges(document))
        Fuzz::check(Fuzz::isInside(excluded, length), "tag exclusion outside the text", Fuzz::describe(excluded));

    MarkdownDocument::plainText(text);
    return 0;
}
