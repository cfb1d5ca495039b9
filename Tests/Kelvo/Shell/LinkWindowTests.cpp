// kelvo:// links handed to the running window, as a second launch or a
// browser hands them over: a link that would change the workspace asks
// first, and a link that fails says why in the status line.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Panels/PanelPieces.h>
#include <Kelvo/Panels/StatusBarView.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;

class LinkWindowTest : public MainWindowTest {
protected:
    void follow(const QString& link)
    {
        Kelvo::AppDelegate::open({QUrl(link)});
        settle();
    }
    static QString openLink(const QString& path)
    {
        return u"kelvo://open?path="_qs + QString::fromUtf8(QUrl::toPercentEncoding(path));
    }
    Kelvo::StatusBarView& statusBar() const { return *static_cast<Kelvo::StatusBarView*>(area().statusBar()); }
    QAbstractButton* questionButton(const QString& text) const
    {
        if (QMessageBox* box = window->folderQuestionBox())
            for (QAbstractButton* button : box->buttons())
                if (button->text() == text)
                    return button;
        return nullptr;
    }
};

} // namespace

TEST_F(LinkWindowTest, AFolderLinkAsksFirstAndCancelKeepsTheWorkspace)
{
    showOnFolder();
    const auto workspace = state->workspace().root();
    QTemporaryDir elsewhere;
    const QString shared = elsewhere.filePath(u"Shared"_qs);
    ASSERT_TRUE(QDir().mkpath(shared));

    follow(openLink(shared));
    QMessageBox* box = window->folderQuestionBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), u"Open the folder \u201cShared\u201d in Kelvo?"_qs);
    EXPECT_TRUE(box->informativeText().contains(shared)) << box->informativeText().toStdString();
    EXPECT_EQ(box->buttons().size(), 2);
    ASSERT_NE(questionButton(u"Open"_qs), nullptr);
    ASSERT_NE(questionButton(u"Cancel"_qs), nullptr);
    EXPECT_EQ(state->workspace().root(), workspace);

    questionButton(u"Cancel"_qs)->click();
    settle();
    EXPECT_EQ(state->folderLinkQuestion().folder(), std::nullopt);
    EXPECT_EQ(state->workspace().root(), workspace);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->folderQuestionBox(); }));

    // The links that write notes go on writing into the workspace only.
    follow(u"kelvo://new?title=Planted&content=planted%20text"_qs);
    follow(u"kelvo://daily"_qs);
    EXPECT_EQ(KelvoStateTest::readFile(path(u"Planted.md"_qs)), u"planted text"_qs);
    const auto daily = state->dailyNotes().dailyNoteURL(state->dailyNotes().currentDate());
    ASSERT_TRUE(daily.has_value());
    EXPECT_TRUE(daily->path().startsWith(folder.path() + u'/')) << daily->path().toStdString();
    EXPECT_TRUE(QFileInfo(daily->path()).isFile());
    EXPECT_TRUE(QDir(shared).isEmpty());

    // Escape answers as Cancel does; Open carries the link out.
    follow(openLink(shared));
    ASSERT_NE(window->folderQuestionBox(), nullptr);
    QTest::keyClick(window->folderQuestionBox(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(state->workspace().root(), workspace);
    follow(openLink(shared));
    ASSERT_NE(questionButton(u"Open"_qs), nullptr);
    questionButton(u"Open"_qs)->click();
    settle();
    EXPECT_EQ(state->workspace().root(), Platform::FileURL::fromPath(shared));

    // The command line names its folder itself: no question.
    state->openLaunchArguments({folder.path()});
    settle();
    EXPECT_EQ(state->workspace().root(), workspace);
    EXPECT_EQ(state->folderLinkQuestion().folder(), std::nullopt);
}

TEST_F(LinkWindowTest, AFailedLinkSaysWhyInTheStatusLineWithOrWithoutANote)
{
    showOnFolder();
    struct Row {
        QString link;
        QString status;
    };
    const Row rows[] = {
        {u"kelvo://open?path=Nope/none.md"_qs, u"No such note: Nope/none.md"_qs},
        {u"kelvo://frobnicate?x=1"_qs, u"Kelvo does not know the \u201cfrobnicate\u201d action."_qs},
        {u"kelvo://open?path=../outside.md"_qs, u"The path is not allowed to leave the workspace."_qs},
    };
    Kelvo::PanelPieces::SymbolLabel* message = statusBar().messageLabel();
    for (const bool withNote : {false, true}) {
        if (withNote) {
            ASSERT_NE(show(u"Omar.md"_qs, "# Omar\n\nA note.\n"), nullptr);
        }
        for (const Row& row : rows) {
            SCOPED_TRACE((row.link + (withNote ? u" over a note"_qs : u""_qs)).toStdString());
            follow(row.link);
            ASSERT_TRUE(message->isVisible());
            EXPECT_EQ(message->shownText(), row.status); // whole, at the window's usual size
        }
        // The bar alone: over the window a cross-fade may still show the screen before.
        statusBar().grab().save(picturesFolder() + (withNote ? u"/link-status-note.png"_qs : u"/link-status.png"_qs));
        if (withNote) {
            EXPECT_EQ(statusBar().fileLabel()->shownText(), u"Omar.md"_qs);
        }

        // The message goes after a while; without a note the bar goes with it.
        advance(Kelvo::StatusBarView::messageDuration);
        settle();
        EXPECT_FALSE(message->isVisible());
        EXPECT_EQ(statusBar().isVisible(), withNote);
    }
}
