// Spell checking and quote substitution in the live editor, with a word list
// for a dictionary: which words are marked, what the context menu does with
// them, and what typed quotes become.

#include "Support/EditorSettling.h"
#include "Support/WordListSpellChecker.h"

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace MarkdownEngine;
using KelvoTest::WordListSpellChecker;
using Platform::TextRange;

namespace {

// An ordinary word in a note whose marks are compared has to be listed here, or it would be marked
// beside the misspelled ones and change the expected text. The entries are lower case while the
// notes hold "Some" and "Line" unmarked, so the tests also rely on the checker accepting a capital
// first letter.
const QStringList knownWords
    = {"a",    "the",  "see",  "some",  "text",  "word",  "words", "and",  "here",  "is",    "it",   "item",
       "say",  "hi",   "run",  "now",   "code",  "body",  "link",  "note", "tagged", "title", "one",  "two",
       "line", "more", "also", "inline", "table", "cell", "quote", "first", "class", "span",  "div",  "of"};

// Each test runs on a fresh fixture, so words learned or ignored in one test, and the list they
// are saved to, do not reach the next.
class SpellCheckingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "wrng" has seven suggestions, more than the five the context menu shows, so the cut can
        // be tested. The personal list lies in the temporary folder, where a test can read it back
        // or start a second checker from it.
        checker = std::make_shared<WordListSpellChecker>(
            knownWords, QHash<QString, QStringList>{{"wrng", {"wrong", "wring", "wing", "wren", "wrung", "rang", "ring"}}},
            Platform::FileURL(folder.filePath("Personal.txt")));
        editor = makeEditor(checker);
    }

    // Builds a shown editor of fixed size around the given checker; the caller owns it. Two calls
    // with the same checker give two editors that share learned and ignored words, while a new
    // checker stands for a new start of the program.
    std::unique_ptr<MarkdownEditorView> makeEditor(std::shared_ptr<Platform::SpellChecker> with, bool check = true,
                                                   bool quotes = true)
    {
        MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
        config.services.spellChecker = std::move(with);
        config.spellChecking.continuousSpellChecking = check;
        config.spellChecking.automaticQuoteSubstitution = quotes;
        auto made = std::make_unique<MarkdownEditorView>(config, "spelling");
        made->resize(700, 900);
        made->show();
        return made;
    }

    // Looks the view up through the current editor at each call, so it follows when a test
    // replaces the editor. A reference kept across such a replacement would dangle.
    MarkdownTextView& view() const { return editor->textView(); }

    // Waits for the restyle and the check it lets run.
    static void settle(MarkdownEditorView& on)
    {
        // The events handled in one round can leave new work scheduled, so the wait is repeated. A
        // check still scheduled after 2000 ms fails the test but does not stop it.
        for (int round = 0; round < 3; ++round) {
            KelvoTest::settleEditor(on);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !on.textView().isSpellCheckScheduled(); }, 2000));
        }
    }

    // The note, with the caret where "‸" stands.
    void load(QString note)
    {
        // The index found before the marker is removed is also the caret's place afterwards, since
        // only the characters behind it move: "Some wr‸ng text" gives 7. Without a marker the
        // index is -1 and the caret goes to 0.
        const qsizetype caret = note.indexOf(u'‸');
        note.remove(u'‸');
        editor->setText(note);
        settle(*editor);
        view().setSelectedRange({caret < 0 ? 0 : caret, 0});
        // Marks depend on where the caret is, so the check has to run again after the caret has
        // moved.
        settle(*editor);
    }

    // Puts an empty selection at the offset and waits, because moving the caret can free the word
    // it left for checking.
    void placeCaret(qsizetype at)
    {
        view().setSelectedRange({at, 0});
        settle(*editor);
    }

    // The text with each marked word in «…», as UTF-8 for readable failures.
    static std::string marked(const MarkdownTextView& on)
    {
        QString out = on.text();
        const std::vector<TextRange>& marks = on.misspelledRanges();
        // Going from the last mark to the first, and inserting the end sign before the start sign,
        // keeps the offsets still to be used valid. For a mark at 5 of length 4, "»" goes in at 9
        // and then "«" at 5. This needs the marks to be in text order without overlap.
        for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
            out.insert(mark->end(), u'»');
            out.insert(mark->location, u'«');
        }
        return out.toStdString();
    }
    std::string marked() const { return marked(view()); }

    // Finds a top-level action by its exact title and gives null when there is none, which is how
    // tests show that an entry is absent.
    QAction* item(QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the checker
    // and the editor that use its path.
    QTemporaryDir folder;
    // The fixture keeps its own share of the checker, so tests can read its look-up count and hand
    // it to further editors.
    std::shared_ptr<WordListSpellChecker> checker;
    std::unique_ptr<MarkdownEditorView> editor;
};

