// What the typing aids leave in the file when a writer types into the main
// window key by key, with the pop-ups and the passes running between keys:
// a fenced block typed line by line, a tag typed in full then Return, quotes
// typed inside code and link syntax still being written, and a block quote
// whose paragraphs a line of only ">" parts.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/CompletionModels/TagCompletionModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>

#include <QtGui/QImage>

namespace {

using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;

class WindowTypingAidTest : public KelvoWindowTest::MainWindowTest {
protected:
    // Each key on its own, the event loop turning after it as between a
    // writer's keys: the pass it schedules and the pop-ups' updates run.
    void typeKeys(const QString& keys)
    {
        ASSERT_NE(textView(), nullptr);
        for (const QChar key : keys) {
            click(key);
            settle();
        }
    }
    void click(QChar key)
    {
        if (key == u'\n')
            QTest::keyClick(textView(), Qt::Key_Return);
        else if (key == u'|') // QTest has no key for a pipe
            QTest::sendKeyEvent(QTest::Click, textView(), Qt::Key_Bar, key, Qt::NoModifier);
        else
            QTest::keyClick(textView(), key.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(textView(), key, modifiers);
        settle();
    }
    void save()
    {
        press(Qt::Key_S, Qt::ControlModifier);
        deliver();
        settle();
    }
    void caretAfter(const QString& found)
    {
        const qsizetype at = editorText().indexOf(found);
        ASSERT_GE(at, 0) << found.toStdString();
        textView()->setSelectedRange({at + found.size(), 0});
        settle();
    }
};

// "```js", Return, two lines of code, then the block closed by hand (the
// closing fence typed, or stepped past with the arrow keys) and prose: the
// file is exactly the block and the prose, with one closing fence.
TEST_F(WindowTypingAidTest, AFencedBlockTypedLineByLineIsSavedAsTyped)
{
    showOnFolder();
    const QString block = QStringLiteral("```js\nlet x = 1;\nlet y = 2;\n```\n");
    struct Case {
        const char* name;
        std::function<void()> closeByHand;
    };
    const Case cases[] = {
        {"the closing fence typed", [&] { typeKeys("\n```\n"); }},
        {"the arrow keys past the closing fence",
         [&] {
             press(Qt::Key_Down);
             press(Qt::Key_End);
             press(Qt::Key_Return);
         }},
    };
    int index = 0;
    for (const Case& row : cases) {
        // Named after its first line, which the file's name follows.
        const QString title = QStringLiteral("# Fence%1\n\n").arg(++index);
        const QString name = QStringLiteral("Fence%1.md").arg(index);
        ASSERT_NE(show(name, title.toUtf8()), nullptr) << row.name;
        typeKeys("```js\n");
        EXPECT_EQ(editorText(), title + "```js\n\n```") << row.name << ": the caret inside, one fence below";
        typeKeys("let x = 1;\nlet y = 2;");
        row.closeByHand();
        typeKeys("More prose.");
        save();
        EXPECT_EQ(readFile(path(name)), title + block + "More prose.") << row.name;
    }

    // The aid is one undo step; Return on the closing fence and inside the
    // block is a plain new line.
    ASSERT_NE(show("Undo.md", "# Undo\n\n"), nullptr);
    typeKeys("```js\n");
    ASSERT_EQ(editorText(), "# Undo\n\n```js\n\n```");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editorText(), "# Undo\n\n```js");
    EXPECT_EQ(textView()->selectedRange(), (Platform::TextRange{editorText().size(), 0}));
    typeKeys("\n```x\n");
    EXPECT_EQ(editorText(), "# Undo\n\n```js\n```x\n\n```") << "a line inside the block starting with ```";
}

// The smoke run of the issue: a tag typed in full then Return, a line of
// prose, then a fenced block, saved with Ctrl+S.
TEST_F(WindowTypingAidTest, ATagTypedInFullThenReturnStartsANewLine)
{
    writeFile(path("Other.md"), "Some #mathematics too.\n");
    showOnFolder();
    Kelvo::OpenDocument* note = show("Keys.md", "# Keys\n\nAbout #math here.\n");
    ASSERT_NE(note, nullptr);
    // The tag index follows the folder's scan: asked again until both are in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        if (state->tags().names().contains("math") && state->tags().names().contains("mathematics"))
            return true;
        if (!state->tags().isScanning())
            state->refreshTags();
        // Another refresh (the folder's scan ending, say) may have replaced a
        // running scan with one waiting on this test's clock.
        advance(Kelvo::AppState::tagRefreshDelay);
        return false;
    }, 30000)) << state->tags().names().join(u',').toStdString(); // the scan runs on a pool a loaded machine may starve
    press(Qt::Key_End, Qt::ControlModifier);
    typeKeys("\n\nTopic #math");
    const Kelvo::TagCompletionModel& tags = state->tagCompletion();
    ASSERT_TRUE(tags.isVisible()) << "the pop-up offers the tag typed";
    ASSERT_EQ(tags.matches().value(tags.selection()), "math");
    typeKeys("\nNext line\n\n```js\nlet x = 1;\nlet y = 2;");
    EXPECT_FALSE(tags.isVisible());
    save();
    EXPECT_EQ(readFile(path("Keys.md")),
              "# Keys\n\nAbout #math here.\n\n\nTopic #math\nNext line\n\n```js\nlet x = 1;\nlet y = 2;\n```");

    // A tag still to complete: Return takes the highlighted one, with its space.
    typeKeys("\n```\n#mathe");
    ASSERT_TRUE(tags.isVisible());
    ASSERT_EQ(tags.matches().value(tags.selection()), "mathematics");
    press(Qt::Key_Return);
    EXPECT_TRUE(editorText().endsWith("```\n#mathematics ")) << editorText().toStdString();
}

