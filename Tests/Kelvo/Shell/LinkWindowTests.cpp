// kelvo:// links handed to the running window, as a second launch or a
// browser hands them over: a link that would change the workspace asks
// first, and a link that fails says why in the status line.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Panels/PanelPieces.h>
#include <Kelvo/Panels/StatusBarView.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <functional>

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

// A note of the folder that is a symbolic link to a file elsewhere opens, from
// the sidebar, quick open or a wiki link, only once the user agrees to the
// question naming where it leads; Cancel opens nothing and writes nothing.
// Agreed, it opens as that file, and a link inside the folder never asks.
TEST_F(LinkWindowTest, ANoteLinkedFromOutsideTheFolderOpensOnlyOnceAgreed)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(u"outside.md"_qs);
    KelvoStateTest::writeFile(outside, "# Outside\n\nsomeone else's\n");
    KelvoStateTest::writeFile(path(u"Real.md"_qs), "# Real\n");
    ASSERT_TRUE(QFile::link(outside, path(u"Esc.md"_qs)));
    ASSERT_TRUE(QFile::link(u"Real.md"_qs, path(u"Inside.md"_qs)));
    showOnFolder();

    const std::pair<const char*, std::function<void()>> ways[] = {
        {"sidebar", [&] { state->openAny(url(u"Esc.md"_qs).toQUrl()); }},
        {"quick open", [&] { state->open(url(u"Esc.md"_qs), true); }},
        {"wiki link", [&] { state->documentsController().openWikiLink(u"Esc"_qs, std::nullopt); }},
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        open();
        settle();
        QMessageBox* box = window->folderQuestionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), u"Open the note \u201coutside.md\u201d in Kelvo?"_qs);
        // Asked because of what the note is, not blamed on a link.
        EXPECT_EQ(box->informativeText().toStdString(),
                  (u"This note of the open folder is a link to a file outside it:\n"_qs
                   + QFileInfo(outside).canonicalFilePath())
                      .toStdString());
        EXPECT_EQ(state->activeDocument(), nullptr);
        questionButton(u"Cancel"_qs)->click();
        settle();
        EXPECT_EQ(state->activeDocument(), nullptr);
        EXPECT_TRUE(state->documents().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->folderQuestionBox(); }));
    }
    EXPECT_EQ(KelvoStateTest::readFile(outside), u"# Outside\n\nsomeone else's\n"_qs);

    // A link to the same file by its own path is a link asking.
    follow(openLink(QFileInfo(outside).canonicalFilePath()));
    ASSERT_NE(window->folderQuestionBox(), nullptr);
    EXPECT_TRUE(window->folderQuestionBox()->informativeText().startsWith(
        u"A link asks to open this note from outside the open folder:\n"_qs))
        << window->folderQuestionBox()->informativeText().toStdString();
    questionButton(u"Cancel"_qs)->click();
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->folderQuestionBox(); }));

    state->open(url(u"Inside.md"_qs), true);
    settle();
    EXPECT_EQ(state->folderLinkQuestion().folder(), std::nullopt);
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url(u"Inside.md"_qs));

    // Agreed, the file itself is open, as a note from outside the folder.
    state->open(url(u"Esc.md"_qs), true);
    settle();
    ASSERT_NE(questionButton(u"Open"_qs), nullptr);
    questionButton(u"Open"_qs)->click();
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), QFileInfo(outside).canonicalFilePath());
}

// A web page may send many links: each waits for the answer to the alert an
// earlier one raised, so only one alert shows at a time, and the window is
// never raised over it.
TEST_F(LinkWindowTest, LinksArrivingOverAnAlertWaitTheirTurn)
{
    showOnFolder();
    QStringList links;
    for (int number = 0; number < 3; ++number)
        links << u"kelvo://new?title=..%2F..%2Fevil"_qs + QString::number(number);
    links << u"kelvo://new?title=Fine"_qs;
    for (const QString& link : links)
        Kelvo::AppDelegate::open({QUrl(link)});
    settle();
    for (int alert = 0; alert < 3; ++alert) {
        SCOPED_TRACE(alert);
        const auto boxes = window->findChildren<QMessageBox*>(u"AlertBox"_qs);
        ASSERT_EQ(boxes.size(), 1);
        ASSERT_TRUE(boxes.first()->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), boxes.first());
        EXPECT_FALSE(QFileInfo::exists(path(u"Fine.md"_qs))) << "the last link waits";
        boxes.first()->buttons().first()->click();
        settle();
        settle();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path(u"Fine.md"_qs)); }));
    EXPECT_TRUE(Kelvo::AppDelegate::pendingLinks().isEmpty());
    EXPECT_EQ(state->pendingAlert().alert(), std::nullopt);
}

// With the side column open the status line is narrow: a refusal's reason
// still reads whole, the file name giving way for the few seconds it shows,
// and a long path it quotes loses its middle, never the sentence around it.
TEST_F(LinkWindowTest, ARefusalReadsWholeBesideTheSideColumn)
{
    const QString deep = u"A folder with a rather long name/and another one inside it/.kelvo"_qs;
    QDir(folder.path()).mkpath(deep);
    KelvoStateTest::writeFile(path(deep + u"/workspace.json"_qs), "{}");
    state->settings().setOutlineVisible(true);
    window->resize(900, 720);
    showOnFolder();
    ASSERT_NE(show(u"A note with a long name of its own.md"_qs, "# Omar\n\nA note.\n"), nullptr);
    Kelvo::PanelPieces::SymbolLabel* message = statusBar().messageLabel();

    follow(u"kelvo://open?path=../outside.md"_qs);
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->shownText().toStdString(), "The path is not allowed to leave the workspace.");
    statusBar().grab().save(picturesFolder() + u"/link-status-side-column.png"_qs);

    const QString json = path(deep + u"/workspace.json"_qs);
    follow(openLink(json));
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), u"A link opens only notes: "_qs + json);
    const QString shown = message->shownText();
    EXPECT_TRUE(shown.startsWith(u"A link opens only notes: /"_qs)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"workspace.json"_qs)) << shown.toStdString();
    EXPECT_EQ(message->toolTip(), message->text());

    // Once the message is gone the file name has its room back.
    advance(Kelvo::StatusBarView::messageDuration);
    settle();
    EXPECT_EQ(statusBar().fileLabel()->shownText(), u"A note with a long name of its own.md"_qs);
}
