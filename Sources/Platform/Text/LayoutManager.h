#pragma once

#include "Platform/Core/TextRange.h"
#include "Platform/Text/MovingRanges.h"
#include "Platform/Text/PrefixSums.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPixmap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace Platform {

class LayoutManager;
class ParagraphLayout;

// One laid-out line, in text-container coordinates (y grows downwards).
struct LineFragment {
    QRectF rect;          // the whole line: container width, spacing included; in a row of cells, the cell's column
    QRectF usedRect;      // what the text uses
    qreal baseline = 0;   // from rect's top
    TextRange characters; // note positions; the last line of a paragraph includes its terminator
};

// A run of characters that stands for a picture: one box of room at its first
// character, nothing for the others. Block runs take a line of their own.
struct AttachmentRun {
    TextRange range;
    bool isBlock = false;
    friend bool operator==(const AttachmentRun&, const AttachmentRun&) = default;
};

// The questions a layout manager asks of its owner, and the drawing passes it
// leaves to it. Every default keeps the plain behaviour.
class LayoutManagerDelegate {
public:
    virtual ~LayoutManagerDelegate();

    // The room of an attachment run's first character: x, y (up from the
    // baseline, so -b puts the bottom b below it), width, height.
    virtual QRectF attachmentBounds(const LayoutManager&, qsizetype /*characterIndex*/, qreal /*proposedLineWidth*/)
    {
        return {};
    }
    // May rewrite a line's rectangles and baseline (from rect's top); true when it did.
    virtual bool adjustLineFragment(const LayoutManager&, TextRange /*characters*/, QRectF& /*rect*/,
                                    QRectF& /*usedRect*/, qreal& /*baseline*/)
    {
        return false;
    }
    // Where the cells after the first begin (note positions, ascending, in the
    // paragraph, the character before each ending its cell, drawn as nothing)
    // in a paragraph with columnCount columns; at most columnCount - 1; none: one cell.
    virtual std::vector<qsizetype> cellStarts(const LayoutManager&, TextRange /*paragraph*/, qsizetype /*columnCount*/)
    {
        return {};
    }
    // Drawn before the glyphs, once per paint for every character on screen.
    virtual void drawBackground(LayoutManager&, QPainter*, TextRange /*characters*/, QPointF /*origin*/) { }
    // Fills the rectangles of one background-colour run (origin already added).
    virtual void fillBackgroundRects(LayoutManager& manager, QPainter* painter, const std::vector<QRectF>& rects,
                                     TextRange characters, const QColor& color);
    virtual void drawGlyphs(LayoutManager& manager, QPainter* painter, TextRange characters, QPointF origin);
};

// Lays out a TextStorage one paragraph (line) at a time with QTextLayout.
//
// Each paragraph's layout string has exactly the note's UTF-16 positions, so
// every query takes and gives note positions ("glyph" indices are character
// indices). Collapsed characters become U+2060 in a 1 px font that has it
// (zero width, nothing drawn); an attachment is one U+2060 given letter
// spacing as wide as its box, and block attachments get U+200B on each side
// so they take a line of their own.
//
// Only paragraphs that are asked about are laid out: the rest keep a height
// (estimated until measured) in running totals. Live QTextLayouts are kept for
// the most recently used paragraphs only.
class LayoutManager {
public:
    LayoutManager();
    // Subclasses (the Markdown layout manager) are deleted through this type.
    virtual ~LayoutManager();
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    // Not owned; observed until another storage is set or this is destroyed.
    void setTextStorage(TextStorage* storage);
    TextStorage* textStorage() const { return m_storage; }
    void setDelegate(LayoutManagerDelegate* delegate) { m_delegate = delegate; }
    LayoutManagerDelegate* delegate() const { return m_delegate; }

    // The text container: width and the padding at both ends of each line.
    void setContainerWidth(qreal width);
    qreal containerWidth() const { return m_containerWidth; }
    void setLineFragmentPadding(qreal padding);
    qreal lineFragmentPadding() const { return m_lineFragmentPadding; }

    // The font of characters without one, and the colour of text without one.
    void setDefaultFont(const QFont& font);
    const QFont& defaultFont() const { return m_defaultFont; }
    void setDefaultTextColor(const QColor& color) { m_defaultTextColor = color; }
    // What the empty last line (the extra line fragment) is measured with.
    void setTypingAttributes(const TextAttributes& attributes);
    const TextAttributes& typingAttributes() const { return m_typingAttributes; }

    // Ranges whose characters take no room and draw nothing. Any order; overlaps allowed.
    void setCollapsedRanges(std::vector<TextRange> ranges);
    // Sorted and merged.
    std::vector<TextRange> collapsedRanges() const { return m_collapsed.toVector(); }
    // The same, read in place.
    const MovingRanges& sortedCollapsedRanges() const { return m_collapsed; }
    bool isCollapsed(qsizetype position) const;
    void setAttachmentRuns(std::vector<AttachmentRun> runs);
    const std::vector<AttachmentRun>& attachmentRuns() const { return m_attachments; }