// A table typed row by row: once the header and delimiter rows make it a
// grid, each row's closing pipe is typed into a drawn table, and the caret
// must stay after it whether or not a pass ran between the keys.
TEST_F(WindowTypingAidTest, ATableTypedRowByRowKeepsTheCaretAfterEachPipe)
{
    showOnFolder();
    struct Case {
        const char* name;
        std::function<void(const QString&)> typeRow;
    };
    const Case cases[] = {
        {"a pass after every key",
         [&](const QString& keys) {
             for (const QChar key : keys) {
                 typeKeys(QString(key));
                 area().host()->view().coordinator().restyleNow();
                 settle();
             }
         }},
        {"keys between passes", [&](const QString& keys) { typeKeys(keys); }},
        {"the row at once",
         [&](const QString& keys) {
             for (const QChar key : keys)
                 click(key);
             settle();
         }},
    };
    int index = 0;
    for (const Case& row : cases) {
        const QString title = QStringLiteral("# Table%1\n\n").arg(++index);
        const QString name = QStringLiteral("Table%1.md").arg(index);
        ASSERT_NE(show(name, title.toUtf8()), nullptr) << row.name;
        QString expected = title;
        for (const QString& line : {u"| x | y |"_qs, u"\n|---|---|"_qs, u"\n| 1 | 2 |"_qs, u"\nAfter"_qs}) {
            row.typeRow(line);
            expected += line;
            EXPECT_EQ(editorText().toStdString(), expected.toStdString()) << row.name;
            EXPECT_EQ(textView()->selectedRange(), (Platform::TextRange{expected.size(), 0})) << row.name;
        }
        save();
        EXPECT_EQ(readFile(path(name)), expected) << row.name;
    }
}

// Quotes typed key by key where the construct is still being written stay
// straight; in prose they curl. Each row is typed on a new line of its own
// note, so no styling of the finished construct is there to help.
TEST_F(WindowTypingAidTest, QuotesTypedInsideSyntaxBeingWrittenStayStraight)
{
    showOnFolder();
    ASSERT_TRUE(state->settings().smartQuotes());
    struct Case {
        const char* name;
        const char* typed;
        const char* expected; // what the typed line becomes
    };
    const Case cases[] = {
        {"prose", "She said \"hi\" and 'bye', it's", "She said \u201Chi\u201D and \u2018bye\u2019, it\u2019s"},
        {"an unclosed code span", "`code \"x\"` then \"y\"", "`code \"x\"` then \u201Cy\u201D"},
        {"a double-backtick span", "``a ` \"b\"``", "``a ` \"b\"``"},
        {"a link title", "[site](https://example.org \"Example\")", "[site](https://example.org \"Example\")"},
        {"a link's text is prose", "[\"quoted\"](x)", "[\u201Cquoted\u201D](x)"},
        {"an HTML attribute", "<span style=\"color:red\">red</span>", "<span style=\"color:red\">red</span>"},
        {"an autolink", "<https://example.org/it's>", "<https://example.org/it's>"},
        {"a directive line", "::font family=\"Noto Serif\"", "::font family=\"Noto Serif\""},
        {"the end of a bare URL", "See https://example.org/it's", "See https://example.org/it's"},
        {"a wiki-link target", "[[Bob's notes]]", "[[Bob's notes]]"},
        {"a wiki link's shown title", "[[Notes|Bob's]]", "[[Notes|Bob\u2019s]]"},
        {"a link definition", "[ref]: https://example.org \"Title\"", "[ref]: https://example.org \"Title\""},
        {"an indented code line", "    print(\"hi\")", "    print(\"hi\")"},
        {"an escaped backtick is prose", "\\` \"a\"", "\\` \u201Ca\u201D"},
    };
    int index = 0;
    for (const Case& row : cases) {
        const QString title = QStringLiteral("# Quotes%1\n\n").arg(++index);
        ASSERT_NE(show(QStringLiteral("Quotes%1.md").arg(index), title.toUtf8()), nullptr) << row.name;
        typeKeys(QString::fromUtf8(row.typed));
        EXPECT_EQ(editorText().toStdString(), title.toStdString() + row.expected) << row.name;
    }
}

