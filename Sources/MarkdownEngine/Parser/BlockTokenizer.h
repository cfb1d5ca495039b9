#pragma once

#include "BlockSlabs.h"
#include "DirectiveArguments.h"
#include "InlineParser.h"
#include "MarkdownBlock.h"
#include "MarkdownParseOptions.h"
#include "MarkdownTable.h"
#include "RepeatedStrings.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace MarkdownEngine {

// The block pass of MarkdownDocument::parse, private to one parse: splits the
// text into lines, recognises blocks line by line in a fixed order, merges
// the ">" markers into the blocks and hands each block to the inline parser.
// The structure is flat: every block is top-level; quotation is a depth and
// marker ranges, list nesting a depth.
class BlockTokenizer {
public:
    // One line of the text, described after its ">" markers are removed.
    // A note of short lines holds more of these than of anything else, so
    // a line takes 48 bytes: its ranges are worked out from its start and
    // its text, and counts and offsets within one line are 32-bit (a line of
    // 2^31 units would be a note of 4 GB, whose spans alone would not fit in
    // memory).
    struct SourceLine {
        // The text of contentRange() (a view into the parsed text).
        QStringView text;
        // Where the line starts.
        qsizetype start = 0;
        // The units of the leading ">" markers, before `text`.
        qint32 quoteWidth = 0;
        // The units after `text`: the carriage returns and the line feed.
        qint32 tailWidth = 0;
        qint32 quoteDepth = 0;
        // Width of the whitespace at the start of `text`: tab 4, space 1
        // (held at the 32-bit maximum past it).
        qint32 indent = 0;
        // Where `trimmed()` lies in `text`.
        qint32 trimmedStart = 0;
        qint32 trimmedLength = 0;

        // The line with its line feed (none on the last line).
        TextRange fullRange() const { return TextRange{start, quoteWidth + text.size() + tailWidth}; }
        // Without the line feed, the carriage returns before it and the
        // leading ">" markers.
        TextRange contentRange() const { return TextRange{start + quoteWidth, text.size()}; }
        qsizetype end() const { return start + quoteWidth + text.size() + tailWidth; }
        // `text` without tabs and space separators at either end.
        QStringView trimmed() const { return text.sliced(trimmedStart, trimmedLength); }
        // `text` is only tabs and space separators.
        bool isBlank() const { return trimmedLength == 0; }
    };
    static_assert(sizeof(SourceLine) <= 48);

    struct SourceLines {
        ParseMemory::Vector<SourceLine> lines;
        // Every line's ">" markers, the ">" and one following space, in order.
        ParseMemory::Vector<TextRange> quoteMarkers;

        // A line's markers lie in its own range, and markers are in text
        // order: a binary search finds the first.
        std::span<const TextRange> quoteMarkersOf(const SourceLine& line) const
        {
            if (line.quoteDepth == 0)
                return {};
            const auto first = std::lower_bound(quoteMarkers.begin(), quoteMarkers.end(), line.start,
                                                [](TextRange marker, qsizetype at) { return marker.location < at; });
            return std::span<const TextRange>(&*first, size_t(line.quoteDepth));
        }
    };

    struct FenceMarker {
        bool tilde = false;
        qsizetype length = 0;
        QStringView info;
    };

    struct LinkDefinition {
        // Its key (linkLabelKey): case-folded, white space runs one space.
        QString label;
        // Backslash escapes resolved; without angle brackets.
        QString destination;
        std::optional<QString> title;
        friend bool operator==(const LinkDefinition&, const LinkDefinition&) = default;
    };

    struct DirectiveOpener {
        // Lower-cased.
        QString name;
        DirectiveSyntax::Form form = DirectiveSyntax::Form::leaf;
        DirectiveArguments arguments;
        // The run of colons.
        TextRange markerRange;
        // The rest of the trimmed line after the colons.
        TextRange contentRange;
    };

    struct FootnoteDefinitionLine {
        QStringView label;
        // Where the definition's own text begins, counted from the "[".
        qsizetype contentOffset = 0;
    };

    // Lines end at line feeds only: a lone CR stays in its line's content.
    // The empty text is one empty, blank line; a final line feed adds an
    // empty last line.
    static SourceLines split(QStringView text);
    // The lines from `from` (a line start) up to the first line starting at
    // or after `to`, or to the end when `to` is the text's length.
    static SourceLines split(QStringView text, qsizetype from, qsizetype to);

