/*
 * Covers which dropped or pasted URLs count as documents and where they go, whether each interface
 * symbol has an icon that can be drawn, and the wording of the note statistics. A drop is a
 * hand-made event sent to a small window, which passes its URLs to MarkdownDrop; from there they
 * go to the open-files hook in one list, or without a hook to the window's callback one by one.
 * The hook is shared between tests, so the fixture clears it after each. Windows, clipboard and
 * pixmaps need a running Qt application.
 */
#include "Editor/Model/TestSupport.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Interface/NoteStatisticsSummary.h>
#include <Editor/Model/MarkdownDrop.h>

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace Editor;

namespace {

// A window that hands its drops to MarkdownDrop, as the main window does.
class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }
    // Filled only by the callback given to handle, so it stays empty when the hook has taken the
    // URLs.
    QList<QUrl> opened;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        MarkdownDrop::handle(event->mimeData(), [this](const QUrl& url) { opened << url; });
        event->acceptProposedAction();
    }
};

class Drops : public testing::Test {
protected:
    // The hooks set in these tests capture local variables by reference, so none may outlive its
    // test.
    void TearDown() override { MarkdownDrop::setOpenFiles({}); }

    // Returns what the window's own callback received, not what the hook got. Each drop has a new
    // window, so nothing carries over from the one before.
    QList<QUrl> drop(const QList<QUrl>& urls)
    {
        DropTarget target;
        target.resize(100, 100);
        target.show();
        // The event holds a pointer to the data and doesn't own it, so the data has to live longer
        // than the event.
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // QApplication only routes drops of a drag it runs itself: hand the
        // event to the window directly.
        static_cast<QObject&>(target).event(&event);
        return target.opened;
    }

    QTemporaryDir folder;
    // Works on the name alone; the file need not exist, as with c.md below.
    QUrl local(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }
};

} // namespace

TEST(MarkdownDropRule, AcceptsFoldersAndNotesByText)
{
    struct Case {
        QString url;
        bool accepted;
    };
    // The text of the URL decides, not the disk: a trailing slash makes a folder, so Folder/
    // passes and Folder doesn't. The ending ignores case, a bare .md has no name before it and is
    // refused, and the scheme plays no part.
    const Case cases[] = {
        {"file:///n/Readme.MARKDOWN", true}, {"file:///n/list.txt", true}, {"file:///n/a.md", true},
        {"file:///n/notes.rtf", false},      {"file:///n/Folder/", true},  {"file:///n/Folder", false},
        {"file:///n/README", false},         {"file:///n/.md", false},     {"https://example.com/a.md", true},
    };
    for (const Case& row : cases)
        EXPECT_EQ(MarkdownDrop::isMarkdownFile(QUrl(row.url)), row.accepted) << row.url.toStdString();
    EXPECT_EQ(MarkdownDrop::draggingTypes(), QStringList{"text/uri-list"});
}

TEST_F(Drops, FolderAndNoteReachTheHookOnce)
{
    // This folder has to be on disk: it is dropped without a trailing slash and expected with one,
    // which the text of the URL can't tell.
    QDir(folder.path()).mkdir("Folder");
    EditorTest::writeFile(folder.filePath("a.md"));
    EditorTest::writeFile(folder.filePath("b.png"));
    QList<QList<QUrl>> calls;
    MarkdownDrop::setOpenFiles([&](const QList<QUrl>& urls) { calls << urls; });

    // Two of the four get through. The picture has the wrong ending, and the web address, though
    // isMarkdownFile accepts it, is no local file.
    const QList<QUrl> opened
        = drop({local("Folder"), local("a.md"), local("b.png"), QUrl("https://example.com/web.md")});
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), (QList<QUrl>{QUrl::fromLocalFile(folder.path() + "/Folder/"), local("a.md")}));

    // Only pictures: nothing is opened and the hook is not called.
    EXPECT_TRUE(drop({local("b.png")}).isEmpty());
    EXPECT_EQ(calls.size(), 1);

    // Without the hook, the window's own callback opens each in order.
    MarkdownDrop::setOpenFiles({});
    EXPECT_EQ(drop({local("a.md"), local("c.md")}), (QList<QUrl>{local("a.md"), local("c.md")}));
}

