// The side column in the real main window (offscreen) on notes whose links
// and mentions sit far into long lines: the local graph says it is loading
// until the graph is built, opening the column keeps the caret's line in
// place, previews keep their link or mention in view (in bold), the
// mentions' count shows whole beside a scroll bar, and the status bar names
// the notes whose links are being updated. Pictures for a person to look at.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Support/Waiting.h"

#include <Kelvo/GraphModels/LocalGraphModel.h>
#include <Kelvo/GraphViews/LocalGraphPanel.h>
#include <Kelvo/Panels/BacklinksList.h>
#include <Kelvo/Panels/BacklinksPanel.h>
#include <Kelvo/Panels/StatusBarView.h>
#include <Kelvo/SideColumn/SideColumn.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>

#include <Editor/Graph/GraphLayoutModel.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

namespace {

using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;

// Forty words of filler before the name, so the name falls past two lines
// of a 210-point column.
QByteArray longLineEndingWith(const QByteArray& ending)
{
    QByteArray line;
    for (int word = 0; word < 40; ++word)
        line += "filler" + QByteArray::number(word) + ' ';
    return line + ending + " and more.\n";
}

class SideColumnWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Platform::Accessibility::shared().setReduceMotion(true);
        QByteArray plan = "# Plan\n\n";
        for (int line = 0; line < 30; ++line)
            plan += longLineEndingWith("step") + "\n";
        writeFile(path("Plan.md"), plan);
        writeFile(path("Linker.md"), "# Linker\n\n" + longLineEndingWith("[[Plan]]"));
        // A mention on a note's first line is its title's, not a mention.
        for (int note = 0; note < 12; ++note)
            writeFile(path(QStringLiteral("Mention %1.md").arg(note)),
                      "# Mention " + QByteArray::number(note) + "\n\n" + longLineEndingWith("Plan"));
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        Platform::Accessibility::shared().setReduceMotion(false);
    }
    Kelvo::OwnSideColumn& own() const { return window->screen().sideColumn(); }
    Kelvo::BacklinksPanel& panel() const { return own().column().backlinksPanel(); }
    Kelvo::LocalGraphPanel& graphPanel() const
    {
        return *static_cast<Kelvo::LocalGraphPanel*>(own().column().sections().front().data());
    }
    // The caret's top in the editor's viewport.
    qreal caretTopOnScreen() const
    {
        MarkdownEngine::MarkdownTextView* view = textView();
        return view->caretRect(view->selectedRange().location).top() + view->textContainerOrigin().y();
    }
};

TEST_F(SideColumnWindowTest, OpeningTheColumnKeepsTheCaretLineInPlace)
{
    showOnFolder();
    ASSERT_NE(state->open(url("Plan.md"), true), nullptr);
    settle();
    ASSERT_NE(textView(), nullptr);
    textView()->setFocus();
    settle();
    const qsizetype line = editorText().indexOf("filler0", editorText().size() / 2);
    textView()->setSelectedRange({line + 1, 0});
    // Moved by a key, as a user would: the view brings the caret into sight.
    // Lines measured for the first time move what lies below them: the view
    // is asked again until the caret rests in sight.
    QTest::keyClick(textView(), Qt::Key_Left);
    for (int round = 0; round < 5; ++round) {
        settle();
        textView()->scrollRangeToVisible(textView()->selectedRange());
    }
    settle();
    const qreal before = caretTopOnScreen();
    ASSERT_GE(before, 0);
    ASSERT_LT(before, textView()->viewport()->height());

    state->settings().setOutlineVisible(true);
    settle();
    own().finishAnimation();
    settle();
    ASSERT_TRUE(own().column().isVisible());
    EXPECT_NEAR(caretTopOnScreen(), before, 2) << "the lines above rewrap; the caret's line stays put";
    // And stays there once the window has rested (nothing measured later moves it).
    for (int round = 0; round < 5; ++round) {
        advance(1.0);
        settle();
    }
    EXPECT_NEAR(caretTopOnScreen(), before, 2);
    waitForCrossFades();
    KelvoPanelsTest::picture(*window, "window-side-column-caret-kept");
}

