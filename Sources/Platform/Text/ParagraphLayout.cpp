#include "Platform/Text/ParagraphLayout.h"

#include "Platform/Text/FontUnits.h"

#include "Platform/Core/DisplayNames.h"
#include "Platform/Core/Strings.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>
#include <QtGui/QScreen>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform {

namespace {

constexpr char16_t wordJoiner = 0x2060;
constexpr char16_t zeroWidthSpace = 0x200B;
// Ends a cell's last line, wherever the line would have broken.
constexpr char16_t lineSeparator = 0x2028;
// Drawn where the note holds a direction control: visible, and without the
// control's power to reorder the text after it (an override in a link's name
// would otherwise turn the rest of the paragraph around).
constexpr char16_t directionControlMarker = 0xFFFD;

// A stretch of the layout string that is set apart from its attributes.
struct Special {
    qsizetype start; // relative
    qsizetype end;
    enum Kind { collapsed, attachmentBox, cellEnd } kind;
    qreal spacing = 0; // letter spacing of an attachment box
};

QTextCharFormat formatFor(const TextAttributes& attributes, const QFont& defaultFont)
{
    QTextCharFormat format;
    format.setFont(attributes.get<QFont>(TextAttribute::font).value_or(defaultFont));
    if (auto color = attributes.get<QColor>(TextAttribute::foregroundColor))
        format.setForeground(*color);
    // Underlines and strike-through lines are drawn by the paragraph itself
    // (see decorationsFor): QTextLine strokes them as cosmetic lines, which
    // the raster engine hands to its thread pool, pixel by pixel.
    if (auto kern = attributes.get<double>(TextAttribute::kern); kern && *kern != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*kern);
    }
    return format;
}

// Where Qt's own text decorations go, as filled rectangles: an underline
// just below the baseline (rounded down, kept within the descent), a
// strike-through a third of the ascent above it, as thick as the font says.
struct DecorationMetrics {
    qreal offset;
    qreal thickness;
};

DecorationMetrics underlineMetrics(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal position = metrics.underlinePos();
    qreal centre = std::ceil(position) + 0.5;
    if (position <= metrics.descent())
        centre = std::min(centre, metrics.descent() - 0.5);
    const qreal thickness = std::max<qreal>(metrics.lineWidth(), 1);
    return {centre - thickness / 2, thickness};
}

DecorationMetrics strikethroughMetrics(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal thickness = std::max<qreal>(metrics.lineWidth(), 1);
    return {-metrics.ascent() / 3 - thickness / 2, thickness};
}

// Whether the font's size rounds to no pixel at all (Qt then finds no glyph
// in any font).
bool isBelowAPixel(const QFont& font, qreal dotsPerPoint)
{
    if (font.pixelSize() > 0)
        return false;
    const qreal points = font.pointSizeF();
    return points > 0 && points * dotsPerPoint < 0.5;
}

QTextCharFormat specialFormat(qreal spacing)
{
    QTextCharFormat format;
    format.setFont(LayoutManager::collapsedFont());
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(spacing);
    format.setForeground(Qt::transparent);
    return format;
}

// The paragraph being laid out: its bounds in the note, its style and the
// geometry of its lines.
struct ParagraphFrame {
    ParagraphFrame(LayoutManager& manager, TextRange paragraph)
        : manager(manager)
        , text(manager.textStorage()->string())
        , attributed(manager.textStorage()->attributedText())
        , paragraph(paragraph)
        , start(paragraph.location)
    {
        contentEnd = paragraph.end();
        if (contentEnd > start && isLineTerminator(text.at(contentEnd - 1).unicode())) {
            --contentEnd;
            if (contentEnd > start && text.at(contentEnd) == u'\n' && text.at(contentEnd - 1) == u'\r')
                --contentEnd;
        }
        const TextAttributes& paragraphAttributes = attributed.attributes(start);
        style
            = paragraphAttributes.get<TextParagraphStyle>(TextAttribute::paragraphStyle).value_or(TextParagraphStyle());
        paragraphFont = paragraphAttributes.get<QFont>(TextAttribute::font).value_or(manager.defaultFont());

        // A piece of an overlong line: only the line's first piece starts it and
        // only its last ends it.
        continuesLine = start > 0 && !isLineTerminator(text.at(start - 1).unicode());
        lineContinues = contentEnd == paragraph.end() && contentEnd < text.size();

        width = manager.containerWidth();
        padding = manager.lineFragmentPadding();
        const qreal tail = style.tailIndent();
        right = tail > 0 ? padding + tail : width - padding + tail;
    }

