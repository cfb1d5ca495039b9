// The delegate's link queue and its one terminate path, on a manual clock.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/Find/FindController.h"

#include <Kelvo/Shell/AppDelegate.h>
#include <Kelvo/Shell/AppNotifications.h>

#include <Editor/Links/KelvoURLRouter.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

using Kelvo::AppDelegate;

// Records what the delegate applies, posts and ends.
class DelegateTest : public KelvoStateTest::AppStateTest {
protected:
    // The delegate's queue, state pointer and hooks are static, so whatever one test sets would
    // still be there for the next. The reset therefore comes before the hooks go in, and TearDown
    // undoes both.
    void SetUp() override
    {
        AppStateTest::SetUp();
        AppDelegate::reset();
        // Stands in for carrying out a link: the URL is only noted. The lambda holds this
        // fixture's `this`, so it has to be cleared again before the fixture goes.
        AppDelegate::applyLink = [this](Kelvo::AppState&, const QUrl& url) { applied << url.toString(); };
        AppDelegate::endApplication = [this] { ++ends; };
        // The connection is kept because a lambda connected without a context object is not
        // dropped by Qt when the fixture is destroyed. TearDown has to disconnect it by hand.
        connection = QObject::connect(&Kelvo::AppNotifications::instance(), &Kelvo::AppNotifications::openDocument,
                                      [this](const QUrl& url) { posted << url.toString(); });
    }
    void TearDown() override
    {
        QObject::disconnect(connection);
        AppDelegate::reset();
        AppDelegate::applyLink = nullptr;
        AppDelegate::endApplication = nullptr;
    }

    QStringList applied;
    QStringList posted;
    // A count rather than a flag, so that ending twice would fail a test just as not ending does.
    int ends = 0;
    QMetaObject::Connection connection;
};

TEST_F(DelegateTest, LinksWaitForTheWindowAndApplyOnceInOrder)
{
    // Two links carry the app's scheme, one of them in capitals, and three do not: a note file, an
    // application bundle with a capital ending and a web page. That gives two pending, two posted
    // and one that appears in neither list.
    AppDelegate::open({QUrl("kelvo://open?path=One.md"), QUrl("KELVO://search?q=two"), QUrl("file:///notes/Three.md"),
                       QUrl("file:///Applications/Other.APP"), QUrl("https://example.com/page")});
    // Delivers whatever was queued on the event loop, so that a link applied late would show up
    // before the list is checked for being empty.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(AppDelegate::pendingLinks().size(), 2);
    // Only the scheme's links wait; the rest is posted at once, an application bundle never.
    EXPECT_EQ(posted, QStringList({"file:///notes/Three.md", "https://example.com/page"}));

    AppDelegate::flushPendingLinks(); // no state yet: the queue stays
    EXPECT_TRUE(applied.isEmpty());

    AppDelegate::appState = state.get();
    AppDelegate::flushPendingLinks();
    // The second flush finds the queue emptied by the first. If links stayed queued after being
    // applied, the list below would hold four entries, not two.
    AppDelegate::flushPendingLinks();
    EXPECT_EQ(applied, QStringList({"kelvo://open?path=One.md", "kelvo://search?q=two"}));

    // With a state attached, a link applies at once and is never queued.
    AppDelegate::open({QUrl("kelvo://graph")});
    EXPECT_EQ(applied.size(), 3);
    EXPECT_TRUE(AppDelegate::pendingLinks().isEmpty());
}

