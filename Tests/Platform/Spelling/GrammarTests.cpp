// Grammar checking under the text view: the sentences it reads out of a
// paragraph, and link-grammar's verdicts on them.

#include <Platform/Spelling/GrammarSentences.h>
#include <Platform/Spelling/LinkGrammarChecker.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using Platform::TextRange;

namespace {

// Each row goes through the splitter as a paragraph starting at note position 100, so a position
// counted from the paragraph's own start would fail. The brackets become excluded ranges, and the
// sentences returned are compared as one joined string; an empty string means that no sentence may
// be read.
TEST(GrammarSentences, SplitAtTheirEndsWithMarkupDroppedAndHiddenWordsSkippingTheSentence)
{
    // Excluded ranges are written ⟦…⟧ in the paragraph.
    struct Row {
        const char16_t* paragraph;
        const char16_t* sentences; // joined with " | "
    };
    const Row rows[] = {
        {u"One cat sat. Two dogs ran!  Three? yes", u"One cat sat. | Two dogs ran! | Three? | yes"},
        {u"Version 2.5 is out. e.g. this", u"Version 2.5 is out. | e.g. this"},
        {u"⟦# ⟧A ⟦**⟧bold⟦**⟧ claim.", u"A bold claim."},
        {u"Run ⟦`ls -l`⟧ now. Then stop.", u"Then stop."},
        {u"See ⟦[⟧the docs⟦](https://x.org)⟧ first. ⟦- ⟧", u""},
        {u"42. 7!", u""},
    };
    for (const Row& row : rows) {
        QString paragraph;
        std::vector<TextRange> excluded;
        for (const QChar c : QString::fromUtf16(row.paragraph)) {
            // The brackets never enter the paragraph. An opening one records a range with length
            // 0, which its closing one fills in: in the third row the first range starts at 100
            // and closes when the paragraph holds two characters, giving 102 - 100 = 2. Brackets
            // must therefore come in pairs and cannot nest.
            if (c == QChar(0x27E6))
                excluded.push_back({paragraph.size() + 100, 0});
            else if (c == QChar(0x27E7))
                excluded.back().length = paragraph.size() + 100 - excluded.back().location;
            else
                paragraph += c;
        }
        QStringList read;
        for (const auto& sentence : Platform::GrammarSentences::sentences(paragraph, 100, excluded)) {
            read << sentence.text;
            // Stops here on a mismatch, because the loop below indexes positions by the sentence's
            // own length.
            ASSERT_EQ(sentence.positions.size(), size_t(sentence.text.size()));
            // Every character read, blanks included, must be one that stands in the paragraph at
            // its recorded position.
            for (qsizetype at = 0; at < sentence.text.size(); ++at)
                EXPECT_EQ(paragraph[sentence.positions[size_t(at)] - 100], sentence.text[at]);
        }
        EXPECT_EQ(read.join(QStringLiteral(" | ")), QString::fromUtf16(row.sentences))
            << QString::fromUtf16(row.paragraph).toStdString();
    }
    // A word of the read text maps back to the note across dropped markup.
    const auto sentence = Platform::GrammarSentences::sentences(u"I **has** it.", 10, {{12, 2}, {17, 2}}).at(0);
    EXPECT_EQ(sentence.text, u"I has it.");
    // In the note "I" is at 10, a blank at 11 and the asterisks at 12 and 13, so the word at index
    // 2 of the read text starts at 14.
    EXPECT_EQ(sentence.noteRange({2, 3}), (TextRange{14, 3}));
}

class LinkGrammar : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no checker is built without its
        // dictionary.
        if (!Platform::LinkGrammarChecker::isInstalled())
            GTEST_SKIP() << "link-grammar-dictionaries-en is installed by scripts/setup.sh";
    }
};

TEST_F(LinkGrammar, NamesTheWordsASentenceCannotBeReadWith)
{
    Platform::LinkGrammarChecker checker;
    struct Row {
        const char* sentence;
        QStringList unlinked;
        // Compared only where no word is unlinked; the value in the "Me want cookie." row is not
        // checked.
        bool hasVerb;
    };
    const Row rows[] = {
        {"The cat sat on the mat.", {}, true},
        {"I has a dog.", {"I"}, true},
        {"Me want cookie.", {"want"}, false},
        {"Shopping list", {}, false},
        {"Buy milk and bread", {}, true},
    };
    for (const Row& row : rows) {
        const QString sentence = QString::fromUtf8(row.sentence);
        const auto verdict = checker.judgeNow(sentence);
        QStringList unlinked;
        for (const TextRange& word : verdict.unlinkedWords)
            unlinked << sentence.mid(word.location, word.length);
        EXPECT_EQ(unlinked, row.unlinked) << row.sentence;
        if (row.unlinked.isEmpty()) {
            EXPECT_EQ(verdict.hasVerb, row.hasVerb) << row.sentence;
        }
    }
    // The engine counts characters, the note UTF-16 units: a word after a
    // letter outside the basic plane is still named whole.
    const QString wide = QStringLiteral("Caf\u00E9s \U0001D400 me want cookie.");
    const auto verdict = checker.judgeNow(wide);
    ASSERT_EQ(verdict.unlinkedWords.size(), 1u);
    // "want" starts at unit 12 but is character 11, as U+1D400 takes two units; an unconverted
    // offset would cut out " wan".
    EXPECT_EQ(wide.mid(verdict.unlinkedWords[0].location, verdict.unlinkedWords[0].length), QStringLiteral("want"));
}

TEST_F(LinkGrammar, VerdictsComeFromItsOwnThreadAndAreKept)
{
    Platform::LinkGrammarChecker checker;
    // Connected before the first request, so that no announcement can be missed.
    QSignalSpy announced(&checker, &Platform::GrammarChecker::verdictsChanged);
    const QString sentence = QStringLiteral("I has a dog.");
    EXPECT_FALSE(checker.verdict(sentence).has_value());
    EXPECT_FALSE(checker.verdict(sentence).has_value()); // asked once, queued once
    // The dictionary takes seconds to read on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.verdict(sentence).has_value(); }, 60000));
    // The range covers "I", the first character. Reading through the optional relies on the wait
    // above having succeeded.
    EXPECT_EQ(checker.verdict(sentence)->unlinkedWords, (std::vector<TextRange>{{0, 1}}));
    // Waited for separately, so the test does not depend on the signal arriving before the verdict
    // can be read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return announced.count() == 1; }, 5000));
}

} // namespace