    qsizetype length() const { return contentEnd - start; }
    qreal lineX(bool first) const
    {
        return padding + (first && !continuesLine ? style.firstLineHeadIndent() : style.headIndent());
    }
    qreal lineWidth(bool first) const { return std::max<qreal>(right - lineX(first), 1); }

    LayoutManager& manager;
    const QString& text;
    const AttributedText& attributed;
    TextRange paragraph;
    qsizetype start;
    qsizetype contentEnd;
    TextParagraphStyle style;
    QFont paragraphFont;
    bool continuesLine;
    bool lineContinues;
    qreal width;
    qreal padding;
    qreal right;
};

// One cell of a row of cells: its characters (relative, the last one ending
// it and drawn as nothing) and its column.
struct Cell {
    qsizetype start;
    qsizetype end;
    qreal boxX;  // the column's left edge, its padding included
    qreal width; // the text's width inside the padding
    TextAlignment alignment;
};

// Each column's preferred width when all fit; else the room beyond every
// minimum shared in proportion to what each column would take beyond its
// own; else the minimums scaled down (a word wider than its column then
// breaks where it must).
std::vector<qreal> fitColumns(const QList<TextColumn>& columns, qreal room)
{
    qreal minimum = 0;
    qreal preferred = 0;
    for (const TextColumn& column : columns) {
        minimum += std::max<qreal>(column.minimumWidth, 0);
        preferred += std::max(column.preferredWidth, std::max<qreal>(column.minimumWidth, 0));
    }
    std::vector<qreal> widths;
    widths.reserve(std::size_t(columns.size()));
    for (const TextColumn& column : columns) {
        const qreal least = std::max<qreal>(column.minimumWidth, 0);
        const qreal most = std::max(column.preferredWidth, least);
        qreal width;
        if (preferred <= room)
            width = most;
        else if (minimum <= room)
            width = least + (most - least) * (room - minimum) / (preferred - minimum);
        else
            width = minimum > 0 ? least * room / minimum : room / qreal(columns.size());
        widths.push_back(std::max<qreal>(width, 1));
    }
    return widths;
}

// The cells of a paragraph whose style has columns, as the delegate cuts
// it (uncut, one cell); none for an ordinary paragraph, a piece of an
// overlong line, without a delegate, or for cuts that do not fit the paragraph.
std::vector<Cell> cellsOf(const ParagraphFrame& frame)
{
    const QList<TextColumn> columns = frame.style.columns();
    LayoutManager& manager = frame.manager;
    if (columns.isEmpty() || !manager.delegate() || frame.continuesLine || frame.lineContinues || frame.length() < 1)
        return {};
    const std::vector<qsizetype> starts = manager.delegate()->cellStarts(
        manager, TextRange::fromBounds(frame.start, frame.contentEnd), qsizetype(columns.size()));
    if (qsizetype(starts.size()) >= qsizetype(columns.size()))
        return {};
    const qreal padding = std::max<qreal>(frame.style.columnPadding(), 0);
    const qreal room = frame.lineWidth(true) - 2 * padding * qreal(columns.size());
    const std::vector<qreal> widths = fitColumns(columns, std::max<qreal>(room, qreal(columns.size())));
    std::vector<Cell> cells;
    qreal x = frame.lineX(true);
    qsizetype cellStart = 0;
    for (std::size_t index = 0; index <= starts.size(); ++index) {
        const qsizetype cellEnd = index < starts.size() ? starts[index] - frame.start : frame.length();
        if (cellEnd <= cellStart || cellEnd > frame.length())
            return {};
        cells.push_back({cellStart, cellEnd, x, widths[index], columns[qsizetype(index)].alignment});
        x += widths[index] + 2 * padding;
        cellStart = cellEnd;
    }
    return cells;
}

