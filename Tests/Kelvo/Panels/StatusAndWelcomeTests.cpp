// The status bar under the editor and the home page: which items show in
// which state, the statistics throttle on the manual clock, and the recent
// notes.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Chrome/ChromePainting.h>
#include <Kelvo/Chrome/ChromeText.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/SideColumnModels/EditorSide.h>
#include <Kelvo/Panels/RecentDocumentsGrid.h>
#include <Kelvo/Panels/StatusBarView.h>
#include <Kelvo/Panels/StatusItems.h>
#include <Kelvo/Panels/WelcomeView.h>
#include <Kelvo/State/ViewWiring.h>
#include <Kelvo/Shell/BuiltViews.h>

#include <Editor/Interface/NoteStatisticsSummary.h>
#include <Editor/Themes/ThemeCatalog.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <Platform/Core/BackgroundPool.h>

#include <algorithm>

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

using namespace KelvoStateTest;

class StatusBarTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        QDir(folder.path()).mkpath("Notes");
        writeFile(path("Notes/Plan.md"), "# Plan\n");
        writeFile(path("Notes/Daily.md"), "# Daily\n[[Plan]] and [[Plan]]\n");
        state->openWorkspace(url("Notes"));
        note = state->open(url("Notes/Plan.md"), true);
        bar = std::make_unique<Kelvo::StatusBarView>(state->statusLine(), state->side().backlinks(), state->settings(),
                                                     state->themes(), state->scheduler(), nullptr);
        bar->resize(640, Kelvo::StatusBarView::height);
        bar->setDocument(note);
        bar->show();
    }
    void TearDown() override { bar.reset(); }
    // Which items show, left to right.
    QStringList shown() const
    {
        QStringList items;
        const QList<std::pair<const char*, QWidget*>> all = {{"statistics", bar->statisticsLabel()},
                                                             {"line", bar->caretLabel()},
                                                             {"backlinks", bar->backlinkButton()},
                                                             {"pending", bar->pendingButton()},
                                                             {"error", bar->errorLabel()},
                                                             {"unsaved", bar->unsavedMark()},
                                                             {"file", bar->fileLabel()}};
        for (const auto& [name, widget] : all)
            if (widget && !widget->isHidden())
                items << name;
        return items;
    }
    void scanBacklinks()
    {
        state->refreshBacklinks(url("Notes/Plan.md"));
        Platform::Background::waitForIdle(10000);
        QCoreApplication::sendPostedEvents();
    }

    Kelvo::OpenDocument* note = nullptr;
    std::unique_ptr<Kelvo::StatusBarView> bar;
};

TEST_F(StatusBarTest, ItemsFollowSettingsAndTheNote)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList shown;
    };
    Editor::EditorSettings& settings = state->settings();
    const QList<Case> cases = {
        {"only the file label",
         [&] {
             settings.setWordCountVisible(false);
             settings.setShowsLineNumbers(false);
         },
         {"file"}},
        {"statistics and line",
         [&] {
             settings.setWordCountVisible(true);
             settings.setShowsLineNumbers(true);
         },
         {"statistics", "line", "file"}},
        {"backlinks found", [&] { scanBacklinks(); }, {"statistics", "line", "backlinks", "file"}},
        {"pending updates",
         [&] { state->statusLine().setPendingReferenceFiles(3); },
         {"statistics", "line", "backlinks", "pending", "file"}},
        {"unsaved",
         [&] {
             state->statusLine().setPendingReferenceFiles(0);
             note->setText("# Plan\nmore\n");
         },
         {"statistics", "line", "backlinks", "unsaved", "file"}},
        {"an error wins over the unsaved mark",
         [&] {
             QFile::remove(path("Notes/Plan.md"));
             note->reload();
         },
         {"statistics", "line", "backlinks", "error", "file"}},
    };
    for (const auto& test : cases) {
        test.change();
        EXPECT_EQ(shown(), test.shown) << test.what;
    }
    EXPECT_EQ(bar->backlinkButton()->text(), "2 backlinks");
    EXPECT_FALSE(bar->errorLabel()->text().isEmpty());
    EXPECT_EQ(bar->fileLabel()->text(), "Plan.md");
    EXPECT_EQ(bar->fileLabel()->toolTip(), path("Notes/Plan.md"));
    EXPECT_EQ(bar->caretLabel()->text(), "Line 1");
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(*bar, "status-bar-error")), 2);

    // The count opens the side column, once there is one to open.
    settings.setOutlineVisible(false);
    EXPECT_EQ(bar->backlinkButton()->isEnabled(), Kelvo::isBuilt(Kelvo::View::sideColumn));
    bar->backlinkButton()->click();
    EXPECT_EQ(settings.outlineVisible(), Kelvo::isBuilt(Kelvo::View::sideColumn));
}

