// Spell checking in the real main window with the real Hunspell dictionary:
// a misspelled word is marked where the user sees it, the context menu
// corrects it, and the Edit menu's switch takes every mark away.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Menus/MenuStateEnforcer.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <Platform/Spelling/HunspellSpellChecker.h>
#include <Platform/Spelling/LinkGrammarChecker.h>
#include <Platform/Text/LayoutManager.h>

#include <QtGui/QImage>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

using KelvoWindowTest::settle;
using Platform::TextRange;

class SpellingWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        const std::optional<Platform::FileURL> dictionary = Platform::HunspellSpellChecker::dictionaryFor(
            {"en_US"}, Platform::HunspellSpellChecker::dictionaryFolders());
        ASSERT_TRUE(dictionary) << "hunspell-en-us is installed by scripts/setup.sh";
        checker = std::make_shared<Platform::HunspellSpellChecker>(
            *dictionary, Platform::FileURL(supportFolder.filePath("PersonalWords.txt")));
        environment.editorServices = [this](const std::optional<Platform::FileURL>&) {
            MarkdownEngine::MarkdownEditorServices services = MarkdownEngine::MarkdownEditorServices::default_();
            services.spellChecker = checker;
            return services;
        };
    }

    QStringList markedWords() const
    {
        QStringList words;
        for (const TextRange& word : textView()->misspelledRanges())
            words << editorText().mid(word.location, word.length);
        return words;
    }

    QStringList grammarWords() const
    {
        QStringList words;
        for (const TextRange& word : textView()->grammarRanges())
            words << editorText().mid(word.location, word.length);
        return words;
    }

    std::shared_ptr<Platform::HunspellSpellChecker> checker;
};

TEST_F(SpellingWindowTest, TehIsMarkedInTheThemesRedAndItsFirstSuggestionIsThe)
{
    showOnFolder();
    show("Spelling.md", "# Notes\n\nI wrote teh first line.\n\nThen `teh` in code.\n\n");
    ASSERT_NE(textView(), nullptr);
    // The dictionary is read on another thread once the editor first checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker->isReady() && !textView()->misspelledRanges().empty(); }, 20000));
    EXPECT_EQ(markedWords(), QStringList{"teh"}) << "the one in code is left alone";

    const qsizetype teh = editorText().indexOf("teh");
    const TextRange word{teh, 3};
    ASSERT_EQ(textView()->misspelledRanges().front(), word);

    // The picture: the theme's red under the word and nowhere else on its line.
    settle();
    const QImage picture = textView()->viewport()->grab().toImage();
    picture.save(QDir(KelvoWindowTest::picturesFolder()).filePath("spelling-window.png"));
    const QColor red = textView()->layoutManager().misspellingColor();
    ASSERT_EQ(red, state->themes().editorTheme().color(MarkdownEngine::MarkdownCallout::caution));
    const QRectF box = textView()->layoutManager().boundingRect(word).translated(textView()->textContainerOrigin());
    const qreal scale = picture.devicePixelRatio();
    int under = 0;
    int elsewhere = 0;
    for (int y = int(box.top() * scale); y < int((box.bottom() + 4) * scale) && y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const bool reddish = std::abs(pixel.red() - red.red()) < 40 && std::abs(pixel.green() - red.green()) < 40
                                 && std::abs(pixel.blue() - red.blue()) < 40;
            if (!reddish)
                continue;
            const bool inside = x >= (box.left() - 1) * scale && x <= (box.right() + 1) * scale;
            ++(inside ? under : elsewhere);
        }
    EXPECT_GT(under, 3);
    EXPECT_EQ(elsewhere, 0);

    std::unique_ptr<QMenu> menu(textView()->contextMenu(teh + 1));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "the");
    menu->actions().front()->trigger();
    settle();
    EXPECT_TRUE(editorText().contains("I wrote the first line."));
    EXPECT_TRUE(markedWords().isEmpty());

    // Edit ▸ Spelling and Grammar ▸ Check Spelling While Typing: off takes
    // every mark away, on brings them back.
    textView()->setSelectedRange({editorText().size(), 0});
    QTest::keyClicks(textView(), "Wrold peace ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return markedWords() == QStringList{"Wrold"}; }, 5000)) << markedWords().join(',').toStdString();
    Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    QAction* switchItem = Kelvo::MenuStateEnforcer::firstItem("Check Spelling While Typing", window->menuBar());
    ASSERT_NE(switchItem, nullptr);
    EXPECT_TRUE(switchItem->isChecked());
    switchItem->trigger();
    EXPECT_FALSE(state->settings().spellChecking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return markedWords().isEmpty(); }, 5000));
    switchItem->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return markedWords() == QStringList{"Wrold"}; }, 5000));
}

// Grammar with the real engines, switched on from the Edit menu: a typed
// sentence that cannot be read gets the theme's green under the word the
// engine names once the caret has left it; a heading and a list item
// without a verb are left alone; the switch takes the marks away again.
TEST_F(SpellingWindowTest, AnUnreadableSentenceIsMarkedGreenOnceTheCaretLeavesIt)
{
    if (!Platform::LinkGrammarChecker::isInstalled())
        GTEST_SKIP() << "link-grammar-dictionaries-en is installed by scripts/setup.sh";
    checker->setGrammarChecker(std::make_shared<Platform::LinkGrammarChecker>());
    showOnFolder();
    show("Grammar.md", "# Shopping list\n\n- fresh milk\n\n");
    ASSERT_NE(textView(), nullptr);
    EXPECT_FALSE(state->settings().grammarChecking()) << "off by default";
    Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    QAction* grammarItem = Kelvo::MenuStateEnforcer::firstItem("Check Grammar With Spelling", window->menuBar());
    ASSERT_NE(grammarItem, nullptr);
    EXPECT_FALSE(grammarItem->isChecked());
    grammarItem->trigger();
    EXPECT_TRUE(state->settings().grammarChecking());

    type("I has a dog.");
    // The sentence at the caret waits; Return and more prose move it on.
    QTest::keyClick(textView(), Qt::Key_Return);
    type("The cat sat on the mat");
    // The dictionary takes seconds to read on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !textView()->grammarRanges().empty(); }, 60000));
    settle();
    EXPECT_EQ(grammarWords(), QStringList{"I"});
    EXPECT_TRUE(markedWords().isEmpty());

    const QColor green = textView()->layoutManager().grammarColor();
    ASSERT_EQ(green, state->themes().editorTheme().color(MarkdownEngine::MarkdownCallout::tip));
    const TextRange word = textView()->grammarRanges().front();
    const QImage picture = textView()->viewport()->grab().toImage();
    const QRectF box = textView()->layoutManager().boundingRect(word).translated(textView()->textContainerOrigin());
    const qreal scale = picture.devicePixelRatio();
    int under = 0;
    for (int y = int(box.top() * scale); y < int((box.bottom() + 4) * scale) && y < picture.height(); ++y)
        for (int x = int((box.left() - 1) * scale); x <= int((box.right() + 1) * scale) && x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(std::max(x, 0), y);
            under += std::abs(pixel.red() - green.red()) < 40 && std::abs(pixel.green() - green.green()) < 40
                     && std::abs(pixel.blue() - green.blue()) < 40;
        }
    EXPECT_GT(under, 3);

    grammarItem->trigger();
    EXPECT_FALSE(state->settings().grammarChecking());
    EXPECT_TRUE(QTest::qWaitFor([&] { return textView()->grammarRanges().empty(); }, 5000));
}

} // namespace
