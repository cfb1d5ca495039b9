#include "MarkdownEngine/Styling/MarkdownTableColumnLayout.h"

#include "MarkdownEngine/Styling/MarkdownASTStyler.h"

#include <Platform/Text/FontMeasuringThread.h>

#include <QtCore/QHash>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QRawFont>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

namespace MarkdownEngine::MarkdownTableColumnLayout {

using Platform::TextAttributes;
using Platform::TextRange;
namespace Attribute = Platform::TextAttribute;

namespace {

// One QTextLayout for every measurement of the process, and the widths kept
// by text and fonts (cells and blanks repeat a lot, and a restyle after a
// keystroke measures nearly the same cells again). The widths are dropped
// when the fonts on offer or the primary screen change, and when too many
// have piled up.
class Measurer {
public:
    static Measurer& shared()
    {
        static Measurer measurer;
        return measurer;
    }

    // The application's font as it is now, for runs without a font of their own.
    void takeDefaultFont()
    {
        m_defaultFont = QFont();
        m_lastAttributes = {};
    }

    void beginPass()
    {
        takeDefaultFont();
        if (!m_stale.exchange(false) && m_cache.size() + m_characters.size() + m_overhangs.size() < 50'000
            && m_fonts.size() < 64)
            return;
        m_cache.clear();
        m_characters.clear();
        m_overhangs.clear();
        m_fonts.clear();
        m_primaryFaces.clear();
    }

    qreal width(TextRange range, const Platform::AttributedText& styled)
    {
        if (range.length < 1 || range.end() > styled.length())
            return 0;
        // One character, the most common question (every pipe and blank of
        // a table): keyed by its font and code unit alone, with no text built.
        if (range.length == 1) {
            const TextAttributes& attributes = styled.attributes(range.location);
            if (attributes.flag(Attribute::kelvoHidden))
                return 0;
            const quint64 key = (quint64(fontIndexOf(attributes)) << 16) | styled.string()[range.location].unicode();
            if (const auto found = m_characters.constFind(key); found != m_characters.constEnd())
                return *found;
            const qreal result = measure(range, styled);
            m_characters.insert(key, result);
            return result;
        }
        // Each shown run as its font and length in three units, then its
        // characters: built in one buffer kept from call to call, since
        // nearly every question is answered from the cache.
        m_key.resize(0); // keeps the buffer, unlike clear()
        styled.forEachRun(range, [&](TextRange run, const TextAttributes& attributes) {
            if (attributes.flag(Attribute::kelvoHidden))
                return;
            const int font = fontIndexOf(attributes);
            const char16_t header[] = {char16_t(font), char16_t(run.length & 0xFFFF), char16_t(run.length >> 16)};
            m_key.append(QStringView(header, 3));
            m_key.append(QStringView(styled.string()).sliced(run.location, run.length));
        });
        if (m_key.isEmpty())
            return 0;
        if (const auto found = m_cache.constFind(m_key); found != m_cache.constEnd())
            return *found;
        const qreal result = measure(range, styled);
        m_cache.insert(m_key, result);
        return result;
    }

    // The ink of the range's last shown character past its advance ('y',
    // 'f', italics): Qt's line breaker counts it against a line's width, so
    // text as wide as its column would otherwise wrap. A character beyond
    // the Basic Multilingual Plane or missing from its font's own face counts
    // none (asking would load fallback faces here).
    qreal overhang(TextRange range, const Platform::AttributedText& styled)
    {
        if (range.length < 1 || range.end() > styled.length())
            return 0;
        // Back over hidden runs, a run at a time (a link's hidden address is long).
        qsizetype last = range.end() - 1;
        TextRange run;
        while (last >= range.location && styled.attributes(last, &run).flag(Attribute::kelvoHidden))
            last = run.location - 1;
        if (last < range.location)
            return 0;
        const QChar character = styled.string()[last];
        const int font = fontIndexOf(styled.attributes(last));
        if (character.isSurrogate() || !coversAll(font, QStringView(&character, 1)))
            return 0;
        const quint64 key = (quint64(font) << 16) | character.unicode();
        if (const auto found = m_overhangs.constFind(key); found != m_overhangs.constEnd())
            return *found;
        const qreal result = std::max<qreal>(-QFontMetricsF(m_fonts[font]).rightBearing(character), 0);
        m_overhangs.insert(key, result);
        return result;
    }

