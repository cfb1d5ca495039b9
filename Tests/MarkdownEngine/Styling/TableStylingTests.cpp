#include "StylingTestSupport.h"
#include "Support/MappedFontFiles.h"

#include <MarkdownEngine/Styling/MarkdownTableColumnLayout.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Text/FontMeasuringThread.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QTextLayout>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
namespace Attribute = Platform::TextAttribute;

namespace {

// The x of a position within its line as the layout manager lays it: each
// run's font, kerning as room after a character.
qreal xOf(const Platform::AttributedText& styled, TextRange line, qsizetype position)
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
    QTextLayout layout(styled.string().mid(line.location, line.length));
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(100000);
    layout.endLayout();
    return textLine.cursorToX(int(position - line.location));
}

const MarkdownTable& firstTable(const MarkdownASTStyler::Request& req)
{
    return req.document.blocks().first()->kind().as<MarkdownBlockKinds::Table>()->table;
}

} // namespace

TEST(TableStyling, RightAlignedCellsEndAtOneX)
{
    const QString text = u"| Name | Amount |\n|:--|--:|\n| a | 1 |\n| longer name | 12345.5 |\n| b |  |\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::none());
    const auto result = MarkdownASTStyler::style(req);
    const MarkdownTable& table = firstTable(req);
    std::vector<qreal> ends;
    std::vector<qreal> starts;
    for (qsizetype row : {0, 2, 3}) {
        const TextRange line = table.rowRanges[row];
        const auto pipes = MarkdownTableColumnLayout::pipeLocations(line, text);
        ASSERT_EQ(pipes.size(), 3);
        qsizetype contentEnd = pipes[2];
        while (text[contentEnd - 1] == u' ')
            --contentEnd;
        ends.push_back(xOf(result.attributedString, line, contentEnd));
        qsizetype contentStart = pipes[0] + 1;
        while (text[contentStart] == u' ')
            ++contentStart;
        starts.push_back(xOf(result.attributedString, line, contentStart));
    }
    for (std::size_t i = 1; i < ends.size(); ++i) {
        EXPECT_NEAR(ends[i], ends[0], 0.5);
        EXPECT_NEAR(starts[i], starts[0], 0.5); // left-aligned column
    }
    // The blank cell still takes the whole column: its closing pipe stands where the others do.
    const TextRange blankRow = table.rowRanges[4];
    const auto blankPipes = MarkdownTableColumnLayout::pipeLocations(blankRow, text);
    const TextRange fullRow = table.rowRanges[2];
    const auto fullPipes = MarkdownTableColumnLayout::pipeLocations(fullRow, text);
    EXPECT_NEAR(xOf(result.attributedString, blankRow, blankPipes[2]),
                xOf(result.attributedString, fullRow, fullPipes[2]), 0.5);
}

TEST(TableStyling, CellsInFallbackFontsLineUpAndTheirFacesGoOnceMeasuringPauses)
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

    const MarkdownTable& table = firstTable(req);
    std::vector<qreal> closing;
    for (qsizetype row : {0, 2, 3, 4}) {
        const TextRange line = table.rowRanges[row];
        closing.push_back(xOf(result.attributedString, line, MarkdownTableColumnLayout::pipeLocations(line, text)[1]));
    }
    for (std::size_t i = 1; i < closing.size(); ++i)
        EXPECT_NEAR(closing[i], closing[0], 0.5) << i;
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