// The last character of every cell but the last becomes a line separator
// drawn as nothing, so that each cell's last line ends with its cell. False
// when one of them stands for a picture (the row is then laid out as one).
bool markCellEnds(const std::vector<Cell>& cells, QString& layoutText, std::vector<Special>& specials)
{
    for (std::size_t index = 0; index + 1 < cells.size(); ++index) {
        const qsizetype at = cells[index].end - 1;
        std::vector<Special> kept;
        for (const Special& special : specials) {
            if (special.end <= at || special.start > at) {
                kept.push_back(special);
                continue;
            }
            if (special.kind == Special::attachmentBox)
                return false;
            if (special.start < at)
                kept.push_back({special.start, at, special.kind, special.spacing});
            if (special.end > at + 1)
                kept.push_back({at + 1, special.end, special.kind, special.spacing});
        }
        kept.push_back({at, at + 1, Special::cellEnd});
        specials = std::move(kept);
        layoutText[at] = QChar(lineSeparator);
    }
    std::sort(specials.begin(), specials.end(), [](const Special& a, const Special& b) { return a.start < b.start; });
    return true;
}

// The characters opening each cell that take no room (kerned by as much as
// they are wide: a table's pipes and the blanks before its text) are laid
// out as collapsed ones. Otherwise the line could break after them, and a
// first word wider than its column would leave the cell's first line blank;
// joined to them, the word starts on that line and breaks where it must.
void joinCellOpenings(const ParagraphFrame& frame, const std::vector<Cell>& cells, QString& layoutText,
                      std::vector<Special>& specials)
{
    for (const Cell& cell : cells) {
        qsizetype end = cell.start;
        frame.attributed.forEachRun(
            TextRange::fromBounds(frame.start + cell.start, frame.start + cell.end - 1),
            [&](TextRange run, const TextAttributes& attributes) {
                if (end != run.location - frame.start || attributes.get<double>(TextAttribute::kern).value_or(0) >= 0)
                    return;
                end = run.end() - frame.start;
            });
        for (qsizetype index = cell.start; index < end;) {
            const auto inside = std::find_if(specials.begin(), specials.end(), [&](const Special& special) {
                return special.start <= index && index < special.end;
            });
            if (inside != specials.end()) {
                index = inside->end;
                continue;
            }
            qsizetype stop = index + 1;
            while (stop < end && std::none_of(specials.begin(), specials.end(), [&](const Special& special) {
                       return special.start <= stop && stop < special.end;
                   }))
                ++stop;
            for (qsizetype at = index; at < stop; ++at)
                layoutText[at] = QChar(wordJoiner);
            specials.push_back({index, stop, Special::collapsed});
            index = stop;
        }
    }
    std::sort(specials.begin(), specials.end(), [](const Special& a, const Special& b) { return a.start < b.start; });
}

// The layout string is the note's characters with collapsed ones and
// attachments replaced, position for position; `specials` records where.

// An embedding, override or isolate gives way to the marker, unit for unit.
// The direction marks stay: they only settle the side of the neutral
// characters beside them, and writers of right-to-left text rely on them.
// Only the layout sees the marker: the note keeps its text.
void markDirectionControls(QString& layoutText)
{
    for (QChar& unit : layoutText)
        if (DisplayNames::isReorderingControl(unit.unicode()))
            unit = QChar(directionControlMarker);
}

void collapseAttachments(const ParagraphFrame& frame, QString& layoutText, std::vector<Special>& specials)
{
    const qsizetype start = frame.start;
    const qsizetype contentEnd = frame.contentEnd;
    LayoutManager& manager = frame.manager;
    for (const AttachmentRun& run : manager.attachmentRuns()) {
        if (run.range.location >= contentEnd)
            break;
        if (run.range.end() <= start || run.range.isEmpty())
            continue;
        const qsizetype runStart = std::max(run.range.location, start) - start;
        const qsizetype runEnd = std::min(run.range.end(), contentEnd) - start;
        for (qsizetype index = runStart; index < runEnd; ++index)
            layoutText[index] = QChar(wordJoiner);
        qsizetype box = run.range.location - start;
        if (run.isBlock && run.range.length >= 2) {
            if (run.range.location >= start)
                layoutText[box] = QChar(zeroWidthSpace);
            ++box;
            if (run.range.length >= 3 && run.range.end() <= contentEnd)
                layoutText[run.range.end() - 1 - start] = QChar(zeroWidthSpace);
        }
        if (box >= runStart && box < runEnd) {
            const QRectF bounds = manager.delegate() ? manager.delegate()->attachmentBounds(manager, start + box,
                                                                                            frame.lineWidth(box == 0))
                                                     : QRectF();
            if (box > runStart)
                specials.push_back({runStart, box, Special::collapsed});
            specials.push_back({box, box + 1, Special::attachmentBox, std::max<qreal>(bounds.width(), 0)});
            if (box + 1 < runEnd)
                specials.push_back({box + 1, runEnd, Special::collapsed});
        } else {
            specials.push_back({runStart, runEnd, Special::collapsed});
        }
    }
}

