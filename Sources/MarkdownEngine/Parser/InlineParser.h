#pragma once

#include "MarkdownInline.h"
#include "MarkdownParseOptions.h"
#include "ParseMemory.h"
#include "RepeatedStrings.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace MarkdownEngine {

namespace InlineScanning {
struct Scan;
}

// Turns the text of one block into its inline spans, in three steps over one
// range: scanAtoms (constructs with their own opening and closing syntax,
// which claim their whole range), matchEmphasis (the "*" and "_" runs outside
// the claimed ranges) and merged (one ordered list covering the range, gaps
// filled with text spans). The content of every span with children is parsed
// again the same way (the nested parse).
//
// The block tokenizer calls parse() once per block that carries inlines
// (BlockTokenizer::attachInlines), with one Context made per document.
//
// Notes come from anywhere, so every step is bounded:
// - nesting: a nested parse deeper than maximumNestingDepth levels (image
//   descriptions parsed for their alt text included) gives its content as
//   one text span, and descriptions nest at most maximumDescriptionDepth
//   deep, so the stack stays shallow and the work per block is a bounded
//   number of passes over its text;
// - look-ahead: closing brackets and parentheses come from one sweep per
//   block, closing backtick runs from one index per scan, and every literal
//   search for a closer is remembered for the rest of its scan, so a failed
//   construct never makes the scan quadratic; a link's "(destination
//   title)" is read directly for as many units as the block holds, then
//   ends at the ")" the parenthesis sweep pairs; a link's "]" is looked for
//   past the code spans, autolinks and raw HTML begun in its text for as
//   many units as the block holds, then is the "]" the bracket sweep pairs;
// - emphasis: a closer's search for an opener stops where the last failed
//   search of its kind (may it open, its length modulo 3) stopped, and the
//   runs a pair encloses leave the list, so each run is passed over a
//   bounded number of times;
// - a link's text holding a link: each "[" of a top-level range is judged
//   once (does it open a link?) by a sweep that only moves forward, and a
//   link asks a binary search, so "[[[…](a)](a)" costs O(n log n);
// - bare addresses: met at a ":", "." or "@", they look back no further than
//   the end of the last atom and forward to white space; a failed one is
//   one word's walk, and a word holds one "@"-delimited local part per "@".
class InlineParser {
public:
    // Nested parses deeper than this give their content as one text span.
    static constexpr int maximumNestingDepth = 32;
    // An image description is parsed as a note of its own for its alt text;
    // descriptions nested deeper than this give their text as it stands
    // (line feeds as spaces).
    static constexpr int maximumDescriptionDepth = 4;

    // Made once per parse of a document and passed unchanged to every call.
    struct Context {
        // The whole note; every position indexes into it.
        QString text;
        // Label key (linkLabelKey) to destination.
        QHash<QString, QString> linkDefinitions;
        // Label key to title, for the definitions that have one.
        QHash<QString, QString> linkTitles;
        // Lower-cased footnote labels; the inline parser does not read them.
        QSet<QString> footnoteLabels;
        MarkdownParseOptions options;
        // The range parsed is a link's text, where bare addresses stay text
        // (the parse of a link's children knows it without this).
        bool insideLinkText = false;
        // The longest lower-cased link label in UTF-16 units, worked out on
        // first use: a context serves one parse on one thread.
        mutable qsizetype longestLinkLabel = -1;
        // The working lists of the parse's steps, reused from block to block.
        mutable ParseMemory::ScratchLists<qsizetype> scratch;
        // HTML spans' text and links' destinations, shared where repeated.
        mutable RepeatedStrings repeated;
    };

    // The ranges claimed by atoms during one scan, sorted by location.
    class ClaimedIndex {
    public:
        // Appends and keeps the list sorted (stable: equal locations keep
        // their order of claiming). A range that starts where the last one
        // ends (a run of escapes) joins it, as only the positions claimed
        // matter: here, as a line of escapes claims once every two units.
        void claim(TextRange range)
        {
            if (!m_ranges.isEmpty() && m_ranges.back().end() == range.location && m_ranges.back().length > 0)
                m_ranges.back().length += range.length;
            else
                add(range);
        }
        // Whether location <= position < end for some claimed range
        // (binary search).
        bool contains(qsizetype position) const;
        std::span<const TextRange> ranges() const { return {m_ranges.data(), size_t(m_ranges.size())}; }

    private:
        void add(TextRange range);

        // Most ranges claim a handful of atoms: kept in place, no allocation.
        ParseMemory::SmallVector<TextRange, 16> m_ranges;
    };

    // One run of "*" or "_".
    struct Delimiter {
        char16_t character = u'*';
        qsizetype location = 0;
        qsizetype count = 0;
        bool canOpen = false;
        bool canClose = false;

