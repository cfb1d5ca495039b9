#include "StylingTestSupport.h"
#include "Support/MappedFontFiles.h"

#include <MarkdownEngine/Styling/MarkdownTableColumnLayout.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Text/FontMeasuringThread.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
namespace Attribute = Platform::TextAttribute;

namespace {

// The x of a position within its line as the layout manager lays it: each
// run's font, kerning as room after a character.
// The range laid out as the layout manager lays it, in lines of the width.
std::unique_ptr<QTextLayout> laidOut(const Platform::AttributedText& styled, TextRange line, qreal width)
{
    QList<QTextLayout::FormatRange> formats;
    styled.forEachRun(line, [&](TextRange run, const Platform::TextAttributes& attributes) {
        QTextCharFormat format;
        format.setFont(attributes.get<QFont>(Attribute::font).value_or(QFont()));
        if (const auto kern = attributes.get<double>(Attribute::kern)) {
            format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            format.setFontLetterSpacing(*kern);
        }
        formats.append({int(run.location - line.location), int(run.length), format});
    });
    auto layout = std::make_unique<QTextLayout>(styled.string().mid(line.location, line.length));
    layout->setFormats(formats);
    layout->beginLayout();
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine())
        textLine.setLineWidth(width);
    layout->endLayout();
    return layout;
}

qreal xOf(const Platform::AttributedText& styled, TextRange line, qsizetype position)
{
    return laidOut(styled, line, 100000)->lineAt(0).cursorToX(int(position - line.location));
}

const MarkdownTable& firstTable(const MarkdownASTStyler::Request& req)
{
    return req.document.blocks().first()->kind().as<MarkdownBlockKinds::Table>()->table;
}

} // namespace

QList<Platform::TextColumn> columnsAt(const Platform::AttributedText& styled, qsizetype position)
{
    const auto style = styled.attributeAs<Platform::TextParagraphStyle>(Attribute::paragraphStyle, position);
    return style ? style->columns() : QList<Platform::TextColumn>();
}

// Every row but the delimiter row carries the table's columns for the layout
// to fit: each column's narrowest line (its widest word's, at least 2.5 body
// sizes) and the line of its widest cell, with its alignment. Pipes and the
// blanks around cell contents take no room: the layout pads the cells.
TEST(TableStyling, RowsCarryTheColumnsAndPipesTakeNoRoom)
{
    const QString text = u"| Name | Amount |\n|:--|--:|\n| a | 1 |\n| longer name | 12345.5 |\n| b |  |\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::none());
    const auto result = MarkdownASTStyler::style(req);
    const Platform::AttributedText& styled = result.attributedString;
    const MarkdownTable& table = firstTable(req);
    const auto measured = [&](const QString& part) {
        const qsizetype at = text.indexOf(part);
        return MarkdownTableColumnLayout::width(TextRange{at, part.size()}, styled);
    };
    const auto line = [&](const QString& part) {
        const qsizetype at = text.indexOf(part);
        return MarkdownTableColumnLayout::lineWidth(TextRange{at, part.size()}, styled);
    };
    const qreal least = testConfiguration().bodySize * 2.5;
    const QList<Platform::TextColumn> columns = columnsAt(styled, table.rowRanges[0].location);
    ASSERT_EQ(columns.size(), 2);
    EXPECT_NEAR(columns[0].preferredWidth, line(u"longer name"_qs), 0.01);
    EXPECT_NEAR(columns[0].minimumWidth, std::max(least, line(u"longer"_qs)), 0.01);
    EXPECT_EQ(columns[0].alignment, Platform::TextAlignment::left);
    EXPECT_NEAR(columns[1].preferredWidth, std::max({least, line(u"Amount"_qs), line(u"12345.5"_qs)}), 0.01)
        << "the bold header counts";
    EXPECT_EQ(columns[1].alignment, Platform::TextAlignment::right);
    for (qsizetype row : {2, 3, 4}) {
        EXPECT_EQ(columnsAt(styled, table.rowRanges[row].location), columns) << row;
        const TextRange range = table.rowRanges[row];
        for (qsizetype pipe : MarkdownTableColumnLayout::pipeLocations(range, text))
            EXPECT_NEAR(xOf(styled, range, pipe + 1), xOf(styled, range, pipe), 0.01) << row << " " << pipe;
    }
    EXPECT_TRUE(columnsAt(styled, table.rowRanges[1].location).isEmpty()) << "the delimiter row";
    // Only the contents take room: "| longer name | 12345.5 |" is as wide as its two words.
    const TextRange longRow = table.rowRanges[3];
    const qsizetype closing = MarkdownTableColumnLayout::pipeLocations(longRow, text).last();
    EXPECT_NEAR(xOf(styled, longRow, closing + 1), measured(u"longer name"_qs) + measured(u"12345.5"_qs), 0.5);
}