// `specials` holds the attachments' stretches on entry.
void collapseHiddenRanges(const ParagraphFrame& frame, QString& layoutText, std::vector<Special>& specials)
{
    const qsizetype start = frame.start;
    const qsizetype contentEnd = frame.contentEnd;
    const std::vector<Special> attachmentSpecials = specials;
    const MovingRanges& collapsed = frame.manager.sortedCollapsedRanges();
    for (std::size_t at = collapsed.partitionPoint([&](TextRange range) { return range.end() <= start; });
         at < collapsed.size() && collapsed[at].location < contentEnd; ++at) {
        const TextRange range = collapsed[at];
        const qsizetype runStart = std::max(range.location, start) - start;
        const qsizetype runEnd = std::min(range.end(), contentEnd) - start;
        if (runEnd <= runStart)
            continue;
        for (qsizetype index = runStart; index < runEnd; ++index)
            if (layoutText[index] != QChar(zeroWidthSpace))
                layoutText[index] = QChar(wordJoiner);
        // Attachments win where both cover a character: split around them.
        qsizetype cursor = runStart;
        for (const Special& special : attachmentSpecials) {
            if (special.end <= cursor || special.start >= runEnd)
                continue;
            if (special.start > cursor)
                specials.push_back({cursor, special.start, Special::collapsed});
            cursor = std::max(cursor, special.end);
        }
        if (cursor < runEnd)
            specials.push_back({cursor, runEnd, Special::collapsed});
    }
}

// Characters set in a font too small to reach a pixel (hidden markers)
// draw nothing and take no room, as collapsed ones do; shaped in that
// font, each would send Qt through every fallback family of the system
// looking for a glyph (a millisecond per line of markers). So they are
// laid out as collapsed characters, where the others leave them.
void collapseSubPixelRuns(const ParagraphFrame& frame, QString& layoutText, std::vector<Special>& specials)
{
    const qsizetype start = frame.start;
    std::vector<Special> placed = specials;
    std::sort(placed.begin(), placed.end(), [](const Special& a, const Special& b) { return a.start < b.start; });
    const qreal dotsPerPoint = pixelsPerPoint();
    frame.attributed.forEachRun(TextRange::fromBounds(start, frame.contentEnd),
                                [&](TextRange run, const TextAttributes& attributes) {
                                    const std::optional<QFont> font = attributes.get<QFont>(TextAttribute::font);
                                    if (!font || !isBelowAPixel(*font, dotsPerPoint))
                                        return;
                                    const qsizetype runStart = run.location - start;
                                    const qsizetype runEnd = run.end() - start;
                                    qsizetype cursor = runStart;
                                    const auto collapse = [&](qsizetype from, qsizetype to) {
                                        for (qsizetype index = from; index < to; ++index)
                                            layoutText[index] = QChar(wordJoiner);
                                        specials.push_back({from, to, Special::collapsed});
                                    };
                                    for (const Special& special : placed) {
                                        if (special.end <= cursor || special.start >= runEnd)
                                            continue;
                                        if (special.start > cursor)
                                            collapse(cursor, special.start);
                                        cursor = std::max(cursor, special.end);
                                    }
                                    if (cursor < runEnd)
                                        collapse(cursor, runEnd);
                                });
}

// Sorts the stretches and drops overlaps left by overlapping attachment and
// collapsed ranges.
void sortWithoutOverlaps(std::vector<Special>& specials)
{
    std::sort(specials.begin(), specials.end(), [](const Special& a, const Special& b) { return a.start < b.start; });
    std::vector<Special> clean;
    qsizetype cursor = 0;
    for (Special special : specials) {
        special.start = std::max(special.start, cursor);
        if (special.end <= special.start)
            continue;
        clean.push_back(special);
        cursor = special.end;
    }
    specials = std::move(clean);
}

