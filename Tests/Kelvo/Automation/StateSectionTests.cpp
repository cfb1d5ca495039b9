// The state section of the dump: its small formatters as tables, and the
// whole section as golden text, once for a state with nothing open and once
// for the real main window on a workspace whose note is linked from twelve
// others. The other sections it carries (folder search, quick open, live
// editor, configuration) have goldens of their own: here they are checked
// to stand in their places and are then written as markers.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Find/FindController.h"
#include "Support/Golden.h"
#include "Support/Waiting.h"

#include <Kelvo/Automation/ConfigurationDump.h>
#include <Kelvo/Automation/UIDump.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/SideColumnModels/EditorSide.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRectF>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Kelvo::UIDump;

// Replaces `piece`, which must stand right before `next` (or end the text
// when `next` is empty), by a marker line.
void markPiece(QString& text, const QString& piece, const QString& next, const QString& marker)
{
    const qsizetype end = next.isEmpty() ? text.size() : text.indexOf(next);
    ASSERT_GE(end, piece.size()) << next.toStdString();
    ASSERT_EQ(text.mid(end - piece.size(), piece.size()).toStdString(), piece.toStdString());
    text.replace(end - piece.size(), piece.size(), marker);
}

// The section with the other parts' pieces and the machine's print settings
// as markers, and the test folder as <workspace> (its name as <workspace name>).
QString normalisedSection(Kelvo::AppState& state, const QString& folder)
{
    Kelvo::EditorHandle& handle = state.editor();
    QString text = UIDump::stateSection(state, handle);
    markPiece(text, UIDump::folderSearchSection(state) + UIDump::quickOpenSection(state), u"handle.textView: "_qs,
              u"<folder search and quick open>\n"_qs);
    markPiece(text, UIDump::liveEditorSection(state, handle), u"\n== configuration in force ==\n"_qs,
              u"<live editor>\n"_qs);
    markPiece(text, Kelvo::ConfigurationDump::describe(state.configuration(state.activeDocument(), std::nullopt)), {},
              u"<configuration>\n"_qs);

    // The paper is the default printer's, which differs between machines.
    static const QRegularExpression print(
        uR"(\nprintInfo: paper=0,0 [1-9]\d*x[1-9]\d* margins=\d+\.\d,\d+\.\d scaling=1\.0 disposition=spool\n)"_qs);
    EXPECT_TRUE(print.match(text).hasMatch()) << text.toStdString();
    text.replace(print, u"\nprintInfo: <paper>\n"_qs);
    if (!folder.isEmpty()) {
        text.replace(folder, u"<workspace>"_qs);
        text.replace(QDir(folder).dirName(), u"<workspace name>"_qs);
    }
    return text;
}

TEST(StateSectionPieces, StatisticsPaletteAndRectangles)
{
    using MarkdownEngine::MarkdownTextStatistics;
    const struct {
        MarkdownTextStatistics statistics;
        const char16_t* text;
    } statistics[] = {
        {{12, 80, 0, false}, u"words=12 chars=80 cjk=0 total=12 reading=1m selection=false"},
        {{0, 0, 0, false}, u"words=0 chars=0 cjk=0 total=0 reading=0m selection=false"},
        {{401, 2000, 401, true}, u"words=401 chars=2000 cjk=401 total=802 reading=4m selection=true"},
    };
    for (const auto& row : statistics)
        EXPECT_EQ(UIDump::statistics(row.statistics).toStdString(), QString::fromUtf16(row.text).toStdString());

    const struct {
        std::optional<QRectF> rectangle;
        const char* text;
    } rectangles[] = {
        {std::nullopt, "-"},
        {QRectF(10, 20, 300, 40), "10,20 300x40"},
        {QRectF(10, 20, -300, 40), "10,20 300x40"}, // the width as a size
        {QRectF(0.4, 2.6, 99.5, 0), "0,3 100x0"},
    };
    for (const auto& row : rectangles)
        EXPECT_EQ(UIDump::rect(row.rectangle).toStdString(), row.text);

    // Truncated, not rounded: 0.5 is 127.5, written 7F, where the attribute
    // section's rounding writes 80; a colour of 80 stays 80.
    MarkdownEngine::MarkdownEditorTheme theme = MarkdownEngine::MarkdownEditorTheme::light();
    theme.background = QColor::fromRgbF(0.5, 0.5, 0.5);
    theme.bodyText = QColor(0x80, 0x80, 0x80);
    theme.mutedText = QColor::fromRgbF(1, 0, 0.999f);
    theme.marker = QColor(0x12, 0xAB, 0xEF, 0x40); // alpha left out
    theme.link = QColor::fromHsvF(0, 1, 1);
    theme.codeBackground = QColor();
    theme.calloutColors
        = {{MarkdownEngine::MarkdownCallout::note, Qt::blue}, {MarkdownEngine::MarkdownCallout::tip, Qt::green}};
    const QStringList items = UIDump::palette(theme).split(u' ');
    ASSERT_EQ(items.size(), 10) << UIDump::palette(theme).toStdString();
    EXPECT_EQ(items.mid(0, 6), (QStringList{u"background=#7F7F7F"_qs, u"bodyText=#808080"_qs, u"mutedText=#FF00FE"_qs,
                                            u"marker=#12ABEF"_qs, u"link=#FF0000"_qs, u"codeBackground=?"_qs}));
    EXPECT_TRUE(items[6].startsWith(u"quoteBar=#"_qs));
    EXPECT_TRUE(items[7].startsWith(u"highlight=#"_qs));
    EXPECT_TRUE(items[8].startsWith(u"findMatch=#"_qs));
    EXPECT_EQ(items[9], u"callouts=2"_qs);
}