    // The width a line needs to hold the range's shown characters: their
    // advance and the last one's overhang.
    qreal lineWidth(TextRange range, const Platform::AttributedText& styled)
    {
        const qreal advance = width(range, styled);
        return advance > 0 ? advance + overhang(range, styled) : 0;
    }

private:
    // The laid-out width of the range's shown characters in their fonts.
    qreal measure(TextRange range, const Platform::AttributedText& styled)
    {
        QString string;
        QList<QTextLayout::FormatRange> formats;
        std::optional<QFont> font; // the first shown run's
        bool fallsBack = false;
        styled.forEachRun(range, [&](TextRange run, const TextAttributes& attributes) {
            if (attributes.flag(Attribute::kelvoHidden))
                return;
            const QStringView text = QStringView(styled.string()).sliced(run.location, run.length);
            const int index = fontIndexOf(attributes);
            if (!fallsBack)
                fallsBack = !coversAll(index, text);
            if (!font) {
                font = attributes.get<QFont>(Attribute::font).value_or(QFont());
            } else {
                // A second run: each has a format, which also splits the items where the runs meet.
                if (formats.isEmpty())
                    formats.append({0, int(string.size()), charFormat(*font)});
                formats.append({int(string.size()), int(run.length),
                                charFormat(attributes.get<QFont>(Attribute::font).value_or(QFont()))});
            }
            string.append(text);
        });
        if (string.isEmpty())
            return 0;
        // The x of a pipe appended in the last character's format is the width.
        if (!formats.isEmpty())
            formats.last().length += 1;
        string.append(u'|');
        if (!fallsBack)
            return widthOf(m_layout, string, *font, formats);
        qreal result = 0;
        // The fallback faces this loads go with the measuring thread once
        // measuring pauses: a table far from the view then costs no faces.
        Platform::FontMeasuringThread::shared().run([&] {
            QTextLayout layout;
            result = widthOf(layout, string, *font, formats);
        });
        return result;
    }

    static QTextCharFormat charFormat(const QFont& font)
    {
        QTextCharFormat format;
        format.setFont(font);
        return format;
    }

    // A single run is laid out in the layout's font, with no formats: the
    // same items in the same font as one format over all of it would give,
    // without the cost of making and resolving the format (as much as the
    // shaping of a short cell).
    static qreal widthOf(QTextLayout& layout, const QString& string, const QFont& font,
                         const QList<QTextLayout::FormatRange>& formats)
    {
        // Glyphs kept past endLayout(): without them cursorToX() shapes the
        // text a second time.
        layout.setCacheEnabled(true);
        layout.setText(string);
        layout.setFont(formats.isEmpty() ? font : formats.first().format.font());
        if (!formats.isEmpty())
            layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        const qreal result = line.isValid() ? line.cursorToX(int(string.size() - 1)) : 0;
        if (!formats.isEmpty())
            layout.clearFormats();
        return result;
    }

    // Whether the font's own face has every character (its fallbacks are
    // never loaded to tell). ASCII is taken as covered: nearly every cell is
    // ASCII alone, and a face that lacked some would only load its fallbacks
    // here, measuring the same.
    bool coversAll(int fontIndex, QStringView text)
    {
        const auto beyondAscii = std::find_if(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
        if (beyondAscii == text.end())
            return true;
        std::optional<QRawFont>& face = m_primaryFaces[fontIndex];
        if (!face)
            face = QRawFont::fromFont(m_fonts[fontIndex]);
        if (!face->isValid())
            return false;
        for (qsizetype i = beyondAscii - text.begin(); i < text.size(); ++i) {
            uint character = text[i].unicode();
            if (QChar::isHighSurrogate(character) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                character = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode()), ++i;
            if (!face->supportsCharacter(character))
                return false;
        }
        return true;
    }

    // The run's font without copying it; a run without one measures in the
    // default font, made once per pass (making one asks the application).
    const QFont& fontOf(const TextAttributes& attributes) const
    {
        if (const Platform::AttributeValue* value = attributes.value(Attribute::font))
            if (const QFont* font = std::get_if<QFont>(value))
                return *font;
        return m_defaultFont;
    }

    // The index of the run's font; runs sharing their attributes (every
    // blank and pipe of a table's rows) skip comparing fonts.
    int fontIndexOf(const TextAttributes& attributes)
    {
        if (attributes.identity() != nullptr && attributes.identity() == m_lastAttributes.identity())
            return m_lastAttributesFont;
        m_lastAttributesFont = fontIndex(fontOf(attributes));
        m_lastAttributes = attributes;
        return m_lastAttributesFont;
    }

    int fontIndex(const QFont& font)
    {
        // Neighbouring characters mostly share a font, and comparing a font
        // with a copy of itself is a pointer comparison.
        if (m_lastFont < m_fonts.size() && m_fonts[m_lastFont] == font)
            return int(m_lastFont);
        for (qsizetype i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i] == font)
                return int(m_lastFont = i);
        m_fonts.append(font);
        m_primaryFaces.append(std::nullopt);
        return int(m_lastFont = m_fonts.size() - 1);
    }