// Formats: attribute runs split around the special stretches. `decorate` is
// called for each stretch of ordinary characters with its attributes.
template <typename Decorate>
QList<QTextLayout::FormatRange> formatRanges(const ParagraphFrame& frame, const std::vector<Special>& specials,
                                             Decorate&& decorate)
{
    const qsizetype start = frame.start;
    QList<QTextLayout::FormatRange> formats;
    std::size_t specialIndex = 0;
    frame.attributed.forEachRun(
        TextRange::fromBounds(start, frame.contentEnd), [&](TextRange run, const TextAttributes& attributes) {
            const QTextCharFormat format = formatFor(attributes, frame.manager.defaultFont());
            qsizetype cursor = run.location - start;
            const qsizetype runEnd = run.end() - start;
            while (specialIndex < specials.size() && specials[specialIndex].end <= cursor)
                ++specialIndex;
            std::size_t index = specialIndex;
            while (cursor < runEnd) {
                if (index < specials.size() && specials[index].start <= cursor) {
                    const Special& special = specials[index];
                    const qsizetype stop = std::min(special.end, runEnd);
                    formats.append({int(cursor), int(stop - cursor),
                                    specialFormat(special.kind == Special::attachmentBox ? special.spacing : 0)});
                    cursor = stop;
                    if (stop == special.end)
                        ++index;
                    continue;
                }
                const qsizetype stop = index < specials.size() ? std::min(specials[index].start, runEnd) : runEnd;
                formats.append({int(cursor), int(stop - cursor), format});
                decorate(attributes, cursor, stop);
                cursor = stop;
            }
        });
    return formats;
}

QTextOption textOptionFor(const TextParagraphStyle& style)
{
    QTextOption option;
    switch (style.lineBreakMode()) {
    case LineBreakMode::byWordWrapping:
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        break;
    case LineBreakMode::byCharWrapping:
        option.setWrapMode(QTextOption::WrapAnywhere);
        break;
    case LineBreakMode::byClipping:
        option.setWrapMode(QTextOption::NoWrap);
        break;
    }
    switch (style.alignment()) {
    case TextAlignment::right:
        option.setAlignment(Qt::AlignRight);
        break;
    case TextAlignment::center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case TextAlignment::justified:
        option.setAlignment(Qt::AlignJustify);
        break;
    default:
        option.setAlignment(Qt::AlignLeft);
        break;
    }
    if (style.baseWritingDirection() == WritingDirection::rightToLeft)
        option.setTextDirection(Qt::RightToLeft);
    if (style.defaultTabInterval() > 0)
        option.setTabStopDistance(style.defaultTabInterval());
    return option;
}

// Whether [from, to) lies wholly in stretches drawn as nothing (no attachment box).
bool isWhollyCollapsed(const std::vector<Special>& specials, qsizetype from, qsizetype to)
{
    qsizetype cursor = from;
    for (const Special& special : specials) {
        if (special.end <= cursor)
            continue;
        if (special.start > cursor || special.kind == Special::attachmentBox)
            return false;
        cursor = special.end;
        if (cursor >= to)
            return true;
    }
    return cursor >= to;
}

// A line's own metrics, before line height and spacing.
struct RawLine {
    qreal ascent, descent, leading, naturalWidth;
};

// Breaks the laid-out text into lines at their widths and measures each;
// with cells, each cell's text at its column's width, line by line, and
// cellOfLine gets the cell of every line.
std::vector<RawLine> breakLines(const ParagraphFrame& frame, const std::vector<Special>& specials, QTextLayout& layout,
                                const std::vector<Cell>& cells, std::vector<std::size_t>& cellOfLine)
{
    LayoutManager& manager = frame.manager;
    std::vector<RawLine> raw;
    std::size_t cell = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const bool first = raw.empty();
        if (cells.empty()) {
            line.setLineWidth(frame.lineWidth(first));
            line.setPosition(QPointF(frame.lineX(first), 0));
        } else {
            while (cell + 1 < cells.size() && line.textStart() >= cells[cell].end)
                ++cell;
            line.setLineWidth(cells[cell].width);
            cellOfLine.push_back(cell);
        }
        RawLine metrics{line.ascent(), line.descent(), std::max<qreal>(line.leading(), 0), line.naturalTextWidth()};
        const qsizetype lineStart = line.textStart();
        const qsizetype lineEnd = lineStart + line.textLength();
        if (lineEnd == lineStart || isWhollyCollapsed(specials, lineStart, lineEnd)) {
            // A line of only hidden characters keeps the height of their own font.
            const QFont font = frame.attributed.attributes(frame.start + lineStart)
                                   .get<QFont>(TextAttribute::font)
                                   .value_or(frame.paragraphFont);
            const QFontMetricsF fontMetrics(font);
            metrics = {fontMetrics.ascent(), fontMetrics.descent(), std::max<qreal>(fontMetrics.leading(), 0), 0};
        }
        for (const Special& special : specials) {
            if (special.kind != Special::attachmentBox || special.start < lineStart || special.start >= lineEnd)
                continue;
            if (!manager.delegate())
                continue;
            const QRectF bounds
                = manager.delegate()->attachmentBounds(manager, frame.start + special.start, frame.lineWidth(first));
            metrics.ascent = std::max(metrics.ascent, bounds.y() + bounds.height());
            metrics.descent = std::max(metrics.descent, -bounds.y());
        }
        raw.push_back(metrics);
    }
    layout.endLayout();
    return raw;
}