// A web page may send many links while the first one's alert is up: each
// waits for the answer before the last, in order, one alert at a time, and
// those beyond the bound are dropped, said once.
TEST_F(DelegateTest, LinksWaitForTheAnswerToAnEarlierOnesAlertWithinABound)
{
    AppDelegate::appState = state.get();
    int alertsOverAlerts = 0;
    // Replaces the fixture's recorder with one that raises an alert for each link it applies, so
    // each applied link holds back those behind it. An alert already up when a link arrives is
    // counted, and the count has to stay at zero.
    AppDelegate::applyLink = [&](Kelvo::AppState& target, const QUrl& url) {
        if (target.pendingAlert().alert())
            ++alertsOverAlerts;
        applied << url.toString();
        target.pendingAlert().setAlert(Kelvo::AppAlert(Kelvo::couldNotCompleteFileOperation, url.toString()));
    };
    const auto link = [](int number) { return QUrl(u"kelvo://new?title=%1"_qs.arg(number)); };
    QList<QUrl> links;
    // The first link applies at once, the next `waitingLinksLimit` fill the queue and the last
    // three find it full. With a limit of 5, links 0 to 8 would be sent: 0 applies, 1 to 5 wait, 6
    // to 8 are dropped.
    for (int number = 0; number < 1 + AppDelegate::waitingLinksLimit + 3; ++number)
        links << link(number);
    AppDelegate::open(links);
    EXPECT_EQ(applied, QStringList{link(0).toString()});
    EXPECT_EQ(AppDelegate::pendingLinks().size(), AppDelegate::waitingLinksLimit);

    // A question from a link waits for its answer too.
    state->pendingAlert().setAlert(std::nullopt);
    state->folderLinkQuestion().setFolder(Platform::FileURL::fromPath(folder.path()));
    AppDelegate::flushPendingLinks();
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(state->statusLine().messageText(),
              u"Kelvo ignored some links: too many came while it waited for an answer."_qs);
    // Cleared here so that the check at the end can tell whether the notice about dropped links is
    // set a second time.
    state->statusLine().setMessage(std::nullopt);
    state->folderLinkQuestion().setFolder(std::nullopt);

    // Each round applies one waiting link and then answers its alert by clearing it. Link 0 was
    // applied before the loop, so after round 1 the list holds two entries and link 1 is the last.
    for (int answered = 1; answered <= AppDelegate::waitingLinksLimit; ++answered) {
        AppDelegate::flushPendingLinks();
        AppDelegate::flushPendingLinks(); // the alert is still up: nothing more
        ASSERT_EQ(applied.size(), answered + 1);
        EXPECT_EQ(applied.last(), link(answered).toString());
        EXPECT_EQ(state->pendingAlert().alert()->message, link(answered).toString());
        state->pendingAlert().setAlert(std::nullopt);
    }
    AppDelegate::flushPendingLinks();
    EXPECT_EQ(applied.size(), 1 + AppDelegate::waitingLinksLimit) << "the links beyond the bound are dropped";
    EXPECT_TRUE(AppDelegate::pendingLinks().isEmpty());
    EXPECT_EQ(alertsOverAlerts, 0);
    EXPECT_EQ(state->statusLine().message(), std::nullopt) << "the drop is said once";

    // Nothing asked: a link applies at once again.
    AppDelegate::open({link(99)});
    EXPECT_EQ(applied.last(), link(99).toString());
}

// Needs no fixture, since the router is asked directly with nothing but a URL.
TEST(DelegateRouting, AnUpperCaseSchemeRoutesLikeTheLowerCaseLink)
{
    for (const auto& [upper, lower] : {std::pair{"KELVO://open?path=Plan.md", "kelvo://open?path=Plan.md"},
                                       std::pair{"Kelvo://search?query=seeds", "kelvo://search?query=seeds"}}) {
        const auto routed = Editor::KelvoURLRouter::route(QUrl(upper));
        // Checked apart from the equality below, which alone could also hold for two links that
        // both fail to route.
        EXPECT_FALSE(routed.isInvalid()) << upper;
        EXPECT_EQ(routed, Editor::KelvoURLRouter::route(QUrl(lower))) << upper;
    }
}

TEST_F(DelegateTest, AFailingSaveCancelsTerminationAndClearsQuitting)
{
    auto* document = openNote("Plan.md", "# Plan\n");
    ASSERT_NE(document, nullptr);
    AppDelegate::appState = state.get();
    document->setText("# Plan\nunsaved");
    diskFull = true;
    // Set beforehand, so that finding it false afterwards shows the refused termination cleared
    // it.
    state->setQuitting(true);

    AppDelegate::requestTermination();
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(state->isQuitting());
    EXPECT_TRUE(document->isDirty());

    diskFull = false;
    // The same request again, now with room on the disk: the earlier refusal leaves nothing behind
    // that blocks a later quit, and the edit reaches the file.
    AppDelegate::requestTermination();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(KelvoStateTest::readFile(path("Plan.md")), "# Plan\nunsaved");
}