TEST_F(StatusBarTest, PendingUpdatesButtonSaysItsCount)
{
    state->statusLine().setPendingReferenceFiles(3);
    EXPECT_EQ(bar->pendingButton()->text(), "Updating links in 3 notes");
    EXPECT_EQ(bar->pendingButton()->accessibleName(), "Reference updates pending: 3 files");
    KelvoPanelsTest::picture(*bar, "status-bar-pending");
}

TEST_F(StatusBarTest, StatisticsThrottleAndBelongToOneNote)
{
    auto* label = bar->statisticsLabel();
    ASSERT_TRUE(label);
    const auto& presentation = label->presentation();
    QSignalSpy texts(&presentation, &Kelvo::StatusStatisticsPresentation::textChanged);
    MarkdownEngine::MarkdownTextStatistics statistics;
    statistics.words = 1;
    statistics.characters = 5;

    // A burst within one interval ends on its last value, published once.
    note->setStatistics(statistics);
    statistics.words = 250;
    note->setStatistics(statistics);
    advance(0.05);
    EXPECT_EQ(texts.size(), 0);
    advance(0.08);
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(label->text(), Editor::NoteStatisticsSummary::line(statistics));
    EXPECT_TRUE(label->text().contains("250"));

    // Equal statistics again: nothing.
    note->setStatistics(statistics);
    advance(0.2);
    EXPECT_EQ(texts.size(), 1);

    // Another note gets its own label showing its own figures at once.
    Kelvo::OpenDocument* other = state->open(url("Notes/Daily.md"), true);
    MarkdownEngine::MarkdownTextStatistics otherStatistics;
    otherStatistics.words = 7;
    other->setStatistics(otherStatistics);
    bar->setDocument(other);
    ASSERT_NE(bar->statisticsLabel(), nullptr);
    EXPECT_EQ(bar->statisticsLabel()->text(), Editor::NoteStatisticsSummary::line(otherStatistics));
    EXPECT_EQ(bar->fileLabel()->text(), "Daily.md");
}

TEST_F(StatusBarTest, TheStatisticsLabelTakesTheRoomOfEachCount)
{
    // The row is laid out again only when the count's width changes: a
    // count with more digits must still get its room, and show whole.
    auto* label = bar->statisticsLabel();
    ASSERT_TRUE(label);
    MarkdownEngine::MarkdownTextStatistics statistics;
    for (const qsizetype words : {5, 7, 12, 1234567, 3}) {
        statistics.words = words;
        note->setStatistics(statistics);
        advance(Kelvo::StatusStatisticsPresentation::interval);
        QCoreApplication::sendPostedEvents(); // the bar's layout
        EXPECT_EQ(label->text(), Editor::NoteStatisticsSummary::line(statistics));
        EXPECT_EQ(label->width(), label->sizeHint().width()) << words;
        EXPECT_EQ(label->shownText(), label->text());
    }
}