// A line's height and where its baseline falls, by the style's line height
// and spacing: the spacing before the paragraph over its first line, the
// spacing after it under its last.
struct LineBox {
    qreal before, height, after, baselineInUsed;
};

LineBox lineBox(const ParagraphFrame& frame, const RawLine& metrics, bool first, bool last)
{
    const TextParagraphStyle& style = frame.style;
    const qreal multiple = style.lineHeightMultiple();
    const qreal minimum = style.minimumLineHeight();
    const qreal maximum = style.maximumLineHeight();
    const qreal natural = metrics.ascent + metrics.descent + metrics.leading;
    qreal height = multiple > 0 ? natural * multiple : natural;
    if (minimum > 0)
        height = std::max(height, minimum);
    if (maximum > 0)
        height = std::min(height, maximum);
    const qreal before = first && !frame.continuesLine ? std::max<qreal>(style.paragraphSpacingBefore(), 0) : 0;
    const qreal after = (last && !frame.lineContinues ? std::max<qreal>(style.paragraphSpacing(), 0) : 0)
                        + std::max<qreal>(style.lineSpacing(), 0);
    const qreal baselineInUsed
        = height >= natural ? metrics.ascent + (height - natural) : std::max<qreal>(height - metrics.descent, 0);
    return {before, height, after, baselineInUsed};
}

// Lets the delegate adjust the line (its characters relative).
void adjustByDelegate(const ParagraphFrame& frame, LineFragment& fragment)
{
    LayoutManager& manager = frame.manager;
    if (!manager.delegate())
        return;
    QRectF rect = fragment.rect;
    QRectF used = fragment.usedRect;
    qreal baseline = fragment.baseline;
    if (manager.delegate()->adjustLineFragment(manager, fragment.characters.shifted(frame.start), rect, used,
                                               baseline)) {
        fragment.rect = rect;
        fragment.usedRect = used;
        fragment.baseline = baseline;
    }
}

// Stacks the lines with the style's line height and spacing (and the
// delegate's adjustments), moving each text line onto its baseline. Answers
// the paragraph's height.
qreal placeLines(const ParagraphFrame& frame, const std::vector<RawLine>& raw, QTextLayout& layout,
                 std::vector<LineFragment>& lines)
{
    qreal y = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        QTextLine line = layout.lineAt(index);
        const RawLine& metrics = raw[std::size_t(index)];
        const bool last = index + 1 == layout.lineCount();
        const LineBox box = lineBox(frame, metrics, index == 0, last);

        LineFragment fragment;
        fragment.rect = QRectF(0, y, frame.width, box.before + box.height + box.after);
        fragment.usedRect = QRectF(line.x(), y + box.before, metrics.naturalWidth, box.height);
        fragment.baseline = box.before + box.baselineInUsed;
        const qsizetype lineEnd = last ? frame.paragraph.length : line.textStart() + line.textLength();
        fragment.characters = TextRange::fromBounds(line.textStart(), lineEnd);
        adjustByDelegate(frame, fragment);
        line.setPosition(QPointF(line.x(), fragment.rect.y() + fragment.baseline - line.ascent()));
        y = fragment.rect.bottom();
        lines.push_back(fragment);
    }
    return y;
}