        friend bool operator==(const Delimiter&, const Delimiter&) = default;
    };

    // The spans of `range`, clipped to the text; none for an empty range.
    static MarkdownInlineList parse(TextRange range, const Context& context);

    // Maths that may open at `at` ("$", "$$", "\(" or "\["), before its
    // closer is looked for. A lone "$" before a blank or a digit opens
    // nothing; at the end of `text` the unit still to come is taken to be
    // neither.
    struct LatexOpener {
        qsizetype length = 0;
        QStringView closer;
        bool display = false;
    };
    static std::optional<LatexOpener> latexOpener(QStringView text, qsizetype at);

    // One edit of the note: [location, location + removed) of the text
    // before it became [location, location + inserted) after it.
    struct Edit {
        qsizetype location = 0;
        qsizetype removed = 0;
        qsizetype inserted = 0;
    };
    // The spans of the range before an edit: parse(range, context) over the
    // note before the edit, which held `removed` where the edit is.
    struct Previous {
        QStringView removed;
        TextRange range;
        MarkdownInlineList spans;
    };
    // parse(range, context) after `edit`, made from the spans before it
    // where the edit cannot have changed them (its characters and their
    // neighbours open, close and pair nothing, and no construct that reads
    // its content to decide is open at it): those are moved, and only the
    // spans holding the edit are made again. Otherwise the range is parsed
    // whole. `range` must be the previous range moved by the edit for the
    // spans to be taken over. `remade`, when given, is set to the range of
    // the top-level span made again when the spans were taken over (every
    // other span is a previous one, moved), and to none when parsed whole.
    static MarkdownInlineList reparse(TextRange range, const Context& context, Previous previous, Edit edit,
                                      std::optional<TextRange>* remade = nullptr);
    // The same spans as a tree without positions.
    static std::vector<MarkdownInlineNode> nodes(TextRange range, const Context& context);
    static std::vector<MarkdownInlineNode> toNodes(const MarkdownInlineList& spans, const Context& context);

    // Step 1: the atoms of a range in text order; each is also claimed.
    static MarkdownInlineList scanAtoms(TextRange range, const Context& context, ClaimedIndex& claimed);
    // Step 2: emphasis spans, in the order their closing runs occur.
    static MarkdownInlineList matchEmphasis(TextRange range, const Context& context, const ClaimedIndex& claimed);
    static QList<Delimiter> collectDelimiters(TextRange range, const Context& context, const ClaimedIndex& claimed);
    // (canOpen, canClose) of a run between the units `before` and `after`.
    static std::pair<bool, bool> flanking(char16_t character, char16_t before, char16_t after, qsizetype count,
                                          qsizetype index, const Context& context);
    // The same without the context, for writers that must place a run the
    // parser reads back (pasted HTML).
    static std::pair<bool, bool> flanking(char16_t character, char16_t before, char16_t after);
    // Step 3: atoms and emphasis as one list covering `range`.
    static MarkdownInlineList merged(const MarkdownInlineList& atoms, const MarkdownInlineList& emphasis,
                                     TextRange range);

    // Recognisers: the construct starting at `at`, scanning no further than
    // `end` (exclusive).
    static std::optional<MarkdownInline> escape(qsizetype at, qsizetype end, const Context& context);
    static std::optional<MarkdownInline> codeSpan(qsizetype at, qsizetype end, const Context& context);
    static std::optional<MarkdownInline> angleConstruct(qsizetype at, qsizetype end, const Context& context);
    static std::optional<MarkdownInline> latex(qsizetype at, qsizetype end, const Context& context);
    static std::optional<MarkdownInline> bracketConstruct(qsizetype at, qsizetype end, const Context& context);
    static std::optional<MarkdownInline> wikiLink(qsizetype at, qsizetype end, const Context& context);
    static std::optional<MarkdownInline> footnoteReference(qsizetype at, qsizetype end, const Context& context);

    // The matching ")" of the "(" at `from`: a line feed at any depth ends
    // the search; a backslash skips the unit after it.
    static std::optional<qsizetype> matchingParen(qsizetype from, qsizetype end, const Context& context);
    // The matching "]" of the "[" at `from`: a line feed ends the search
    // only while the depth is 1; a backslash skips the unit after it.
    static std::optional<qsizetype> matchingBracket(qsizetype from, qsizetype end, const Context& context);

    struct Destination {
        QString destination;
        std::optional<QString> title;
        friend bool operator==(const Destination&, const Destination&) = default;
    };
    // The destination and title written between a link's parentheses.
    static Destination splitDestination(QStringView text);

private:
    friend struct InlineScanning::Scan;
};

} // namespace MarkdownEngine
