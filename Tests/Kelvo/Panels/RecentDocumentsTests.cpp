// The home page's recent-note cards: names, the context menu, hover and
// press feedback, and loads that finish after their card is gone.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Panels/RecentDocumentsGrid.h>
#include <Kelvo/Panels/WelcomeView.h>
#include <Kelvo/State/ViewWiring.h>

#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/BackgroundPool.h>

#include <QtCore/QDir>
#include <QtWidgets/QMenu>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <future>

#include <gtest/gtest.h>

namespace {

using KelvoStateTest::writeFile;

class RecentDocumentsTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        QDir(folder.path()).mkpath("Notes/Garden");
        state->openWorkspace(url("Notes"));
    }
    // What the welcome view hands its cards: the state's opening and recent list.
    Kelvo::RecentNoteActions actions()
    {
        return {[this](const Platform::FileURL& note) { state->open(note, true); },
                [this](const Platform::FileURL& note) { state->removeRecent(note); }};
    }
    Platform::FileURL recent(const QString& name, const QByteArray& text = "# Title\nSome words.\n")
    {
        writeFile(path("Notes/" + name), text);
        state->updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url("Notes/" + name)); });
        return url("Notes/" + name);
    }
};

TEST_F(RecentDocumentsTest, NamesFolderAndPath)
{
    struct Case {
        QString file;
        QString title;
        QString folder;
        QString tip; // the path as shown, when it differs
    };
    const QList<Case> cases = {
        {"Plan.md", "Plan", "Notes"},
        {"Garden/v1.2.draft.md", "v1.2.draft", "Garden"}, // only the last extension goes
        {"Garden/.hidden.md", ".hidden", "Garden"},
        // An override shows as its code and reorders nothing.
        {u"Garden/evil\u202Egpj.md"_qs, "evil<U+202E>gpj", "Garden", path("Notes/Garden/evil<U+202E>gpj.md")},
    };
    for (const Case& row : cases) {
        Kelvo::RecentDocumentCard card(state->themes(), actions(), recent(row.file));
        EXPECT_EQ(card.title(), row.title) << row.file.toStdString();
        EXPECT_EQ(card.folderName(), row.folder) << row.file.toStdString();
        EXPECT_EQ(card.toolTip(), row.tip.isEmpty() ? path("Notes/" + row.file) : row.tip) << row.file.toStdString();
    }
}

TEST_F(RecentDocumentsTest, RemoveFromRecentTakesTheCardAway)
{
    recent("One.md");
    recent("Two.md");
    Kelvo::WelcomeView view(state->themes(), Kelvo::welcomeActions(*state));
    Kelvo::followRecentNotes(view, *state);
    view.show(); // a hidden page follows the state only when shown again
    ASSERT_NE(view.grid(), nullptr);
    ASSERT_EQ(view.grid()->cards().size(), 2);
    QMenu menu;
    view.grid()->cards()[0]->fillContextMenu(menu);
    QStringList titles;
    for (QAction* action : menu.actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Show in File Manager", "Remove from Recent"}));
    menu.actions()[1]->trigger(); // "Two", the most recent
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view.grid(), nullptr);
    ASSERT_EQ(view.grid()->cards().size(), 1);
    EXPECT_EQ(view.grid()->cards()[0]->title(), "One");
    EXPECT_EQ(state->dailyNotes().recentNoteURLs(), QList<Platform::FileURL>{url("Notes/One.md")});
}

TEST_F(RecentDocumentsTest, HoverLiftsUnlessMotionIsReducedAndPressDims)
{
    Kelvo::RecentDocumentsGrid grid(state->themes(), actions(), {recent("Plan.md")});
    grid.resize(240, Kelvo::RecentDocumentCard::height);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    Kelvo::RecentDocumentCard* card = grid.cards()[0];
    const QImage resting = KelvoPanelsTest::picture(grid, "recent-card");
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        Platform::Accessibility::shared().setReduceMotion(reduce);
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QCoreApplication::sendEvent(card, &enter);
        QTRY_COMPARE(card->hoverProgress(), 1.0);
        EXPECT_EQ(card->lift(), reduce ? 0.0 : 1.0);
        const QImage hovered
            = KelvoPanelsTest::picture(grid, reduce ? "recent-card-hovered-reduced" : "recent-card-hovered");
        EXPECT_NE(hovered, resting) << "the shadow and the border strengthen";
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(card, &leave);
        QTRY_COMPARE(card->hoverProgress(), 0.0);
    }
    Platform::Accessibility::shared().setReduceMotion(false);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(card->pressProgress(), 1.0);
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(400, 400)); // released outside: nothing opens
    QTRY_COMPARE(card->pressProgress(), 0.0);
    EXPECT_EQ(state->activeDocument(), nullptr);
}

// The date and the preview load off the main thread; a card taken away
// before they arrive drops them.
TEST_F(RecentDocumentsTest, LoadsOfACardThatIsGoneAreDropped)
{
    const Platform::FileURL note = recent("Plan.md");
    // Every thread of the pool held, so that the card's loads wait for it.
    QThreadPool& pool = Platform::Background::taskPool();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int thread = 0; thread < pool.maxThreadCount(); ++thread)
        pool.start([released] { released.wait(); });
    {
        auto grid = std::make_unique<Kelvo::RecentDocumentsGrid>(state->themes(), actions(), QList<Platform::FileURL>{note});
        grid->show();
        QCoreApplication::processEvents();
    }
    release.set_value();
    ASSERT_TRUE(Platform::Background::waitForIdle(5000));
    QCoreApplication::processEvents(); // the queued results find no card

    // A card that stays gets both.
    Kelvo::RecentDocumentsGrid grid(state->themes(), actions(), {note});
    grid.show();
    QSignalSpy loaded(grid.cards()[0], &Kelvo::RecentDocumentCard::loaded);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(grid.cards()[0]->preview(), "Some words.");
    EXPECT_TRUE(grid.cards()[0]->modified().has_value());
}

} // namespace