// Stacks each cell's lines in its column from the row's top, the text placed
// by the column's alignment; every line's rectangle is its cell's column.
// Answers the row's height: its tallest cell's.
qreal placeCellLines(const ParagraphFrame& frame, const std::vector<RawLine>& raw, QTextLayout& layout,
                     const std::vector<Cell>& cells, const std::vector<std::size_t>& cellOfLine,
                     std::vector<LineFragment>& lines)
{
    const qreal padding = std::max<qreal>(frame.style.columnPadding(), 0);
    std::vector<qreal> bottoms(cells.size(), 0);
    qreal height = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        QTextLine line = layout.lineAt(index);
        const RawLine& metrics = raw[std::size_t(index)];
        const std::size_t cellIndex = cellOfLine[std::size_t(index)];
        const Cell& cell = cells[cellIndex];
        const bool firstOfCell = index == 0 || cellOfLine[std::size_t(index - 1)] != cellIndex;
        const bool lastOfCell = index + 1 == layout.lineCount() || cellOfLine[std::size_t(index + 1)] != cellIndex;
        const LineBox box = lineBox(frame, metrics, firstOfCell, lastOfCell);
        const qreal slack = std::max<qreal>(cell.width - metrics.naturalWidth, 0);
        qreal x = cell.boxX + padding;
        if (cell.alignment == TextAlignment::right)
            x += slack;
        else if (cell.alignment == TextAlignment::center)
            x += slack / 2;

        const qreal y = bottoms[cellIndex];
        LineFragment fragment;
        fragment.rect = QRectF(cell.boxX, y, cell.width + 2 * padding, box.before + box.height + box.after);
        fragment.usedRect = QRectF(x, y + box.before, metrics.naturalWidth, box.height);
        fragment.baseline = box.before + box.baselineInUsed;
        const bool last = index + 1 == layout.lineCount();
        const qsizetype lineEnd = last ? frame.paragraph.length : line.textStart() + line.textLength();
        fragment.characters = TextRange::fromBounds(line.textStart(), lineEnd);
        adjustByDelegate(frame, fragment);
        line.setPosition(QPointF(x, fragment.rect.y() + fragment.baseline - line.ascent()));
        bottoms[cellIndex] = fragment.rect.bottom();
        height = std::max(height, fragment.rect.bottom());
        lines.push_back(fragment);
    }
    return height;
}

} // namespace

ParagraphLayout::ParagraphLayout(LayoutManager& manager, TextRange paragraph)
{
    const ParagraphFrame frame(manager, paragraph);
    m_contentLength = frame.length();

    QString layoutText(frame.text.constData() + frame.start, m_contentLength);
    markDirectionControls(layoutText);
    std::vector<Special> specials;
    collapseAttachments(frame, layoutText, specials);
    collapseHiddenRanges(frame, layoutText, specials);
    collapseSubPixelRuns(frame, layoutText, specials);
    sortWithoutOverlaps(specials);
    std::vector<Cell> cells = cellsOf(frame);
    if (!cells.empty() && !markCellEnds(cells, layoutText, specials)) {
        cells.clear();
        layoutText = QString(frame.text.constData() + frame.start, m_contentLength);
        markDirectionControls(layoutText);
        specials.clear();
        collapseAttachments(frame, layoutText, specials);
        collapseHiddenRanges(frame, layoutText, specials);
        collapseSubPixelRuns(frame, layoutText, specials);
        sortWithoutOverlaps(specials);
    }
    joinCellOpenings(frame, cells, layoutText, specials);

    const QList<QTextLayout::FormatRange> formats
        = formatRanges(frame, specials, [&](const TextAttributes& attributes, qsizetype from, qsizetype to) {
              addDecorations(attributes, from, to, manager.defaultFont());
          });
    m_layout.setText(layoutText);
    m_layout.setFont(frame.paragraphFont);
    m_layout.setFormats(formats);
    m_layout.setCacheEnabled(true);
    QTextOption option = textOptionFor(frame.style);
    if (!cells.empty())
        option.setAlignment(Qt::AlignLeft); // each cell's lines are placed by its column's alignment
    m_layout.setTextOption(option);

    std::vector<std::size_t> cellOfLine;
    const std::vector<RawLine> raw = breakLines(frame, specials, m_layout, cells, cellOfLine);
    m_isCellRow = !cells.empty();
    m_height = m_isCellRow ? placeCellLines(frame, raw, m_layout, cells, cellOfLine, m_lines)
                           : placeLines(frame, raw, m_layout, m_lines);
}

void ParagraphLayout::addDecorations(const TextAttributes& attributes, qsizetype from, qsizetype to,
                                     const QFont& defaultFont)
{
    const bool underlined = attributes.get<qint64>(TextAttribute::underlineStyle).value_or(0) != 0;
    const bool struck = attributes.get<qint64>(TextAttribute::strikethroughStyle).value_or(0) != 0;
    if (!underlined && !struck)
        return;
    const QFont font = attributes.get<QFont>(TextAttribute::font).value_or(defaultFont);
    const QColor foreground = attributes.get<QColor>(TextAttribute::foregroundColor).value_or(QColor());
    if (underlined) {
        const DecorationMetrics metrics = underlineMetrics(font);
        m_decorations.push_back({from, to, metrics.offset, metrics.thickness,
                                 attributes.get<QColor>(TextAttribute::underlineColor).value_or(foreground)});
    }
    if (struck) {
        const DecorationMetrics metrics = strikethroughMetrics(font);
        m_decorations.push_back({from, to, metrics.offset, metrics.thickness, foreground});
    }
}