    // Line scanners, shared by the recognisers, paragraph interruption and
    // the editing commands.
    static std::optional<FenceMarker> fenceMarker(QStringView trimmedText);
    // The closer a maths block's opening line waits for ("$$" alone, or a
    // line starting "\\["); the block ends at the first later line ending
    // with it.
    static std::optional<QStringView> latexBlockCloser(QStringView trimmedText);
    static std::optional<int> setextLevel(QStringView trimmedText);
    static std::optional<QChar> thematicBreakCharacter(QStringView text);
    static std::optional<MarkdownListMarker> listMarker(const SourceLine& line);
    // `contentStart` places the ranges: the text's location in the note.
    static std::optional<DirectiveOpener> directiveOpener(QStringView text, qsizetype contentStart);
    // Whether directiveOpener would give an opener, without lower-casing
    // the name or parsing the arguments.
    static bool opensDirective(QStringView text);
    static std::optional<FootnoteDefinitionLine> footnoteDefinition(QStringView text);
    // The text as it reads: a backslash before ASCII punctuation gives the
    // punctuation and character references what they stand for
    // (destinations, titles, info strings).
    static QString withEscapesResolved(QStringView text);
    // The link reference definition at the start of `text` (lines joined by
    // line feeds, the first without its indentation); `length` is given
    // where its last line ends.
    static std::optional<LinkDefinition> linkDefinition(QStringView text, qsizetype* length = nullptr);
    // The alignments of a delimiter row, or nothing (also with more than
    // `limit` columns).
    static std::optional<QList<MarkdownTableAlignment>> tableAlignments(QStringView text, qsizetype limit);
    // The cells of one table line; `text` is the whole note. Always exactly
    // alignments.size() cells.
    static QList<MarkdownTableCell> tableCells(TextRange range, QStringView text,
                                               const QList<MarkdownTableAlignment>& alignments, int row, bool isHeader);
    // The number of cells a table line's content splits into.
    static qsizetype tableCellCount(QStringView content);

    BlockTokenizer(const QString& text, const MarkdownParseOptions& options);
    // Only the lines from `from` (a line start) up to `to`, for a re-parse
    // that restarts at a block there and expects to stop before `to`: the
    // lines above it are never looked at, and a parse that runs into the
    // end of the lines is done again with all of them.
    BlockTokenizer(const QString& text, const MarkdownParseOptions& options, qsizetype from, qsizetype to);

    // The passes, in the order parse runs them.
    QList<MarkdownBlockPointer> parseBlocks();
    // From line `fromLine`, where a block may start (the parse's state there
    // is its line alone), up to the first line where a block would start and
    // stopsBefore answers true; stoppedAt() then tells that line
    // (lineCount() when the parse ran to the end).
    QList<MarkdownBlockPointer> parseBlocks(qsizetype fromLine, const std::function<bool(qsizetype)>& stopsBefore);
    qsizetype stoppedAt() const { return m_cursor; }
    // The block pass of the whole text, each block given its ">" markers as
    // soon as it is made, while it and its lines are in the cache: a walk of
    // its own over the blocks of a note larger than the cache fetched each
    // again. What parseBlocks, then attachQuoteMarkers, give.
    QList<MarkdownBlockPointer> parseBlocksWithQuoteMarkers();
    // Lets the lines go, for a parse whose block pass and ">" markers are
    // done: the spans made next take their memory. Every pass but
    // attachInlines needs them.
    void releaseLines() { m_lines = SourceLines(); }
    // Whether a "$$" or "\[" looked for its closer to the end of the lines
    // and found none (then it is no maths block).
    bool missedALatexCloser() const { return m_latexNoCloserFrom[0] >= 0 || m_latexNoCloserFrom[1] >= 0; }
    void attachQuoteMarkers(QList<MarkdownBlockPointer>& blocks) const;
    // The seam to the inline parser: fills each block's inlines.
    void attachInlines(const QList<MarkdownBlockPointer>& blocks) const;
    // The same with definitions collected elsewhere (a re-parse of part of a note).
    void attachInlines(const QList<MarkdownBlockPointer>& blocks, const QHash<QString, QString>& linkDefinitions,
                       const QHash<QString, QString>& linkTitles,
                       const QHash<QString, QString>& footnoteDefinitions) const;
    // attachQuoteMarkers, then attachInlines, in one walk over the blocks.
    void attachQuoteMarkersAndInlines(QList<MarkdownBlockPointer>& blocks) const;
    // The blocks a re-parse replaces and the edit it follows: a block whose
    // content starts where one of theirs did takes that one's spans over
    // where the edit leaves them (InlineParser::reparse).
    struct ReplacedInlines {
        std::span<const MarkdownBlockPointer> blocks;
        // The characters the edit removed.
        QStringView removed;
        InlineParser::Edit edit;
        // Whether the list holding the blocks is the re-parse's alone: then a
        // block no one else holds gives its spans up instead of copying them.
        bool listIsOwn = false;
        // Given the range of the span made again when a block took the
        // spans over (InlineParser::reparse's `remade`).
        std::optional<TextRange>* remadeSpans = nullptr;
    };
    void attachQuoteMarkersAndInlines(QList<MarkdownBlockPointer>& blocks,
                                      const QHash<QString, QString>& linkDefinitions,
                                      const QHash<QString, QString>& linkTitles,
                                      const QHash<QString, QString>& footnoteDefinitions,
                                      const ReplacedInlines* replaced = nullptr) const;