    // Both lists moved along with a character edit about to reach the
    // storage (replaced, before the edit, by delta more characters): collapsed
    // ranges ending at or before it stay, those it overlaps go, the rest move
    // by delta. Nothing is laid out again here, because the edit drops the
    // paragraphs it touches and the others only move with it.
    void setRunsMovedByEdit(TextRange replaced, qsizetype delta, std::vector<AttachmentRun> runs);

    // The range grown to take in every collapsed range that meets or touches it.
    TextRange collapsedRangesAround(TextRange range) const;
    // Replaces the collapsed ranges lying inside window (grown by
    // collapsedRangesAround, so none crosses its ends) with ranges, all inside
    // it, and lays out again only where they differ. Binary search and one
    // splice: a restyle after a keystroke changes a few ranges of many.
    void replaceCollapsedRanges(TextRange window, std::vector<TextRange> ranges);
    // The merged collapsed range holding the position, or starting or ending
    // exactly at it (binary search).
    std::optional<TextRange> collapsedRangeContaining(qsizetype position) const;
    std::optional<TextRange> collapsedRangeStartingAt(qsizetype position) const;
    std::optional<TextRange> collapsedRangeEndingAt(qsizetype position) const;

    // The font that collapsed characters and attachments are set in.
    static const QFont& collapsedFont();

    // Words marked misspelled, drawn after the glyphs with a wavy underline.
    // Sorted and disjoint. They move with character edits; an edit that
    // meets or touches one removes it (the word it marked changed).
    const std::vector<TextRange>& misspelledRanges() const { return m_misspelled.ranges; }
    // Replaces the marks meeting window with ranges (sorted, disjoint, all
    // inside it) and repaints where they differ.
    void replaceMisspelledRanges(TextRange window, std::vector<TextRange> ranges);
    void setMisspellingColor(const QColor& color);
    const QColor& misspellingColor() const { return m_misspelled.color; }
    // Words grammar checking names, kept and drawn as the misspelled ones
    // are, in their own colour.
    const std::vector<TextRange>& grammarRanges() const { return m_grammar.ranges; }
    void replaceGrammarRanges(TextRange window, std::vector<TextRange> ranges);
    void setGrammarColor(const QColor& color);
    const QColor& grammarColor() const { return m_grammar.color; }

    // Invalidation: the layout of the paragraphs meeting the range is dropped
    // (their heights stay as estimates); display invalidation is announced.
    void invalidateLayout(TextRange range);
    void invalidateDisplay(TextRange range);
    // Called with each range whose display became stale.
    void setDisplayInvalidationHandler(std::function<void(TextRange)> handler)
    {
        m_displayInvalidated = std::move(handler);
    }

    // Paragraphs: the text's lines, a line longer than this cut into pieces
    // (after a space where one is near) that are laid out on their own and
    // continue one another without paragraph spacing or first-line indent.
    static constexpr qsizetype maximumPieceLength = 4096;
    qsizetype paragraphCount() const { return qsizetype(m_lengths.size()); }
    // The paragraph holding the position; the last one for the text's end.
    qsizetype paragraphIndex(qsizetype position) const;
    TextRange paragraphRange(qsizetype index) const;
    qreal paragraphTop(qsizetype index) const;
    qreal paragraphHeight(qsizetype index) const;
    // The paragraph whose span of heights holds y (the first for y at or
    // above the top, the last past the bottom): binary search.
    qsizetype paragraphAtY(qreal y) const;
    bool isParagraphMeasured(qsizetype index) const;
    bool hasLiveLayout(qsizetype index) const;
    // Whether the paragraph is laid out as a row of cells side by side (lays it out).
    bool isCellRow(qsizetype index);
    qsizetype liveLayoutCount() const { return qsizetype(m_live.size()); }
    // Live layouts kept beyond the ones on screen.
    void setLayoutCacheLimit(qsizetype limit) { m_cacheLimit = limit; }

    // Lays out every paragraph that meets the rectangle (container coordinates).
    void ensureLayout(QRectF rect);
    void ensureLayout(TextRange range);
    void ensureLayoutOfAll();

    // Height of all paragraphs plus the extra line fragment.
    qreal documentHeight() const;
    // The used rectangle of the whole container (paragraphs only).
    QRectF usedRect() const;