// SIGTERM has nobody to answer a refusal: once the unsaved text is kept it
// ends, and it ends even when that text could not be kept, saying so.
TEST_F(DelegateTest, SIGTERMEndsAfterKeepingTheTextOfANoteThatCannotBeSaved)
{
    AppDelegate::appState = state.get();
    const QString folder = Kelvo::AppState::keptUnsavedTextFolder().path();
    for (const bool keepingFails : {false, true}) {
        SCOPED_TRACE(keepingFails ? "keeping fails too" : "kept");
        ends = 0;
        // Clears what an earlier round or run kept, so that the file read below can only come from
        // this termination.
        QDir(folder).removeRecursively();
        if (keepingFails) {
            // A file where the folder would go: nothing can be kept there.
            QDir().mkpath(QFileInfo(folder).path());
            KelvoStateTest::writeFile(folder, "not a folder");
        }
        auto* document = openNote("Plan.md", "# Plan\n");
        document->setText("# Plan\nunsaved");
        diskFull = true;

        testing::internal::CaptureStderr();
        AppDelegate::requestTermination(AppDelegate::Requester::terminationSignal);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ends, 1);
        // The note on disk still has its old text, which shows that the save itself failed and the
        // edit survives only where it was kept.
        EXPECT_EQ(KelvoStateTest::readFile(path("Plan.md")), "# Plan\n");
        if (keepingFails) {
            EXPECT_NE(said.find("could not be kept"), std::string::npos) << said;
        } else {
            EXPECT_EQ(KelvoStateTest::readFile(folder + "/Plan.md"), "# Plan\nunsaved");
        }
        diskFull = false;
        // Puts the text back to what is on disk and saves it, so that the next round starts from a
        // note without unsaved changes.
        document->setText("# Plan\n");
        ASSERT_TRUE(state->save(document, false));
        // Removes the plain file that blocked the folder in the second round. After the first
        // round the path is a real folder, which this call leaves alone and the next round clears.
        QFile::remove(folder);
    }
}

TEST_F(DelegateTest, PanelsAndSheetsCloseAndTheQuitFollowsAQuarterSecondLater)
{
    AppDelegate::appState = state.get();
    struct Case {
        const char* name;
        bool findBar;
        bool sheet;
        bool failLater; // the second save fails
    };
    for (const Case& row : {Case{"find bar", true, false, false}, Case{"sheet", false, true, false},
                            Case{"both, then a failed save", true, true, true}}) {
        SCOPED_TRACE(row.name);
        ends = 0;
        // Made anew for each row. The sheet is its child, so it is destroyed with the window when
        // the round ends.
        QWidget window;
        window.show();
        QDialog* sheet = nullptr;
        if (row.sheet) {
            sheet = new QDialog(&window);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->open();
        }
        state->find().setFindVisible(row.findBar);
        auto* document = openNote("Plan.md", "# Plan\n");
        document->setText("# Plan\nedited");

        // With a panel or sheet up the request closes it and returns without ending; the end comes
        // only once the clock has moved on.
        AppDelegate::requestTermination();
        EXPECT_EQ(ends, 0);
        EXPECT_FALSE(state->find().isFindVisible());
        if (sheet) {
            EXPECT_FALSE(sheet->isVisible());
        }
        // A new edit after the request makes the note dirty again, and the full disk then fails
        // the save made when the delay runs out.
        if (row.failLater) {
            document->setText("# Plan\nedited while the sheet closed");
            diskFull = true;
        }
        state->setQuitting(true);
        // Stops just short of the delay and then covers the rest, which pins the moment from both
        // sides: with 0.25 seconds, nothing at 0.24 and the end at 0.25.
        advance(AppDelegate::sheetDismissDelay - 0.01);
        EXPECT_EQ(ends, 0);
        advance(0.01);
        EXPECT_EQ(ends, row.failLater ? 0 : 1);
        // The flag set above survives a quit that goes through and is cleared by one whose late
        // save fails.
        EXPECT_EQ(state->isQuitting(), !row.failLater);
        diskFull = false;
    }
}

TEST_F(DelegateTest, WithoutPanelsOrStateTheAnswerIsNow)
{
    // The callback fails the test if it is called, so the answer has to come from the return value
    // alone, first with no state attached and then with a state that has nothing open to close.
    EXPECT_EQ(AppDelegate::applicationShouldTerminate([](bool) { ADD_FAILURE() << "no later reply"; }),
              AppDelegate::TerminateReply::now);
    AppDelegate::appState = state.get();
    EXPECT_EQ(AppDelegate::applicationShouldTerminate([](bool) { ADD_FAILURE() << "no later reply"; }),
              AppDelegate::TerminateReply::now);
}

} // namespace