// A column as wide as its widest cell holds that cell on one line, also
// when its last letter's ink reaches past its advance ("y", "f"), which
// Qt's line breaking counts: the first cell (from the row's opening pipe),
// a middle one and a last one, as the layout manager cuts the row.
TEST(TableStyling, TheWidestCellOfAColumnFitsItOnOneLine)
{
    const QString text = u"| big only | staff | Slowly |\n|---|---|--:|\n| x | y | z |\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::none());
    const auto result = MarkdownASTStyler::style(req);
    const Platform::AttributedText& styled = result.attributedString;
    const TextRange row = firstTable(req).rowRanges[0]; // the header, in bold
    const QList<qsizetype> pipes = MarkdownTableColumnLayout::pipeLocations(row, text);
    ASSERT_EQ(pipes.size(), 4);
    const QList<Platform::TextColumn> columns = columnsAt(styled, row.location);
    ASSERT_EQ(columns.size(), 3);
    const TextRange cells[] = {TextRange::fromBounds(row.location, pipes[1] + 1),
                               TextRange::fromBounds(pipes[1] + 1, pipes[2] + 1),
                               TextRange::fromBounds(pipes[2] + 1, row.end())};
    for (qsizetype column = 0; column < 3; ++column) {
        const TextRange cell = cells[column];
        SCOPED_TRACE(text.mid(cell.location, cell.length).toStdString());
        const QFontMetricsF metrics(*styled.attributeAs<QFont>(Attribute::font, cell.location + 2));
        ASSERT_LT(metrics.rightBearing(text[pipes[column + 1] - 2]), 0) << "the last letter's ink reaches out";
        ASSERT_GT(columns[column].preferredWidth, testConfiguration().bodySize * 2.5) << "the cell sets the width";
        EXPECT_EQ(laidOut(styled, cell, columns[column].preferredWidth)->lineCount(), 1);
        EXPECT_EQ(laidOut(styled, cell, columns[column].minimumWidth)->lineCount(), column == 0 ? 2 : 1)
            << "words wrap, never break";
    }
}

TEST(TableStyling, CellsInFallbackFontsAreMeasuredAndTheirFacesGoOnceMeasuringPauses)
{
    // The same fonts with nothing their own faces lack, then Chinese and an
    // emoji, which only fallback faces have.
    // The measuring thread's release on a clock the test moves.
    const auto clock = std::make_shared<Platform::ManualScheduler>();
    Platform::FontMeasuringThread::shared().setScheduler(clock);
    const auto plain = request(u"| Head | b |\n|---|---|\n| text | x |\n"_qs, MarkdownSourceEditorState::none());
    MarkdownASTStyler::style(plain);
    const QSet<QString> before = KelvoTest::mappedFontFiles();
    const QString text = u"| Head 中文 | b |\n|---|---|\n| 中文字 | x |\n| 🚀 and text | y |\n| ascii | z |\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::none());
    const auto result = MarkdownASTStyler::style(req);

    clock->advance(Platform::Scheduler::seconds(Platform::FontMeasuringThread::releaseDelay));
    EXPECT_FALSE(Platform::FontMeasuringThread::shared().isRunning());
    Platform::FontMeasuringThread::shared().setScheduler(nullptr);
    const QSet<QString> after = KelvoTest::mappedFontFiles();
    EXPECT_TRUE(before.contains(after)) << QStringList((after - before).values()).join(u", ").toStdString();

    // The first column is as wide as its widest cell, the one in fallback faces.
    const MarkdownTable& table = firstTable(req);
    const qsizetype rocket = text.indexOf(u"🚀"_qs);
    const qreal widest = MarkdownTableColumnLayout::width(TextRange{rocket, 11}, result.attributedString);
    EXPECT_GT(widest, MarkdownTableColumnLayout::width(TextRange{rocket + 3, 8}, result.attributedString));
    for (qsizetype row : {0, 2, 3, 4}) {
        const QList<Platform::TextColumn> columns = columnsAt(result.attributedString, table.rowRanges[row].location);
        ASSERT_EQ(columns.size(), 2) << row;
        EXPECT_NEAR(columns[0].preferredWidth, widest, 0.01) << row;
    }
}