// A block quote typed key by key whose paragraphs a line of only ">" parts,
// as every reader reads it: one quote of two paragraphs. Away from the caret
// that line shows no ">" and the quote's bar runs through it as through its
// neighbours; a ">" typed on the empty line between two quotes joins them
// so, and deleted, leaves that line blank and barless again. The file holds
// what was typed.
TEST_F(WindowTypingAidTest, AQuotesBlankLineKeepsTheBarAndHidesItsMarker)
{
    showOnFolder();
    ASSERT_NE(show("Quote.md", "# Quote\n\n"), nullptr);
    typeKeys("> first\n>\n> second\n\nBetween.\n\n> > a\n> >\n> > b\n\nThen.\n\n> c\n\n> d");
    ASSERT_EQ(editorText(), "# Quote\n\n> first\n>\n> second\n\nBetween.\n\n> > a\n> >\n> > b\n\nThen.\n\n> c\n\n> d");
    caretAfter("> c\n");
    typeKeys(">");
    press(Qt::Key_Home, Qt::ControlModifier);

    MarkdownEngine::MarkdownTextView* view = textView();
    MarkdownEngine::MarkdownTextViewLayoutManager& layout = view->markdownLayoutManager();
    const auto picture = [&] {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage();
    };
    const QImage joined = picture();
    joined.save(KelvoWindowTest::picturesFolder() + QStringLiteral("/quote-blank-lines.png"));
    const qreal ratio = joined.devicePixelRatio();
    const QColor background = joined.pixelColor(joined.width() - 4, 4);
    const auto lineAt = [&](const QString& line) {
        const qsizetype at = editorText().indexOf(line);
        EXPECT_GE(at, 0) << line.toStdString();
        const auto fragments = layout.lineFragments(Platform::TextRange{at, 1});
        EXPECT_FALSE(fragments.empty()) << line.toStdString();
        return fragments.empty() ? Platform::LineFragment() : fragments.front();
    };
    // The x of each run of ink across the middle of the line that starts
    // with `line`, left of where the text of the line starting with `text`
    // begins: the quote's bars.
    const auto barsOn = [&](const QImage& image, const QString& line, const QString& text) {
        const QPointF origin = view->textContainerOrigin();
        const int y = int(lineAt(line).rect.center().y() + origin.y());
        std::vector<int> bars;
        const auto isInk = [&](int x) {
            const QColor pixel = image.pixelColor(int(x * ratio), int(y * ratio));
            return std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                       + std::abs(pixel.blue() - background.blue())
                   > 60;
        };
        for (int x = 0; x < int(lineAt(text).usedRect.left() + origin.x()); ++x)
            if (isInk(x) && (x == 0 || !isInk(x - 1)))
                bars.push_back(x);
        return bars;
    };
    struct Row {
        const char* blank;     // the line parting the paragraphs, with what follows it
        const char* neighbour; // a line of the same quote
        std::size_t bars;      // drawn on the blank line
    };
    const Row rows[] = {
        {">\n> second", "> first", 1},
        {"> >\n> > b", "> > a", 2},
        {">\n> d", "> c", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.blank);
        const QString blank = QString::fromUtf8(row.blank);
        EXPECT_TRUE(layout.fragments().isHidden(editorText().indexOf(blank))) << "no marker away from the caret";
        const QString neighbour = QString::fromUtf8(row.neighbour);
        const std::vector<int> bars = barsOn(joined, blank, neighbour);
        EXPECT_EQ(bars.size(), row.bars);
        EXPECT_EQ(bars, barsOn(joined, neighbour, neighbour)) << "the bars stand where the neighbours' do";
    }
    EXPECT_EQ(barsOn(joined, QStringLiteral("Between."), QStringLiteral("Between.")), std::vector<int>())
        << "no bar outside the quotes";

    // The ">" taken back: the line between the last two quotes is blank.
    caretAfter("> c\n>");
    press(Qt::Key_Backspace);
    press(Qt::Key_Home, Qt::ControlModifier);
    save();
    EXPECT_EQ(readFile(path("Quote.md")),
              "# Quote\n\n> first\n>\n> second\n\nBetween.\n\n> > a\n> >\n> > b\n\nThen.\n\n> c\n\n> d");
    const QImage parted = picture();
    EXPECT_EQ(barsOn(parted, QStringLiteral("> d"), QStringLiteral("> d")).size(), 1u);
    EXPECT_EQ(barsOn(parted, QStringLiteral("\n> d"), QStringLiteral("> d")), std::vector<int>())
        << "no bar on the blank line";
}

} // namespace