TEST_F(SpellCheckingTest, MarksMisspelledProseAndLeavesCodeMathsAddressesLinksTagsFrontMatterAndHTMLAlone)
{
    struct Case {
        const char* name;
        const char* note; // ‸: the caret
        const char* expected;
    };
    // Most rows park the caret on an empty last line, so that no word is held back for it. The
    // last rows move it around one word at 5 to 9: carets at 5, 7 and 9 leave the word unmarked,
    // and at 10, past the space, it is marked.
    const Case cases[] = {
        {"prose", "Some wrng text.\n‸", "Some «wrng» text.\n"},
        {"heading, emphasis, list, quote and table cells",
         "# Ttle\n\n- *emphsis* item\n> qote\n\n| cel | two |\n|---|---|\n| one | two |\n‸",
         "# «Ttle»\n\n- *«emphsis»* item\n> «qote»\n\n| «cel» | two |\n|---|---|\n| one | two |\n"},
        {"inline code", "Run `wrng --flg` now.\n‸", "Run `wrng --flg` now.\n"},
        {"code fence and its info", "```wrngs\nwrng code\n```\n‸", "```wrngs\nwrng code\n```\n"},
        {"maths", "Inline $\\wrng x$ and\n\n$$\nwrng\n$$\n‸", "Inline $\\wrng x$ and\n\n$$\nwrng\n$$\n"},
        {"addresses", "See https://wrng.example/wrng and <http://wrng.example> and www.wrng.com and a@wrng.org\n‸",
         "See https://wrng.example/wrng and <http://wrng.example> and www.wrng.com and a@wrng.org\n"},
        {"a link's text but not its destination", "A [wrng link](http://wrng.example/wrng) here.\n\n‸",
         "A [«wrng» link](http://wrng.example/wrng) here.\n\n"},
        {"wiki-link targets, shown titles checked", "See [[Wrng Note]] and [[Wrng|the ttle]].\n‸",
         "See [[Wrng Note]] and [[Wrng|the «ttle»]].\n"},
        {"tags", "Tagged #wrngtag here.\n‸", "Tagged #wrngtag here.\n"},
        {"front matter", "---\ntitle: wrng\n---\nBody wrng.\n‸", "---\ntitle: wrng\n---\nBody «wrng».\n"},
        {"HTML", "<div class=\"wrng\">\n</div>\n\nText <span title=\"wrng\">wrng</span>\n‸",
         "<div class=\"wrng\">\n</div>\n\nText <span title=\"wrng\">«wrng»</span>\n"},
        {"digits, underscores and file names", "See mp3 and snake_wrng and wrng.md\n‸",
         "See mp3 and snake_wrng and wrng.md\n"},
        // The word under the caret waits, wherever in it the caret is.
        {"caret before the word", "Some ‸wrng text", "Some wrng text"},
        {"caret inside the word", "Some wr‸ng text", "Some wrng text"},
        {"caret after the word", "Some wrng‸ text", "Some wrng text"},
        {"caret past the space", "Some wrng ‸text", "Some «wrng» text"},
        {"caret on another line", "Some wrng text\n‸", "Some «wrng» text\n"},
    };
    // One editor serves all rows, each load replacing the whole text. EXPECT lets the remaining
    // rows run after a failure, and the row's name tells which one failed.
    for (const Case& row : cases) {
        load(QString::fromUtf8(row.note));
        EXPECT_EQ(marked(), row.expected) << row.name;
    }
}