TEST(TableStyling, ASecondLayoutPassChangesNothing)
{
    const QString text = u"| a | b |\n|:-:|---|\n| centred | x |\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::none());
    const auto result = MarkdownASTStyler::style(req);
    Platform::AttributedText again = result.attributedString;
    MarkdownTableColumnLayout::apply(again, {firstTable(req)}, req.config);
    EXPECT_EQ(again, result.attributedString);
    bool kerned = false;
    for (const auto& run : result.attributedString.runs())
        kerned |= run.attributes.contains(Attribute::kern);
    EXPECT_TRUE(kerned);
}

TEST(TableStyling, AMalformedTableIsLeftUntouched)
{
    const QString text = u"| a | b |\n|---|---|\nc | d |\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::none());
    ASSERT_TRUE(req.document.blocks().first()->kind().isTable());
    EXPECT_FALSE(MarkdownTableColumnLayout::isWellFormed(firstTable(req), text));
    const auto result = MarkdownASTStyler::style(req);
    for (const auto& run : result.attributedString.runs()) {
        EXPECT_FALSE(run.attributes.contains(Attribute::kern));
        EXPECT_FALSE(run.attributes.contains(Attribute::kelvoTableGrid));
        const auto style = run.attributes.get<Platform::TextParagraphStyle>(Attribute::paragraphStyle);
        EXPECT_TRUE(!style || style->columns().isEmpty());
    }
    for (const auto& fragment : result.fragments.fragments(Role::table))
        EXPECT_NE(fragment.priority, 9); // no hidden pipes
    const auto cells = result.fragments.fragments(Role::tableCell);
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(cells[0].attributes.get<QFont>(Attribute::font)->bold());
}

TEST(TableStyling, EscapedPipesAndTheDelimiterRow)
{
    const QString text = u"| a \\| b | c |\n|---|---|\n| 1 | 2 |\n"_qs;
    EXPECT_EQ(MarkdownTableColumnLayout::pipeLocations(TextRange{0, 14}, text), (QList<qsizetype>{0, 9, 13}));
    EXPECT_EQ(MarkdownTableColumnLayout::pipeLocations(TextRange{5, 2}, text), (QList<qsizetype>{5}));

    const qsizetype separator = text.indexOf(u"|---");
    const auto away = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
    const auto rule = away.fragments.fragments(Role::tableRule);
    ASSERT_EQ(rule.size(), 2u);
    const auto line
        = away.attributedString.attributeAs<Platform::TextParagraphStyle>(Attribute::paragraphStyle, separator);
    EXPECT_EQ(line->maximumLineHeight(), 1.0);

    const auto on = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(separator + 1)));
    const auto alignment = on.fragments.fragments(Role::tableAlignment);
    ASSERT_EQ(alignment.size(), 1u);
    EXPECT_NEAR(alignment[0].attributes.get<QFont>(Attribute::font)->pointSizeF(), testConfiguration().bodySize * 0.85,
                0.01);
}