class StateSectionTest : public KelvoStateTest::AppStateTest { };

TEST_F(StateSectionTest, NothingOpen)
{
    KelvoTest::expectGolden(QStringLiteral(KELVO_TEST_DATA_DIR "/Automation/state-section-empty.txt"),
                            normalisedSection(*state, {}));
}

class StateSectionWindowTest : public KelvoWindowTest::MainWindowTest { };

TEST_F(StateSectionWindowTest, ANoteLinkedFromTwelveOthersInTheMainWindow)
{
    // A character outside the Basic Multilingual Plane counts 2 in "chars=".
    KelvoStateTest::writeFile(path(u"Target.md"_qs), "# Target\n\nA smile \xF0\x9F\x98\x80 here.\n\n## Details\n");
    for (int note = 1; note <= 12; ++note)
        KelvoStateTest::writeFile(path(QString::asprintf("Linker %02d.md", note)),
                                  note == 3 ? "[[Target]] and [[Target#Details]]\n" : "See [[Target]].\n");
    showOnFolder();
    state->settings().setFontSize(15);
    state->open(url(u"Linker 01.md"_qs), true);
    show(u"Target.md"_qs, "# Target\n\nA smile \xF0\x9F\x98\x80 here.\n\n## Details\n");
    state->workspace().select(url(u"Target.md"_qs));
    state->find().setFindQuery(u"e"_qs);
    state->statusLine().setMessage(u"Saved Target"_qs);

    Kelvo::BacklinksModel& backlinks = state->side().backlinks();
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        return !backlinks.isLoading() && backlinks.results().size() == 12;
    })) << backlinks.results().size();
    KelvoWindowTest::settle();

    QString text = normalisedSection(*state, folder.path());
    // Where the caret and the editor stand depends on the window's layout.
    static const QRegularExpression anchor(
        uR"(\nwikiAnchor: - caret=\d+,\d+ [1-9]\d*x[1-9]\d* editor=0,0 [1-9]\d*x[1-9]\d*\n)"_qs);
    EXPECT_TRUE(anchor.match(text).hasMatch()) << text.toStdString();
    text.replace(anchor, u"\nwikiAnchor: - caret=<caret> editor=<editor>\n"_qs);
    KelvoTest::expectGolden(QStringLiteral(KELVO_TEST_DATA_DIR "/Automation/state-section-window.txt"), text);

    // Twelve linking notes, ten of them listed, after the reference line.
    const qsizetype references = text.indexOf(u"\nreferenceUpdates: pending="_qs);
    EXPECT_EQ(text.count(u"\n  backlink: "_qs), 10);
    EXPECT_GT(text.indexOf(u"\n  backlink: "_qs), references);
    EXPECT_TRUE(text.contains(u"\nbacklinks: files=12 hits=13 loading=false\n"_qs));
}

} // namespace