// In "Some text wrng " the word starts at 10, so offset 12 lies between "wr" and "ng". Entering a
// marked word leaves its mark alone; an edit there removes it, and the word is judged again when
// the caret goes.
TEST_F(SpellCheckingTest, TheWordAtTheCaretIsCheckedOnceTheCaretLeavesIt)
{
    load("Some text‸");
    QTest::keyClicks(&view(), " wrng");
    settle(*editor);
    EXPECT_EQ(marked(), "Some text wrng") << "typed, the caret still in it";
    QTest::keyClick(&view(), Qt::Key_Space);
    settle(*editor);
    EXPECT_EQ(marked(), "Some text «wrng» ");
    // Back into it: the mark stays until the word is edited.
    placeCaret(12);
    EXPECT_EQ(marked(), "Some text «wrng» ");
    QTest::keyClick(&view(), 'o');
    settle(*editor);
    EXPECT_EQ(marked(), "Some text wrong ") << "wr‸ng became a word";
    // The word is misspelled again, but it was just edited and the caret is still in it, so no
    // mark is expected until the caret moves to 0.
    QTest::keyClick(&view(), Qt::Key_Backspace);
    settle(*editor);
    EXPECT_EQ(marked(), "Some text wrng ");
    placeCaret(0);
    EXPECT_EQ(marked(), "Some text «wrng» ");
}

TEST_F(SpellCheckingTest, EditsMoveTheMarksAndReadOnlyWhatTheyTouched)
{
    QString note;
    for (int line = 0; line < 20; ++line)
        note += QStringLiteral("Line %1 wrng here\n").arg(line);
    load(note + u'‸');
    ASSERT_EQ(view().misspelledRanges().size(), 20u);
    // Taken once the loaded note has been checked, so the later comparison counts only what the
    // typing cost.
    const int before = checker->lookups;
    placeCaret(0);
    // "Line" is already known from the note. Its half-typed forms must not be looked up either, as
    // the caret is still in them.
    QTest::keyClicks(&view(), "Line ");
    settle(*editor);
    ASSERT_EQ(view().misspelledRanges().size(), 20u);
    EXPECT_EQ(view().misspelledRanges().front().location, note.indexOf("wrng") + 5);
    EXPECT_EQ(view().misspelledRanges().back().location, note.lastIndexOf("wrng") + 5);
    // Words already seen cost no second look-up in the dictionary.
    EXPECT_EQ(checker->lookups, before);
}

// The caret waits in the second paragraph, so "wrng" in the first is marked and offset 3 lies
// inside it.
TEST_F(SpellCheckingTest, ASuggestionReplacesTheWordInOneUndoStep)
{
    load("A wrng word.\n\nFirst line‸");
    ASSERT_EQ(marked(), "A «wrng» word.\n\nFirst line");
    std::unique_ptr<QMenu> menu(view().contextMenu(3));
    QStringList titles;
    // Separators have no text of their own, so they are listed as a dash to make their place in
    // the order comparable.
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles.mid(0, 8), QStringList({"wrong", "wring", "wing", "wren", "wrung", "—", "Ignore Spelling",
                                             "Learn Spelling"}))
        << "five suggestions at most, then ignore and learn";
    // The undo index grows by one for each command pushed, so a replacement stored as a deletion
    // plus an insertion would show up as two.
    const int steps = view().undoStack()->index();
    item(*menu, "wring")->trigger();
    settle(*editor);
    EXPECT_EQ(view().text(), "A wring word.\n\nFirst line");
    EXPECT_EQ(view().misspelledRanges().size(), 0u);
    EXPECT_EQ(view().undoStack()->index(), steps + 1);
    view().undo();
    settle(*editor);
    EXPECT_EQ(view().text(), "A wrng word.\n\nFirst line");
    view().redo();
    EXPECT_EQ(view().text(), "A wring word.\n\nFirst line");

    // A word the dictionary has nothing for, and a place with no mark.
    load("A xqzt word.\n‸");
    // The fixture has no suggestions for "xqzt", so the menu must show a disabled entry in their
    // place.
    menu.reset(view().contextMenu(3));
    ASSERT_NE(item(*menu, "No Guesses Found"), nullptr);
    EXPECT_FALSE(item(*menu, "No Guesses Found")->isEnabled());
    // Offset 0 is the correct word "A": the spelling entries must be missing while the usual ones
    // such as Copy remain.
    menu.reset(view().contextMenu(0));
    EXPECT_EQ(item(*menu, "Ignore Spelling"), nullptr);
    EXPECT_NE(item(*menu, "Copy"), nullptr);
}