// Widths are kept by each shown run's font and length with the characters:
// the same characters split between fonts at another place, or hidden in
// part, are measured again rather than answered with the first one's width.
TEST(TableStyling, KeptWidthsTellRunsApart)
{
    const QFont large(u"DejaVu Sans"_qs, 30);
    const QFont small(u"DejaVu Sans"_qs, 10);
    Platform::AttributedText styled(u"abcabcabc"_qs);
    const auto fontOver = [&](const QFont& font, TextRange range) { styled.addAttribute(Attribute::font, font, range); };
    fontOver(large, TextRange{0, 2}); // "ab" large, "c" small
    fontOver(small, TextRange{2, 1});
    fontOver(large, TextRange{3, 1}); // "a" large, "bc" small
    fontOver(small, TextRange{4, 2});
    fontOver(large, TextRange{6, 3}); // "abc" large, "b" hidden
    styled.addAttribute(Attribute::kelvoHidden, true, TextRange{7, 1});

    const qreal bigFirst = MarkdownTableColumnLayout::width(TextRange{0, 3}, styled);
    const qreal bigLast = MarkdownTableColumnLayout::width(TextRange{3, 3}, styled);
    const qreal withHidden = MarkdownTableColumnLayout::width(TextRange{6, 3}, styled);
    EXPECT_GT(bigFirst, bigLast + 5);
    EXPECT_NEAR(bigLast, MarkdownTableColumnLayout::width(TextRange{3, 1}, styled)
                             + MarkdownTableColumnLayout::width(TextRange{4, 2}, styled),
                1);
    EXPECT_LT(withHidden, MarkdownTableColumnLayout::width(TextRange{0, 2}, styled) + 1)
        << "the hidden character takes no room";
    EXPECT_GT(withHidden, MarkdownTableColumnLayout::width(TextRange{6, 1}, styled) + 5);
}

// A cell in one run is measured without formats; its width is to the last
// bit the one its run's format gives, in every font the styling uses (kerned
// pairs, ligatures, blanks, tabs, characters from fallback faces), and a cell
// in two fonts is still laid out with a format for each.
TEST(TableStyling, ACellInOneRunMeasuresAsItsFormatLaysItOut)
{
    const auto withFormats = [](const QString& text, const QList<std::pair<QFont, qsizetype>>& runs) {
        QList<QTextLayout::FormatRange> formats;
        qsizetype start = 0;
        for (const auto& [font, length] : runs) {
            QTextCharFormat format;
            format.setFont(font);
            formats.append({int(start), int(length), format});
            start += length;
        }
        formats.last().length += 1;
        QTextLayout layout(text + u'|');
        layout.setFont(formats.first().format.font());
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        return line.cursorToX(int(text.size()));
    };
    QFont bold(u"DejaVu Serif"_qs, 13);
    bold.setBold(true);
    QFont italic(u"DejaVu Serif"_qs, 13);
    italic.setItalic(true);
    QFont unhinted(u"DejaVu Sans"_qs, 11);
    unhinted.setHintingPreference(QFont::PreferNoHinting);
    const QList<QFont> fonts{QFont(u"DejaVu Serif"_qs, 13), bold, italic, QFont(u"DejaVu Sans Mono"_qs, 12),
                             QFont(u"DejaVu Serif"_qs, 26), unhinted};
    const QStringList cells{u"AVATAR Te Wa yo"_qs, u"office ffi fl"_qs, u"  "_qs,        u"1,234.50"_qs,
                            u"naïve café"_qs,      u"a\tb"_qs,          u"中文 and 🚀"_qs, u"x"_qs};
    for (const QFont& font : fonts) {
        for (const QString& cell : cells) {
            Platform::AttributedText styled(cell);
            styled.addAttribute(Attribute::font, font, TextRange{0, cell.size()});
            EXPECT_EQ(MarkdownTableColumnLayout::width(TextRange{0, cell.size()}, styled),
                      withFormats(cell, {{font, cell.size()}}))
                << font.toString().toStdString() << " " << cell.toStdString();
        }
        // Two fonts, two runs: the shaping stops where they meet ("AV" is a kerned pair).
        const QFont other = font == fonts.first() ? fonts.last() : fonts.first();
        const QString pair = u"AV AV"_qs;
        Platform::AttributedText styled(pair);
        styled.addAttribute(Attribute::font, font, TextRange{0, 1});
        styled.addAttribute(Attribute::font, other, TextRange{1, 4});
        EXPECT_EQ(MarkdownTableColumnLayout::width(TextRange{0, 5}, styled), withFormats(pair, {{font, 1}, {other, 4}}))
            << font.toString().toStdString();
    }
}