TEST_F(StatusBarTest, TheStatisticsLabelDrawsItsKeptCountAsTextDrawnAnew)
{
    // The count is shaped once as it changes and drawn from that at each
    // paint: pixel for pixel what drawing the text itself gives.
    auto* label = bar->statisticsLabel();
    ASSERT_TRUE(label);
    const QColor ink(40, 40, 40);
    label->setInk(ink);
    MarkdownEngine::MarkdownTextStatistics statistics;
    for (const qsizetype words : {7, 1234, 98765}) {
        statistics.words = words;
        note->setStatistics(statistics);
        advance(Kelvo::StatusStatisticsPresentation::interval);
        QCoreApplication::sendPostedEvents(); // the bar's layout
        QImage drawn(label->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        label->render(&drawn, {}, {}, QWidget::RenderFlags());
        QImage expected(label->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            const int size = std::max(label->fontMetrics().height() - 3, 8);
            Kelvo::ChromePainting::paintSymbol(painter, QRectF(0, (label->height() - size) / 2.0, size, size),
                                               QStringLiteral("text.word.spacing"), ink);
            painter.setPen(ink);
            painter.setFont(label->font());
            painter.drawText(QRect(size + 4, 0, label->width() - size - 4, label->height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label->text());
        }
        EXPECT_GT(KelvoPanelsTest::colours(drawn), 2) << words;
        EXPECT_TRUE(drawn == expected) << words;
    }
}

TEST_F(StatusBarTest, ALongFileNameLosesItsMiddle)
{
    const QString name = QString("A very long name of a note that goes on and on and on about everything.md");
    writeFile(path("Notes/" + name), "text\n");
    bar->setDocument(state->open(url("Notes/" + name), true));
    bar->resize(260, Kelvo::StatusBarView::height);
    QCoreApplication::processEvents();
    const QString shown = bar->fileLabel()->shownText();
    EXPECT_LT(shown.size(), name.size());
    EXPECT_TRUE(shown.startsWith("A ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".md")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

// With room to spare a name is never shortened, whatever fraction of a
// pixel its letters add up to.
TEST_F(StatusBarTest, AShortFileNameShowsWhole)
{
    for (const QString& name : {u"Omar.md"_qs, u"Plan.md"_qs, u"Ideas.md"_qs, u"W.md"_qs, u"\u00dcber.md"_qs,
                                u"Meeting notes 2024.md"_qs, u"fi ff ffl.md"_qs}) {
        writeFile(path("Notes/" + name), "text\n");
        bar->setDocument(state->open(url("Notes/" + name), true));
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->fileLabel()->shownText(), name);
    }
}

// A message in a bar too narrow for it loses the middle of its longest word
// (the file name it quotes), never its verb or the figures at its end; the
// file label gives way while it shows, and the whole text is its tooltip.
TEST_F(StatusBarTest, AMessageTooLongShortensItsLongestWordFirst)
{
    bar->resize(1000, Kelvo::StatusBarView::height);
    const QString text = u"Exported Bienenstock-Jahresbericht-zweitausendsechsundzwanzig-endg\u00fcltig.png \u2014 "
                         "the picture was cut at 30000 pt of the note\u2019s 1724161 pt"_qs;
    state->statusLine().setMessage(text);
    QCoreApplication::processEvents();
    const QString shown = bar->messageLabel()->shownText();
    EXPECT_TRUE(shown.startsWith(u"Exported Bien"_qs)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u".png \u2014 the picture was cut at 30000 pt of the note\u2019s 1724161 pt"_qs))
        << shown.toStdString();
    EXPECT_EQ(bar->messageLabel()->toolTip(), text);
    EXPECT_LE(bar->messageLabel()->geometry().right(), bar->fileLabel()->geometry().left());
}

// The strip is one line: a name with a line break or a control, in the file
// label or quoted in a message, shows them written out.
TEST_F(StatusBarTest, HiddenCharactersOfANameAreWrittenOut)
{
    const QString name = u"Line\nBreak\u0001.md"_qs;
    writeFile(path("Notes/" + name), "text\n");
    bar->setDocument(state->open(url("Notes/" + name), true));
    state->statusLine().setMessage(u"Saved Line\nBreak\u0001"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->fileLabel()->text().toStdString(), "Line<U+000A>Break<U+0001>.md");
    EXPECT_EQ(bar->messageLabel()->text().toStdString(), "Saved Line<U+000A>Break<U+0001>");
    EXPECT_EQ(state->statusLine().messageText(), u"Saved Line\nBreak\u0001"_qs);
}

// A theme that names no surface colour: the strip takes its appearance's
// surface, so a dark theme's light ink never stands on a light desktop's plate.
TEST_F(StatusBarTest, AThemeWithoutASurfaceGetsItsOwnAppearancesPlate)
{
    for (const bool dark : {true, false}) {
        Editor::KelvoTheme theme = Editor::ThemeCatalog::first(dark);
        theme.file.chrome.surface = std::nullopt;
        theme.file.rawTexts.erase(u"window.surface"_qs); // else written back as it was read
        state->themes().select(state->themes().save(theme).id);
        ASSERT_FALSE(state->themes().current().file.chrome.surface);
        const QImage picture = bar->grab().toImage();
        // The plate is the colour most of the strip shows.
        QHash<QRgb, int> counts;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ++counts[picture.pixel(x, y)];
        const QRgb plate = std::max_element(counts.cbegin(), counts.cend()).key();
        if (dark)
            EXPECT_LT(QColor(plate).lightness(), 128) << qPrintable(QColor(plate).name());
        else
            EXPECT_GT(QColor(plate).lightness(), 128) << qPrintable(QColor(plate).name());
    }
}

class WelcomeViewTest : public AppStateTest {
protected:
    void recentNotes(int count)
    {
        QDir(folder.path()).mkpath("Notes");
        state->openWorkspace(url("Notes"));
        for (int index = 1; index <= count; ++index) {
            const QString name = QString("Notes/Note %1.md").arg(index);
            writeFile(path(name), QString("# Note %1\nSome words of note %1.\n").arg(index).toUtf8());
            state->updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url(name)); });
        }
    }
};