std::size_t ParagraphLayout::lineIndexAt(QPointF point) const
{
    if (m_lines.empty())
        return 0;
    if (!m_isCellRow) {
        std::size_t line = 0;
        while (line + 1 < m_lines.size() && point.y() >= m_lines[line].rect.bottom())
            ++line;
        return line;
    }
    // The column under the point (or the nearest), then its line nearest in height.
    const auto distance = [](qreal value, qreal low, qreal high) {
        return value < low ? low - value : value >= high ? value - high : 0;
    };
    std::size_t best = 0;
    qreal bestX = std::numeric_limits<qreal>::infinity();
    qreal bestY = bestX;
    for (std::size_t index = 0; index < m_lines.size(); ++index) {
        const QRectF& rect = m_lines[index].rect;
        const qreal dx = distance(point.x(), rect.left(), rect.right());
        const qreal dy = distance(point.y(), rect.top(), rect.bottom());
        if (dx < bestX || (dx == bestX && dy < bestY)) {
            best = index;
            bestX = dx;
            bestY = dy;
        }
    }
    return best;
}

std::size_t ParagraphLayout::lineIndex(qsizetype relativePosition) const
{
    for (std::size_t index = 0; index < m_lines.size(); ++index)
        if (relativePosition < m_lines[index].characters.end())
            return index;
    return m_lines.empty() ? 0 : m_lines.size() - 1;
}

qreal ParagraphLayout::cursorX(std::size_t line, qsizetype relativePosition) const
{
    const QTextLine textLine = m_layout.lineAt(int(line));
    const qsizetype clamped = std::clamp<qsizetype>(relativePosition, 0, m_contentLength);
    return textLine.cursorToX(int(clamped));
}

template <typename Draw>
void ParagraphLayout::forEachDecorationRect(std::size_t line, QPointF origin, Draw&& draw) const
{
    if (m_decorations.empty() || line >= m_lines.size())
        return;
    const QTextLine textLine = m_layout.lineAt(int(line));
    const qsizetype lineStart = textLine.textStart();
    const qsizetype lineEnd = lineStart + textLine.textLength();
    const qreal baseline = origin.y() + textLine.y() + textLine.ascent();
    for (const Decoration& decoration : m_decorations) {
        const qsizetype from = std::max(decoration.start, lineStart);
        const qsizetype to = std::min(decoration.end, lineEnd);
        if (to <= from)
            continue;
        const qreal x0 = textLine.cursorToX(int(from));
        const qreal x1 = textLine.cursorToX(int(to));
        if (x0 == x1)
            continue;
        draw(QRectF(origin.x() + std::min(x0, x1), baseline + decoration.offset, std::abs(x1 - x0),
                    decoration.thickness),
             decoration);
    }
}

void ParagraphLayout::drawDecorations(QPainter* painter, std::size_t line, QPointF origin) const
{
    forEachDecorationRect(line, origin, [&](const QRectF& rect, const Decoration& decoration) {
        painter->fillRect(rect, decoration.color.isValid() ? decoration.color : painter->pen().color());
    });
}

QRectF ParagraphLayout::inkRect(std::size_t line) const
{
    if (line >= m_lines.size())
        return {};
    if (m_inkRects.size() != m_lines.size())
        m_inkRects.assign(m_lines.size(), std::nullopt);
    std::optional<QRectF>& ink = m_inkRects[line];
    if (ink)
        return *ink;
    // Glyph positions are the layout's, as the line's own rectangle is.
    QRectF united;
    const QTextLine textLine = m_layout.lineAt(int(line));
    for (const QGlyphRun& run : textLine.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype index = 0; index < std::min(glyphs.size(), positions.size()); ++index) {
            const QRectF box = font.boundingRect(glyphs[index]);
            if (!box.isEmpty())
                united |= box.translated(positions[index]);
        }
    }
    forEachDecorationRect(line, QPointF(), [&](const QRectF& rect, const Decoration&) { united |= rect; });
    ink = united;
    return *ink;
}

} // namespace Platform