// Two editors share one checker, so a choice made in the menu of one has to clear marks in both.
// Learned words go to the file, ignored ones stay in the checker's memory.
TEST_F(SpellCheckingTest, LearnedWordsPassEverywhereAndAtTheNextStartIgnoredOnesUntilQuit)
{
    const std::unique_ptr<MarkdownEditorView> other = makeEditor(checker);
    other->setText("Kelvo and wrng.\n");
    load("Kelvo and wrng and Kelvo.\n‸");
    settle(*other);
    ASSERT_EQ(marked(), "«Kelvo» and «wrng» and «Kelvo».\n");

    std::unique_ptr<QMenu> menu(view().contextMenu(1));
    item(*menu, "Learn Spelling")->trigger();
    // Learning changes no text, so offset 11 still lies inside "wrng", which starts at 10.
    menu.reset(view().contextMenu(11));
    item(*menu, "Ignore Spelling")->trigger();
    settle(*editor);
    settle(*other);
    EXPECT_EQ(marked(), "Kelvo and wrng and Kelvo.\n");
    EXPECT_EQ(marked(other->textView()), "Kelvo and wrng.\n") << "one checker: every editor follows";

    QFile list(folder.filePath("Personal.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Only the learned word may be in the file; the ignored one must not be saved.
    EXPECT_EQ(list.readAll(), "Kelvo\n");

    // The next start reads the list again; the ignored word is wrong again.
    auto restarted = std::make_shared<WordListSpellChecker>(knownWords, QHash<QString, QStringList>{},
                                                            Platform::FileURL(folder.filePath("Personal.txt")));
    const std::unique_ptr<MarkdownEditorView> later = makeEditor(restarted);
    // "KELVO" checks that a word learned as "Kelvo" is also accepted in capitals.
    later->setText("Kelvo and wrng and KELVO.\n");
    settle(*later);
    EXPECT_EQ(marked(later->textView()), "Kelvo and «wrng» and KELVO.\n");
}

TEST_F(SpellCheckingTest, TheSwitchOffRemovesEveryMarkAtOnceAndOnMarksAgain)
{
    load("Wrng one.\n\nWrng two.\n‸");
    ASSERT_EQ(view().misspelledRanges().size(), 2u);
    MarkdownEditorConfiguration config = editor->config();
    config.spellChecking.continuousSpellChecking = false;
    editor->setConfig(config);
    EXPECT_TRUE(view().misspelledRanges().empty()) << "at once, before any later turn";
    // The space after the word takes the caret out of it, so the missing mark is owed to the
    // switch and not to the caret.
    QTest::keyClicks(&view(), "wrng ");
    settle(*editor);
    EXPECT_TRUE(view().misspelledRanges().empty());
    // Switching on again must check the whole note, including the word typed while checking was
    // off: two old marks and one new.
    config.spellChecking.continuousSpellChecking = true;
    editor->setConfig(config);
    settle(*editor);
    EXPECT_EQ(marked(), "«Wrng» one.\n\n«Wrng» two.\n«wrng» ");
}

// The first backtick at 4 moves the word to 5 to 9, so the closing one is typed at 9.
TEST_F(SpellCheckingTest, AWordTurnedIntoCodeLosesItsMark)
{
    load("Run wrng now.\n‸");
    ASSERT_EQ(marked(), "Run «wrng» now.\n");
    placeCaret(4);
    QTest::keyClick(&view(), '`');
    placeCaret(9);
    QTest::keyClick(&view(), '`');
    // With the caret at the end of the note, the mark is missing because the word is code, not
    // because the caret holds it back.
    placeCaret(view().text().size());
    EXPECT_EQ(marked(), "Run `wrng` now.\n");
}

// A quote opens at the start of a line or after a space, a bracket or another opening quote, and
// closes or becomes an apostrophe after a letter. Code, maths, link destinations, front matter and
// HTML keep it straight.
TEST_F(SpellCheckingTest, TypedQuotesBecomeTypographicInProseOnly)
{
    struct Case {
        const char* name;
        const char* note; // ‸: the caret
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"double at the start of a line", "‸", "\"", "“"},
        {"single at the start of a line", "One\n‸", "'", "One\n‘"},
        {"after a space", "say ‸", "\"hi\"", "say “hi”"},
        {"after a letter: apostrophe", "it‸", "'s", "it’s"},
        {"after a letter: closing", "word‸", "\"", "word”"},
        {"after a bracket", "(‸", "'", "(‘"},
        {"single inside double", "say ‸", "\"'", "say “‘"},
        {"inside inline code", "Run `code‸` now", "\"'", "Run `code\"'` now"},
        {"inside a fence", "```\ncode‸\n```\n", "\"", "```\ncode\"\n```\n"},
        {"inside maths", "See $x‸$ now", "'", "See $x'$ now"},
        {"maths as it is typed", "Prime ‸", "$f'(x)$ \"q\"", "Prime $f'(x)$ “q”"},
        {"a maths block as it is typed", "$$\n‸", "g'(y) = \"q\"", "$$\ng'(y) = \"q\""},
        {"inside a link destination", "A [link](http://x.org/a‸b) here", "'", "A [link](http://x.org/a'b) here"},
        {"inside front matter", "---\ntitle: ‸\n---\nBody", "\"", "---\ntitle: \"\n---\nBody"},
        {"inside HTML", "<div class=‸>\n</div>\n", "\"", "<div class=\">\n</div>\n"},
    };
    for (const Case& row : cases) {
        load(QString::fromUtf8(row.note));
        view().setFocus();
        // The editor settles after each key, so the next quote is judged against up-to-date text
        // and styling. That matters for "$f'(x)$", where the quote comes before the closing
        // dollar. The keys are sent as Latin-1, so the typed strings must stay within it.
        for (const QChar character : QString::fromUtf8(row.typed)) {
            QTest::keyClick(&view(), character.toLatin1());
            settle(*editor);
        }
        EXPECT_EQ(view().text().toStdString(), row.expected) << row.name;
    }

    // Off: straight quotes stay.
    editor = makeEditor(checker, true, false);
    load("say ‸");
    QTest::keyClicks(&view(), "\"");
    EXPECT_EQ(view().text(), "say \"");
}

// The first Backspace turns the new typographic quote back into a straight one; the next deletes
// it.
TEST_F(SpellCheckingTest, BackspaceRightAfterASubstitutionGivesTheStraightQuoteAndUndoTakesItBackInOneStep)
{
    load("say ‸");
    QTest::keyClick(&view(), '"');
    settle(*editor);
    ASSERT_EQ(view().text(), "say “");
    QTest::keyClick(&view(), Qt::Key_Backspace);
    settle(*editor);
    EXPECT_EQ(view().text(), "say \"");
    QTest::keyClick(&view(), Qt::Key_Backspace);
    EXPECT_EQ(view().text(), "say ") << "the second Backspace deletes";

    // Not right after: the quote is deleted as any character is.
    QTest::keyClicks(&view(), "\"hi");
    settle(*editor);
    // In "say “hi" the quote is at 4, so 5 puts the caret just behind it. Letters have been typed
    // since, so Backspace must delete it and leave no straight quote.
    placeCaret(5);
    QTest::keyClick(&view(), Qt::Key_Backspace);
    EXPECT_EQ(view().text(), "say hi");

    // Typed on its own, the quote goes with one undo, never through its straight form.
    load("say‸");
    // Starts a new undo step, so that the one undo below covers just the space and the quote typed
    // after this.
    view().breakUndoCoalescing();
    QTest::keyClick(&view(), Qt::Key_Space);
    QTest::keyClick(&view(), '"');
    settle(*editor);
    ASSERT_EQ(view().text(), "say “");
    view().undo();
    EXPECT_EQ(view().text(), "say");
}

} // namespace