TEST_F(WelcomeViewTest, TwelveRecentNotesAtMost)
{
    for (const int count : {12, 13}) {
        make(false);
        recentNotes(count);
        Kelvo::WelcomeView view(state->themes(), Kelvo::welcomeActions(*state));
        Kelvo::followRecentNotes(view, *state);
        ASSERT_TRUE(view.grid()) << count;
        EXPECT_EQ(view.grid()->cards().size(), 12) << count;
        EXPECT_EQ(view.emptyState(), nullptr);
        EXPECT_EQ(view.recents(), state->dailyNotes().recentNoteURLs().mid(0, 12)) << count;
    }
}

TEST_F(WelcomeViewTest, EmptyStateShortcutsAndCards)
{
    Kelvo::WelcomeView view(state->themes(), Kelvo::welcomeActions(*state));
    Kelvo::followRecentNotes(view, *state);
    view.resize(900, 700);
    view.show();
    ASSERT_NE(view.emptyState(), nullptr);
    EXPECT_EQ(view.grid(), nullptr);
    QCoreApplication::processEvents(); // the layout settles
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_GE(view.emptyState()->height(), 132 + 52) << "the artwork and the padding";
    QStringList keys;
    for (const auto* hint : view.shortcutHints())
        keys << hint->keys();
    // No reminder of a key whose panel is not drawn yet.
    QStringList expectedKeys{"Ctrl+N"};
    if (Kelvo::isBuilt(Kelvo::View::quickOpen))
        expectedKeys << "Ctrl+Shift+P";
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(view, "welcome-empty")), 2);

    // Recent notes appear on the next turn after the session changes.
    recentNotes(3);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view.grid(), nullptr);
    EXPECT_EQ(view.emptyState(), nullptr);
    auto* card = view.grid()->cards()[0];
    EXPECT_EQ(card->title(), "Note 3");
    EXPECT_EQ(card->folderName(), "Notes");
    QSignalSpy loaded(card, &Kelvo::RecentDocumentCard::loaded);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(card->preview().contains("Some words of note 3")) << card->preview().toStdString();
    EXPECT_FALSE(card->modifiedText().isEmpty());
    EXPECT_EQ(Kelvo::RecentDocumentsGrid::columns(412), 2); // two of 200 and the gap
    EXPECT_EQ(Kelvo::RecentDocumentsGrid::columns(411), 1);
    KelvoPanelsTest::picture(view, "welcome-recents");

    card->click();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Note 3.md"));
}

// A card's preview lines lie one below the other inside the room, the
// note's own lines kept apart, never drawn over each other.
TEST(RecentDocumentCardPreview, LinesStackInsideTheRoom)
{
    const QFont font = Kelvo::ChromeText::systemFontInPoints(11);
    const QString words = QStringLiteral("words that go on and on ").repeated(12);
    struct Case {
        QString preview;
        double room;
        qsizetype lines;
    };
    const double line = QFontMetricsF(font).height();
    const Case cases[] = {
        {QStringLiteral("One\nTwo\nThree"), 200, 3},
        {words, 200, 4}, // wrapped, at most four
        {QStringLiteral("One\nTwo\nThree\nFour\nFive"), 200, 4},
        {words, line * 1.5, 1}, // only whole lines that fit
        {words, line * 0.5, 0},
    };
    for (const Case& row : cases) {
        const Kelvo::RecentDocumentCard::PreviewLines preview(row.preview, font, 180, row.room);
        const QList<QRectF> rects = preview.rects();
        EXPECT_EQ(rects.size(), row.lines) << row.preview.toStdString();
        for (qsizetype index = 1; index < rects.size(); ++index)
            EXPECT_GE(rects[index].top(), rects[index - 1].bottom() - 0.5) << row.preview.toStdString();
        EXPECT_LE(preview.height(), row.room);
        if (!rects.isEmpty()) {
            EXPECT_NEAR(rects.last().bottom(), preview.height(), 1.0);
        }
    }
}

} // namespace