    // Queries, in container coordinates; positions are clamped to the text.
    LineFragment lineFragment(qsizetype position);
    QRectF lineFragmentRect(qsizetype position) { return lineFragment(position).rect; }
    QRectF lineFragmentUsedRect(qsizetype position) { return lineFragment(position).usedRect; }
    // The character's location within its line: x from the line's left edge, y the baseline.
    QPointF locationInLine(qsizetype position);
    // The character whose box holds the point (the nearest on its line); the
    // text's length only for an empty text.
    qsizetype characterIndex(QPointF point);
    // The caret position nearest the point.
    qsizetype insertionIndex(QPointF point);
    // The box around the characters' glyphs, one line's height per line touched.
    QRectF boundingRect(TextRange range);
    // One rectangle per line touched, from the first to the last character's edge.
    std::vector<QRectF> rangeRects(TextRange range);
    // Only the rects of the paragraphs that meet area: painting a selection
    // over most of a long note lays out just what shows.
    std::vector<QRectF> rangeRects(TextRange range, QRectF area);
    // The lines meeting the range, in order.
    std::vector<LineFragment> lineFragments(TextRange range);
    // The empty last line after a final line terminator (or of an empty text).
    bool hasExtraLineFragment() const;
    QRectF extraLineFragmentRect();
    qreal defaultLineHeight(const QFont& font) const;
    qreal defaultBaselineOffset(const QFont& font) const;

    // Draws the text whose lines meet clip (container coordinates) with the
    // container's origin at origin: background pass, background colours,
    // underText (the view's selection: over code boxes, quote tints and
    // table fills, under the glyphs), glyphs, misspelling marks.
    void draw(QPainter* painter, QRectF clip, QPointF origin, const std::function<void()>& underText = {});
    // The plain glyph drawing of a character range (the delegate's default).
    void drawGlyphRange(QPainter* painter, TextRange characters, QPointF origin);
    // The box around what drawing the lines meeting the range touches above
    // or below their own rectangles (stacked marks, a tall glyph), in
    // container coordinates: only lines near area, of paragraphs laid out
    // now; none when none reaches out.
    std::optional<QRectF> inkBeyondLaidOutLines(TextRange range, QRectF area);
    // Character range of the paragraphs meeting the rectangle after laying them out.
    TextRange characterRangeForRect(QRectF rect);

private:
    struct LiveLayout {
        qsizetype paragraph = 0;
        std::unique_ptr<ParagraphLayout> layout;
        quint64 lastUse = 0;
    };

    void storageEdited(const TextStorageEdit& edit);
    void rebuildParagraphs();
    std::vector<qsizetype> splitParagraphs(qsizetype start, qsizetype end) const;
    qreal estimatedHeight(qsizetype length) const;
    ParagraphLayout& layoutParagraph(qsizetype index);
    // Drops the live layouts of paragraphs first to last and marks them unmeasured.
    void dropLayouts(qsizetype first, qsizetype last);
    void trimCache();
    TextAttributes extraLineAttributes() const;
    // Words marked with a wave under them (misspelled, or named by grammar).
    struct WaveMarks {
        std::vector<TextRange> ranges; // sorted, disjoint
        QColor color;
        // One period of the wave, made on the first paint that needs it (a
        // pixmap belongs to the GUI thread; layout managers need not).
        std::optional<QPixmap> tile;
        QColor tileColor;
    };
    // Returns where the first mark the edit removed started, if it removed one.
    static std::optional<qsizetype> moveMarksWithEdit(WaveMarks& marks, const TextStorageEdit& edit);
    void replaceMarks(WaveMarks& marks, TextRange window, std::vector<TextRange> ranges);
    void setMarkColor(WaveMarks& marks, const QColor& color);
    void drawMarks(WaveMarks& marks, QPainter* painter, TextRange characters, QPointF origin);
    // Whether the line (its paragraph's top left at position) draws into area.
    static bool inkMeets(const ParagraphLayout& layout, std::size_t line, QPointF position, const QRectF& area,
                         bool wholePixels);
    static bool isWholePixelDevice(QPainter* painter);
    TextRange withInkReachingInto(TextRange characters, QRectF clip);

    TextStorage* m_storage = nullptr;
    int m_observerID = 0;
    LayoutManagerDelegate* m_delegate = nullptr;
    qreal m_containerWidth = 600;
    qreal m_lineFragmentPadding = 5;
    QFont m_defaultFont;
    qreal m_estimateCharacterWidth = 7; // of the default font, for heights not yet measured
    qreal m_estimateLineHeight = 17;
    QColor m_defaultTextColor = Qt::black;
    TextAttributes m_typingAttributes;
    MovingRanges m_collapsed;                 // sorted, merged
    std::vector<AttachmentRun> m_attachments; // sorted by location
    WaveMarks m_misspelled{{}, Qt::red, {}, {}};
    WaveMarks m_grammar{{}, Qt::darkGreen, {}, {}};
    // Per paragraph only what the whole note needs (offsets, heights, whether
    // measured); laid-out lines live in the few live layouts, sorted by paragraph.
    std::vector<LiveLayout> m_live;
    std::vector<bool> m_measured;
    static_assert(maximumPieceLength + 2 <= 0xFFFF, "a paragraph's length, terminator included, fits 16 bits");
    PrefixSums<qsizetype, quint16> m_lengths; // UTF-16 units, terminator included
    PrefixSums<qreal> m_heights;
    qsizetype m_cacheLimit = 256;
    quint64 m_useClock = 0;
    std::function<void(TextRange)> m_displayInvalidated;

    friend class ParagraphLayout;
};

} // namespace Platform