    Measurer()
    {
        if (qGuiApp) {
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [this] { m_stale = true; });
            QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, [this] { m_stale = true; });
        }
    }

    std::atomic<bool> m_stale = false;
    QTextLayout m_layout;
    QHash<QString, qreal> m_cache;
    QString m_key; // the key width() built last
    QHash<quint64, qreal> m_characters;
    QHash<quint64, qreal> m_overhangs; // keyed as m_characters
    QList<QFont> m_fonts;
    QList<std::optional<QRawFont>> m_primaryFaces; // m_fonts' own faces, without their fallbacks, made when asked
    qsizetype m_lastFont = 0;
    // Kept, so its entries stay where identity() points while the index is used.
    TextAttributes m_lastAttributes;
    int m_lastAttributesFont = 0;
    QFont m_defaultFont;
};

struct Segment {
    qsizetype pipe = 0;
    TextRange range;
    qreal leading = 0;
    qreal content = 0;
    qreal trailing = 0;
    int column = 0;
    TextRange contentRange;
};

// The widest stretch of the content that no line may break, by the line
// breaking rules (its trailing blanks left out), as a line must be to hold
// it: the narrowest the cell can be without breaking a word. Content no
// wider than least is not split.
qreal widestUnbreakable(TextRange content, QStringView text, const Platform::AttributedText& styled, qreal least,
                        Measurer& measurer)
{
    const qreal whole = measurer.lineWidth(content, styled);
    if (whole <= least)
        return whole;
    const QString cell = text.sliced(content.location, content.length).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, cell);
    qreal widest = 0;
    qsizetype start = 0;
    while (start < cell.size()) {
        qsizetype stop = finder.toNextBoundary();
        if (stop < 0 || stop > cell.size())
            stop = cell.size();
        if (stop <= start)
            break;
        qsizetype end = stop;
        while (end > start && cell[end - 1].isSpace())
            --end;
        if (end > start)
            widest = std::max(widest, measurer.lineWidth(TextRange{content.location + start, end - start}, styled));
        start = stop;
    }
    return widest;
}

std::vector<Segment> segments(TextRange row, QStringView text, const Platform::AttributedText& styled,
                              qsizetype columns)
{
    std::vector<Segment> result;
    const QList<qsizetype> pipes = pipeLocations(row, text);
    Measurer& measurer = Measurer::shared();
    for (qsizetype index = 0; index < pipes.size() && qsizetype(result.size()) < columns; ++index) {
        const qsizetype start = pipes[index] + 1;
        const bool last = index + 1 == pipes.size();
        const qsizetype stop = std::max(start, last ? row.end() : pipes[index + 1]);
        const TextRange range = TextRange::fromBounds(start, stop);
        const QStringView cell = text.sliced(start, stop - start);
        if (last && cell.trimmed().isEmpty())
            break;
        qsizetype first = 0;
        while (first < cell.size() && cell[first] == u' ')
            ++first;
        qsizetype end = cell.size();
        while (end > first && cell[end - 1] == u' ')
            --end;
        const TextRange content
            = first == cell.size() ? TextRange{stop, 0} : TextRange::fromBounds(start + first, start + end);
        Segment segment;
        segment.pipe = pipes[index];
        segment.range = range;
        segment.contentRange = content;
        segment.leading = measurer.width(TextRange::fromBounds(start, content.location), styled);
        segment.content = measurer.lineWidth(content, styled);
        segment.trailing = measurer.width(TextRange::fromBounds(content.end(), stop), styled);
        segment.column = int(result.size());
        result.push_back(segment);
    }
    return result;
}

} // namespace

QList<qsizetype> pipeLocations(TextRange row, QStringView text)
{
    QList<qsizetype> pipes;
    if (row.length < 1 || row.location < 0 || row.end() > text.size())
        return pipes;
    for (qsizetype i = row.location; i < row.end(); ++i)
        if (text[i] == u'|' && (i == row.location || text[i - 1] != u'\\'))
            pipes.append(i);
    return pipes;
}

std::optional<TextRange> extraCells(TextRange row, QStringView text, qsizetype columns)
{
    const QList<qsizetype> pipes = pipeLocations(row, text);
    if (columns < 1 || pipes.size() <= columns)
        return std::nullopt;
    const TextRange extra = TextRange::fromBounds(pipes[columns] + 1, row.end());
    if (text.sliced(extra.location, extra.length).trimmed().isEmpty())
        return std::nullopt;
    return extra;
}