TEST_F(Drops, ClipboardDocumentsGoToTheHookEvenWhenNoneAreLeft)
{
    QList<QList<QUrl>> calls;
    MarkdownDrop::setOpenFiles([&](const QList<QUrl>& urls) { calls << urls; });
    // The clipboard takes ownership of the data, so it is made with new and not deleted here.
    auto* data = new QMimeData;
    data->setUrls({local("a.md"), local("b.png"), local("c.txt")});
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_EQ(MarkdownDrop::openDocuments(), (QList<QUrl>{local("a.md"), local("c.txt")}));
    // Unlike a drop of pictures, this calls the hook even with an empty list, which makes two
    // calls in all.
    QGuiApplication::clipboard()->setText("no files");
    EXPECT_TRUE(MarkdownDrop::openDocuments().isEmpty());
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].isEmpty());
}

TEST(InterfaceSymbols, EveryMemberHasAShippedIcon)
{
    EXPECT_EQ(KelvoSymbol::all().size(), 90); // the toolbar added three, the sidebar eleven, the status bar and home
                                              // page five, the find bar three, quick open and the template picker two,
                                              // the settings tabs two, the slash menu five, the graph screen five
    EXPECT_EQ(KelvoSymbol::backlinks, KelvoSymbol::undo);
    // Two members may name the same symbol, as here and in the pair above.
    EXPECT_EQ(KelvoSymbol::expand, KelvoSymbol::nextDay);
    EXPECT_EQ(KelvoSymbol::code, QStringLiteral("chevron.left.forwardslash.chevron.right"));
    for (const QString& symbol : KelvoSymbol::all()) {
        const auto file = KelvoSymbol::iconFile(symbol);
        ASSERT_TRUE(file) << symbol.toStdString();
        // A file can be there and still fail to load, so each icon is drawn once.
        EXPECT_FALSE(KelvoSymbol::icon(symbol).pixmap(16, 16).toImage().isNull()) << symbol.toStdString();
    }
    // A name that is no symbol must not be turned into a path, or it could lead out of the icon
    // folder.
    EXPECT_FALSE(KelvoSymbol::iconFile("../../etc/passwd"));
    EXPECT_TRUE(KelvoSymbol::icon("no.such.symbol").isNull());
}

TEST(StatisticsTexts, LinesAndDetails)
{
    using Stats = MarkdownEngine::MarkdownTextStatistics;
    struct Case {
        Stats statistics;
        QString line;
    };
    // The fields are Latin words, characters, CJK characters and whether this is a selection. The
    // line adds Latin words and CJK characters, so 3 and 2 read as 5 words. The minutes fit 200
    // words a minute, rounded up: 450 words are 2.25 and give 3, 12345 are 61.7 and give 62.
    const Case cases[] = {
        {{0, 0, 0, false}, "0 words"},
        {{1, 4, 0, false}, QStringLiteral("1 word \u00B7 About a minute")},
        {{1, 4, 0, true}, QStringLiteral("Selected: 1 word \u00B7 About a minute")},
        {{3, 9, 2, true}, QStringLiteral("Selected: 5 words \u00B7 About a minute")},
        {{3, 9, 2, false}, QStringLiteral("5 words \u00B7 About a minute")},
        {{450, 2000, 0, false}, QStringLiteral("450 words \u00B7 About 3 minutes")},
        {{12345, 60000, 0, false}, QStringLiteral("12345 words \u00B7 About 62 minutes")},
    };
    for (const Case& row : cases)
        EXPECT_EQ(NoteStatisticsSummary::line(row.statistics), row.line);
    // The status bar keeps its line while sameLine holds: it must hold only
    // for statistics whose lines are equal, and for a character typed into a word.
    for (const Case& a : cases) {
        // Only a yes from sameLine is checked: a no for two equal lines would pass here.
        for (const Case& b : cases) {
            if (NoteStatisticsSummary::sameLine(a.statistics, b.statistics)) {
                EXPECT_EQ(a.line, b.line);
            }
        }
    }
    // The line doesn't show the number of characters, so one more of them changes nothing; one
    // more CJK character in the next check makes 451 words.
    EXPECT_TRUE(NoteStatisticsSummary::sameLine({450, 2000, 0, false}, {450, 2001, 0, false}));
    EXPECT_FALSE(NoteStatisticsSummary::sameLine({450, 2000, 0, false}, {450, 2000, 1, false}));
    // With nothing to read the reading time is empty, but its label stays, so the text ends in a
    // blank.
    EXPECT_EQ(NoteStatisticsSummary::detail({0, 0, 0, false}),
              QStringLiteral("CJK characters 0 \u00B7 Latin words 0 \u00B7 Characters 0 \u00B7 Reading Time "));
    EXPECT_EQ(
        NoteStatisticsSummary::detail({3, 9, 2, false}),
        QStringLiteral("CJK characters 2 \u00B7 Latin words 3 \u00B7 Characters 9 \u00B7 Reading Time About a minute"));
}