TEST_F(SideColumnWindowTest, PanelsSayWhatTheyKnowAndKeepTheMatchInView)
{
    state->settings().setOutlineVisible(true);
    showOnFolder();
    ASSERT_NE(state->open(url("Plan.md"), true), nullptr);
    own().finishAnimation();
    settle();

    // Until the graph is built the local graph does not claim "no links".
    QLabel& graphText = graphPanel().emptyText();
    if (graphText.isVisible()) {
        EXPECT_EQ(graphText.text(), "Loading…");
    }
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        advance(1.0);
        QCoreApplication::sendPostedEvents();
        return state->graph().revision() > 0 && !state->graph().isBuilding() && !graphText.isVisible();
    })) << "revision " << state->graph().revision() << ", says " << graphText.text().toStdString();

    Kelvo::BacklinksModel& backlinks = state->side().backlinks();
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        return !backlinks.isLoading() && backlinks.hitCount() == 1 && backlinks.mentionCount() == 12;
    })) << backlinks.hitCount() << " " << backlinks.mentionCount();
    panel().setShowsMentions(true);
    settle();
    QListView& list = *panel().list();
    // The list lays its rows out on its next turn, busy machines later.
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return list.verticalScrollBar()->isVisible(); })) << "twelve mentions scroll";

    // Every preview keeps its link or mention in view: the text starts a few
    // words before it after an ellipsis.
    int previews = 0;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const auto kind = panel().rows()->kind(row);
        if (kind != Kelvo::BacklinksListModel::Kind::backlink && kind != Kelvo::BacklinksListModel::Kind::mention)
            continue;
        const QModelIndex index = list.model()->index(row, 0);
        const QPoint match = index.data(Kelvo::BacklinksListModel::matchRole).toPoint();
        const int width = list.viewport()->width() - 32
                          - (kind == Kelvo::BacklinksListModel::Kind::mention
                                 ? Kelvo::BacklinksDelegate::linkButtonRect(QRect(0, 0, 210, 40)).width() + 16
                                 : 0);
        const auto shown = Kelvo::BacklinksDelegate::shownPreview(index.data().toString(), match, width);
        ASSERT_TRUE(shown.match);
        EXPECT_TRUE(shown.text.startsWith(u'…')) << shown.text.toStdString();
        EXPECT_EQ(shown.text.mid(shown.match->x(), shown.match->y()),
                  kind == Kelvo::BacklinksListModel::Kind::mention ? "Plan" : "[[Plan]]");
        ++previews;
    }
    EXPECT_EQ(previews, 13);

    // The mentions' count stands whole inside the row beside the scroll bar.
    int toggleRow = -1;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        if (panel().rows()->kind(row) == Kelvo::BacklinksListModel::Kind::mentionsToggle)
            toggleRow = row;
    ASSERT_GE(toggleRow, 0);
    list.scrollTo(list.model()->index(toggleRow, 0));
    settle();
    const QRect toggle = list.visualRect(list.model()->index(toggleRow, 0));
    const QImage shot = list.viewport()->grab(toggle).toImage();
    const QRgb ground = shot.pixel(shot.width() - 2, shot.height() / 2);
    int rightmostInk = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (qGray(shot.pixel(x, y)) != qGray(ground) && std::abs(qGray(shot.pixel(x, y)) - qGray(ground)) > 24)
                rightmostInk = std::max(rightmostInk, x);
    EXPECT_LT(rightmostInk, shot.width() - 16) << "the count ends inside the row's inset, not clipped at its edge";
    waitForCrossFades();
    KelvoPanelsTest::picture(*window, "window-side-column-mentions");
    KelvoPanelsTest::picture(own().column(), "side-column-mentions");

    // Link maintenance shows its count with words, not a bare number.
    state->statusLine().setPendingReferenceFiles(9999);
    settle();
    auto* bar = static_cast<Kelvo::StatusBarView*>(area().statusBar());
    ASSERT_TRUE(bar->pendingButton()->isVisible());
    EXPECT_EQ(bar->pendingButton()->text(), "Updating links in 9999 notes");
    state->statusLine().setPendingReferenceFiles(1);
    settle();
    EXPECT_EQ(bar->pendingButton()->text(), "Updating links in 1 note");
    KelvoPanelsTest::picture(*window, "window-pending-links");
}

} // namespace