bool isWellFormed(const MarkdownTable& table, QStringView text)
{
    if (table.alignments.isEmpty() || table.rowRanges.size() < 2)
        return false;
    for (qsizetype index = 0; index < table.rowRanges.size(); ++index) {
        if (index == 1)
            continue;
        const TextRange row = table.rowRanges[index];
        const QList<qsizetype> pipes = pipeLocations(row, text);
        if (pipes.isEmpty())
            return false;
        for (qsizetype i = row.location; i < pipes.first(); ++i)
            if (text[i] != u' ' && text[i] != u'\t')
                return false;
    }
    return true;
}

qreal width(TextRange range, const Platform::AttributedText& text)
{
    Measurer& measurer = Measurer::shared();
    measurer.takeDefaultFont();
    return measurer.width(range, text);
}

qreal lineWidth(TextRange range, const Platform::AttributedText& text)
{
    Measurer& measurer = Measurer::shared();
    measurer.takeDefaultFont();
    return measurer.lineWidth(range, text);
}

void apply(Platform::AttributedText& styled, const QList<MarkdownTable>& tables,
           const MarkdownEditorConfiguration& config)
{
    if (config.rawSourceMode || styled.isEmpty() || tables.isEmpty())
        return;
    const QString text = styled.string();
    const qreal P = MarkdownASTStyler::bodyFont(config).pointSizeF();
    const qreal minimumWidth = P * 2.5;
    const qreal pad = std::max(config.table.cellHorizontalPadding, 4.0);
    Measurer& measurer = Measurer::shared();
    measurer.beginPass();
    std::vector<Platform::AttributedText::Layer> layers;
    std::vector<TextRange> removals;
    std::vector<Platform::AttributedText::Layer> styles;
    qreal lastKern = 0; // the kern of the last layer
    // One set per kern value and per row style: layers sharing a set share
    // its merges with the runs below them, where a set of each pipe's own
    // would merge once per pipe.
    std::vector<std::pair<qreal, TextAttributes>> kernSets;
    const auto kernSet = [&kernSets](qreal kern) {
        const auto found = std::find_if(kernSets.begin(), kernSets.end(),
                                        [kern](const auto& entry) { return entry.first == kern; });
        if (found != kernSets.end())
            return found->second;
        kernSets.emplace_back(kern, TextAttributes{{Attribute::kern, double(kern)}});
        return kernSets.back().second;
    };

    for (const MarkdownTable& table : tables) {
        if (table.range.location < 0 || table.range.end() > styled.length() || table.range.isEmpty())
            continue;
        if (!styled.attributes(table.range.location).flag(Attribute::kelvoTableGrid) || !isWellFormed(table, text))
            continue;
        const qsizetype columns = table.alignments.size();
        std::vector<TextRange> rowRanges;
        std::vector<std::vector<Segment>> rows;
        for (qsizetype index = 0; index < table.rowRanges.size(); ++index) {
            if (index == 1)
                continue;
            rowRanges.push_back(table.rowRanges[index]);
            rows.push_back(segments(table.rowRanges[index], text, styled, columns));
        }

        QList<Platform::TextColumn> columnWidths(columns, Platform::TextColumn{minimumWidth, minimumWidth});
        for (const auto& row : rows) {
            for (const Segment& segment : row) {
                Platform::TextColumn& column = columnWidths[segment.column];
                column.preferredWidth = std::max(column.preferredWidth, segment.content);
                if (!segment.contentRange.isEmpty())
                    column.minimumWidth = std::max(
                        column.minimumWidth,
                        widestUnbreakable(segment.contentRange, text, styled, column.minimumWidth, measurer));
            }
        }
        for (qsizetype column = 0; column < columns; ++column) {
            Platform::TextColumn& width = columnWidths[column];
            width.minimumWidth = std::min(width.minimumWidth, width.preferredWidth);
            const MarkdownTableAlignment alignment = table.alignments[column];
            width.alignment = alignment == MarkdownTableAlignment::right    ? Platform::TextAlignment::right
                              : alignment == MarkdownTableAlignment::center ? Platform::TextAlignment::center
                                                                            : Platform::TextAlignment::left;
        }
        // Cells past the columns get one more column, outside the grid, as
        // wide as the widest row of them, their leading blanks taking no
        // room. Its least width is all of it: squeezed with the others in
        // proportion to their least widths, it would otherwise stand a
        // letter or two wide beside columns of long words.
        std::optional<Platform::TextColumn> extraColumn;
        std::vector<TextRange> extraBlanks;
        for (const TextRange row : rowRanges) {
            const std::optional<TextRange> extra = extraCells(row, text, columns);
            if (!extra)
                continue;
            qsizetype start = extra->location;
            while (text[start] == u' ')
                ++start;
            extraBlanks.push_back(TextRange::fromBounds(extra->location, start));
            const qreal width = measurer.lineWidth(TextRange::fromBounds(start, extra->end()), styled);
            if (!extraColumn)
                extraColumn = Platform::TextColumn{0, 0, Platform::TextAlignment::left};
            extraColumn->preferredWidth = std::max(extraColumn->preferredWidth, width);
            extraColumn->minimumWidth = extraColumn->preferredWidth;
        }
        if (extraColumn)
            columnWidths.append(*extraColumn);

        // The kern wanted at each character of the table, by offset from its start; NaN: none.
        std::vector<qreal> kerns(std::size_t(table.range.length), std::numeric_limits<qreal>::quiet_NaN());
        const auto takesNoRoom = [&](qsizetype location) {
            const qsizetype offset = location - table.range.location;
            if (offset >= 0 && offset < table.range.length)
                kerns[std::size_t(offset)] = -measurer.width(TextRange{location, 1}, styled);
        };
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const TextRange row = rowRanges[index];
            const QList<qsizetype> pipes = pipeLocations(row, text);
            // The blanks before the row's first pipe and the pipes of its
            // columns: the layout pads and rules the cells itself. Cells past
            // the columns keep their pipes.
            for (qsizetype i = row.location; i < (pipes.isEmpty() ? row.location : pipes.first()); ++i)
                takesNoRoom(i);
            for (qsizetype pipe : pipes.first(std::min(pipes.size(), columns + 1)))
                takesNoRoom(pipe);
            for (const Segment& segment : rows[index])
                for (qsizetype i = segment.range.location; i < segment.range.end(); ++i)
                    if (!segment.contentRange.contains(i) || segment.contentRange.isEmpty())
                        takesNoRoom(i);
        }
        for (const TextRange blanks : extraBlanks)
            for (qsizetype i = blanks.location; i < blanks.end(); ++i)
                takesNoRoom(i);

        // Each row's paragraph style gains the table's columns, written only where it differs.
        for (const TextRange row : rowRanges) {
            if (row.isEmpty())
                continue;
            Platform::TextParagraphStyle style = styled.attributes(row.location)
                                                     .get<Platform::TextParagraphStyle>(Attribute::paragraphStyle)
                                                     .value_or(Platform::TextParagraphStyle());
            if (style.columns() == columnWidths && style.columnPadding() == pad)
                continue;
            style.setColumns(columnWidths);
            style.setColumnPadding(pad);
            if (!styles.empty()
                && styles.back().attributes.get<Platform::TextParagraphStyle>(Attribute::paragraphStyle) == style)
                styles.push_back({row, styles.back().attributes});
            else
                styles.push_back({row, TextAttributes{{Attribute::paragraphStyle, style}}});
        }

        // Changed characters only; new values are laid in one sweep, since a
        // single change shifts the whole run vector of a large note.
        // One walk over the runs instead of a run lookup per character.
        styled.forEachRun(table.range, [&](TextRange run, const TextAttributes& attributes) {
            const std::optional<double> current = attributes.get<double>(Attribute::kern);
            for (qsizetype i = run.location; i < run.end(); ++i) {
                const qreal wanted = kerns[std::size_t(i - table.range.location)];
                if (!std::isnan(wanted)) {
                    if (!current || std::abs(*current - wanted) >= 0.25) {
                        // Neighbours wanting the same kern (the blanks of a
                        // padded cell) share one layer.
                        if (!layers.empty() && layers.back().range.end() == i && lastKern == wanted)
                            ++layers.back().range.length;
                        else
                            layers.push_back({TextRange{i, 1}, kernSet(wanted)});
                        lastKern = wanted;
                    }
                } else if (current && *current != 0) {
                    if (!removals.empty() && removals.back().end() == i)
                        ++removals.back().length;
                    else
                        removals.push_back(TextRange{i, 1});
                }
            }
        });
    }
    for (const TextRange& range : removals)
        styled.removeAttribute(Attribute::kern, range);
    if (!layers.empty())
        styled.addAttributesInOrder(layers);
    if (!styles.empty())
        styled.addAttributesInOrder(styles);
}

} // namespace MarkdownEngine::MarkdownTableColumnLayout