// A cell's spans lie above the table's and the cells' own fragments:
// emphasis and links keep their styling in a cell, and in the bold
// header emphasis is bold made italic. With the caret on the row or away.
TEST(TableStyling, InlineStylingSurvivesInCells)
{
    const MarkdownEditorConfiguration config = testConfiguration();
    const MarkdownEditorTheme& theme = config.theme;
    QColor link = theme.link;
    link.setAlphaF(float(config.link.activeLinkAlpha));
    const QString text = u"| *Head* | Note |\n|---|---|\n| a | *em* and **strong** and [link](http://x.org) |\n"_qs;
    const struct {
        const char* probe;
        bool bold;
        bool italic;
        QColor color;
    } probes[] = {
        {"Head", true, true, theme.bodyText},    {"Note", true, false, theme.bodyText},
        {"a |", false, false, theme.bodyText},   {"em", false, true, theme.bodyText},
        {"strong", true, false, theme.bodyText}, {"link", false, false, link},
    };
    for (const qsizetype caret : {qsizetype(-1), text.indexOf(u"strong")}) {
        const auto result = MarkdownASTStyler::style(
            request(text, caret < 0 ? MarkdownSourceEditorState::none() : MarkdownSourceEditorState::caret(caret)));
        const Platform::AttributedText& styled = result.attributedString;
        EXPECT_TRUE(styled.attributeAs<bool>(Attribute::kelvoTableGrid, 0).value_or(false));
        for (const auto& probe : probes) {
            const qsizetype at = text.indexOf(QString::fromUtf8(probe.probe));
            const QFont font = styled.attributeAs<QFont>(Attribute::font, at).value_or(QFont());
            EXPECT_EQ(font.bold(), probe.bold) << probe.probe << " caret " << caret;
            EXPECT_EQ(font.italic(), probe.italic) << probe.probe << " caret " << caret;
            EXPECT_EQ(styled.attributeAs<QColor>(Attribute::foregroundColor, at), probe.color)
                << probe.probe << " caret " << caret;
        }
    }
}

// A cell's "\|" is the table's escape, read before the cell's spans: its
// backslash hides wherever it stands in the cell (plain text, code, a
// link's destination), once, with the caret on the row or away; the pipe
// itself stays.
TEST(TableStyling, ATablesEscapedPipeHidesItsBackslashInsideCode)
{
    const struct {
        const char* row;
        const char* backslashBefore; // the text right after the hidden backslash
        bool pipeShownAway;          // false: a hidden destination holds it
    } cases[] = {
        {"| x \\| y | z |", "| y", true},       {"| x | `c \\| d` |", "| d`", true},
        {"| x | ``c \\| d`` |", "| d``", true}, {"| **x \\| y** | z |", "| y**", true},
        {"| [l](a\\|b) | z |", "|b)", false},   {"| `a \\\\| b` | z |", "| b`", true},
    };
    for (const auto& c : cases) {
        const QString text = u"| h | i |\n|---|---|\n"_qs + QString::fromUtf8(c.row) + u"\n"_qs;
        const qsizetype backslash = text.indexOf(QString::fromUtf8(c.backslashBefore)) - 1;
        ASSERT_EQ(text[backslash], u'\\') << c.row;
        for (const qsizetype caret : {qsizetype(-1), backslash + 2}) {
            const auto result = MarkdownASTStyler::style(
                request(text, caret < 0 ? MarkdownSourceEditorState::none() : MarkdownSourceEditorState::caret(caret)));
            EXPECT_TRUE(result.fragments.isHidden(backslash)) << c.row << " caret " << caret;
            if (caret >= 0 || c.pipeShownAway) {
                EXPECT_FALSE(result.fragments.isHidden(backslash + 1)) << c.row << " caret " << caret;
            }
            std::size_t escapes = 0;
            for (const MarkdownEditorFragment& fragment : result.fragments.fragments(TextRange{backslash, 1}))
                escapes += fragment.role == Role::escapeMarker ? 1 : 0;
            EXPECT_EQ(escapes, 1u) << c.row << " caret " << caret;
        }
    }
}