namespace {

// A note renamed while its local graph shows, from its first line or from
// the rename sheet: once its links are rewritten the graph stands around the
// note's new node with every note that links to it, as the backlinks do,
// without the note being opened again.
TEST_F(SideColumnWindowTest, TheLocalGraphFollowsARenameOfItsNote)
{
    constexpr int linkers = 10;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Hand")));
    writeFile(path("Hand/Target.md"), "# Target\n\nbody\n");
    writeFile(path("Hand/Sheet.md"), "# Sheet\n\nbody\n");
    for (int note = 0; note < linkers; ++note)
        writeFile(path(QStringLiteral("Hand/From %1.md").arg(note)),
                  "# From " + QByteArray::number(note) + "\n\nSee [[Target]] and [[Sheet]].\n");
    showOnFolder();
    state->settings().setOutlineVisible(true);
    settle();
    own().finishAnimation();
    settle();

    const auto neighbourhood = [&](const QString& centre) {
        advance(Editor::GraphLayoutModel::defaultDebounce);
        settle();
        const auto node = state->localGraph().centre();
        return node && node->id == centre && state->localGraph().slice().count() == linkers + 1
               && state->side().backlinks().results().size() == linkers;
    };
    struct Case {
        const char* name;
        const char* note;
        const char* renamed;
        bool byFirstLine;
    };
    for (const Case& each : {Case{"its first line", "Target", "Aim", true}, Case{"the sheet", "Sheet", "Page", false}}) {
        SCOPED_TRACE(each.name);
        const QString from = QStringLiteral("Hand/%1.md").arg(each.note);
        const QString to = QStringLiteral("Hand/%1.md").arg(each.renamed);
        ASSERT_NE(state->open(url(from), true), nullptr);
        settle();
        ASSERT_TRUE(graphPanel().isVisible());
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return neighbourhood(from); }, 10000));

        if (each.byFirstLine) {
            textView()->setFocus();
            textView()->setSelectedRange({2, QString::fromUtf8(each.note).size()});
            QTest::keyClicks(textView(), each.renamed);
            textView()->setSelectedRange({textView()->textStorage().length(), 0});
            settle();
            runAutosave();
        } else {
            ASSERT_TRUE(state->rename(url(from), QString::fromUtf8(each.renamed)));
        }
        deliver();
        settle();
        ASSERT_EQ(state->activeDocument()->url(), url(to));
        // The other notes' links are rewritten by the pass after the move.
        const QString link = QStringLiteral("[[%1]]").arg(QString::fromUtf8(each.renamed));
        ASSERT_TRUE(KelvoTest::waitUntil(
            [&] {
                advance(Kelvo::AppState::observationDebounce);
                settle();
                return !state->linkMaintenance().isLinkMaintenanceRunning()
                       && KelvoStateTest::readFile(path(QStringLiteral("Hand/From %1.md").arg(linkers - 1))).contains(link);
            },
            10000));
        EXPECT_TRUE(KelvoTest::waitUntil([&] { return neighbourhood(to); }, 10000))
            << "centre " << qPrintable(state->localGraph().centreID().value_or("none")) << ", "
            << state->localGraph().slice().count() << " nodes, "
            << state->side().backlinks().results().size() << " backlinks";
    }
}

} // namespace

namespace {

// "Link" on an unlinked mention writes a note that is not open: the note
// list stays as it was, and the local graph still takes the new link at
// once, as the backlinks do, without another note being opened.
TEST_F(SideColumnWindowTest, TheLocalGraphTakesAMentionLinkedFromTheBacklinks)
{
    showOnFolder();
    state->settings().setOutlineVisible(true);
    settle();
    own().finishAnimation();
    settle();
    ASSERT_NE(state->open(url("Plan.md"), true), nullptr);
    settle();
    ASSERT_TRUE(graphPanel().isVisible());

    const auto graphNotes = [&] {
        advance(Editor::GraphLayoutModel::defaultDebounce);
        settle();
        QStringList notes;
        const Kelvo::LocalGraphModel& local = state->localGraph();
        if (!local.centre() || local.centre()->id != "Plan.md")
            return notes;
        for (const int node : local.slice().nodes)
            notes.append(local.graphNodes().at(node).id);
        notes.sort();
        return notes;
    };
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return graphNotes() == QStringList{"Linker.md", "Plan.md"}; }, 10000))
        << graphNotes().join(", ").toStdString();
    Kelvo::BacklinksModel& backlinks = state->side().backlinks();
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        return !backlinks.isLoading() && backlinks.hitCount() == 1 && backlinks.mentionCount() == 12;
    }));
    panel().setShowsMentions(true);
    settle();

    QListView& list = *panel().list();
    int mentionRow = -1;
    for (int row = 0; row < list.model()->rowCount() && mentionRow < 0; ++row)
        if (panel().rows()->kind(row) == Kelvo::BacklinksListModel::Kind::mention)
            mentionRow = row;
    ASSERT_GE(mentionRow, 0);
    list.scrollTo(list.model()->index(mentionRow, 0));
    settle();
    const QRect button = Kelvo::BacklinksDelegate::linkButtonRect(list.visualRect(list.model()->index(mentionRow, 0)));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button.center());
    settle();

    QString linkedNote;
    for (int note = 0; note < 12; ++note) {
        const QString name = QStringLiteral("Mention %1.md").arg(note);
        if (KelvoStateTest::readFile(path(name)).contains("[[Plan]]"))
            linkedNote = name;
    }
    ASSERT_FALSE(linkedNote.isEmpty()) << "the click linked a mention";
    EXPECT_TRUE(KelvoTest::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            return !backlinks.isLoading() && backlinks.hitCount() == 2;
        },
        10000));
    QStringList expected{"Linker.md", "Plan.md", linkedNote};
    expected.sort();
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return graphNotes() == expected; }, 10000))
        << graphNotes().join(", ").toStdString();
    EXPECT_EQ(state->activeDocument()->url(), url("Plan.md"));
}

} // namespace