    // Whether `line` (at `index`) ends the paragraph being collected.
    // `paragraphIndent` is the indentation of the paragraph's first line.
    bool startsNewBlock(const SourceLine& line, qsizetype index, qint32 paragraphIndent) const;
    // Whether line `index` is a table's header: a line with a pipe over a
    // delimiter row of as many cells, at the same quote depth.
    bool opensTable(qsizetype index) const;

    const SourceLines& sourceLines() const { return m_lines; }
    const QHash<QString, QString>& footnoteDefinitions() const { return m_footnoteDefinitions; }
    const QHash<QString, QString>& linkDefinitions() const { return m_linkDefinitions; }
    // Label to title, for the definitions that have one.
    const QHash<QString, QString>& linkTitles() const { return m_linkTitles; }

private:
    // Recognisers: each looks at line m_cursor (never blank), moves the
    // cursor past the lines it takes on success and leaves it otherwise.
    MarkdownBlockPointer parseFrontMatter();
    MarkdownBlockPointer parseDirective();
    MarkdownBlockPointer parseFence();
    MarkdownBlockPointer parseLatexBlock();
    MarkdownBlockPointer parseFootnoteDefinition();
    MarkdownBlockPointer parseHeading();
    MarkdownBlockPointer parseTable();
    MarkdownBlockPointer parseThematicBreak();
    bool parseLinkDefinition();
    MarkdownBlockPointer parseListItem();
    void parseParagraph(ParseMemory::Vector<MarkdownBlockPointer>& blocks);

    // Where attachQuoteMarkers stands among the lines and markers; it only
    // moves forward.
    struct QuoteCursor {
        qsizetype reached = std::numeric_limits<qsizetype>::min();
        qsizetype line = 0;
        size_t marker = 0;
        // The blocks it has passed.
        qsizetype attached = 0;
    };
    void attachQuoteMarkers(MarkdownBlock& block, QuoteCursor& cursor) const;

    template <typename... Arguments> MarkdownBlockPointer makeBlock(Arguments&&... arguments)
    {
        return std::allocate_shared<MarkdownBlock>(BlockSlabAllocator<MarkdownBlock>(&m_slabs),
                                                   std::forward<Arguments>(arguments)...);
    }

    // attachQuoteMarkers for the blocks made since it last ran, while
    // parseBlocksWithQuoteMarkers runs.
    void attachQuoteMarkers(ParseMemory::Vector<MarkdownBlockPointer>& blocks);

    const SourceLine& line(qsizetype index) const { return m_lines.lines[size_t(index)]; }
    qsizetype lineCount() const { return qsizetype(m_lines.lines.size()); }

    QString m_text;
    QStringView m_view;
    MarkdownParseOptions m_options;
    QHash<QString, QString> m_footnoteDefinitions;
    QHash<QString, QString> m_linkDefinitions;
    QHash<QString, QString> m_linkTitles;
    SourceLines m_lines;
    // The fences' info strings, most of them a handful of languages, and
    // the definitions' destinations; handed on to the inline pass.
    mutable RepeatedStrings m_repeated;
    // Filled by the passes that make spans too, which change nothing else.
    mutable BlockSlabs m_slabs;
    qsizetype m_cursor = 0;
    // Smallest line index from which a search for "$$" / "\]" closers found
    // none: a later search from there on cannot succeed either. Keeps a note
    // of many unclosed LaTeX openers linear instead of quadratic.
    qsizetype m_latexNoCloserFrom[2] = {-1, -1};
    // Set while parseBlocksWithQuoteMarkers runs.
    QuoteCursor* m_quoteCursor = nullptr;
};

} // namespace MarkdownEngine
