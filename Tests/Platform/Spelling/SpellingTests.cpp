// The spelling services under the text view: the words it reads, the quotes
// it types, the checker's word lists and the Hunspell dictionary.

#include "Support/WordListSpellChecker.h"

#include <Platform/Core/HeapMemory.h>
#include <Platform/Spelling/HunspellSpellChecker.h>
#include <Platform/Spelling/SmartQuotes.h>
#include <Platform/Spelling/SpellingWords.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>
#include <hunspell.hxx>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Platform::FileURL;
using Platform::TextRange;

namespace {

QStringList wordsOf(const QString& text)
{
    QStringList words;
    for (const TextRange& word : Platform::SpellingWords::words(text))
        words << text.mid(word.location, word.length);
    return words;
}

TEST(SpellingWords, AreRunsOfLettersLeavingOutAddressesFilesNumbersAndNames)
{
    struct Case {
        const char* text;
        QStringList words;
    };
    const Case cases[] = {
        {"Plain words, with punctuation!", {"Plain", "words", "with", "punctuation"}},
        {"don't l’homme 'quoted' rock'n'roll", {"don't", "l’homme", "quoted", "rock'n'roll"}},
        {"well-known self–made", {"well", "known", "self", "made"}},
        {"café naïve Ελληνικά 𝐁old", {"café", "naïve", "Ελληνικά", "𝐁old"}},
        {"mp3 3rd snake_case x2 plain", {"plain"}},
        // Scripts without spaces between words have no words to check here.
        {"物件像陣列一樣 日本語のテキスト ภาษาไทย and English", {"and", "English"}},
        {"https://exmple.org/pth and www.exmple.com and mail@exmple.org", {"and", "and"}},
        {"see notes.md, ~/Docs/thing and ./run or /usr/share but and/or", {"see", "and", "or", "but", "and", "or"}},
        {"C:\\Windows e.g. end. Next", {"end", "Next"}},
        {"", {}},
    };
    for (const Case& row : cases)
        EXPECT_EQ(wordsOf(QString::fromUtf8(row.text)), row.words) << row.text;

    // Ranges are the text's own positions, shifted by the base given.
    const std::vector<TextRange> ranges = Platform::SpellingWords::words(u"  two 𝐁ig", 100);
    EXPECT_EQ(ranges, (std::vector<TextRange>{{102, 3}, {106, 4}}));
}

TEST(SmartQuotes, OpenAfterBlanksAndBracketsCloseAfterTextInTheLanguagesOwnMarks)
{
    struct Case {
        const char* locale;
        char typed;
        char32_t before;
        const char* expected;
    };
    const Case cases[] = {
        {"en_US", '"', 0, "“"},      {"en_US", '"', u' ', "“"},   {"en_US", '"', u'\n', "“"},
        {"en_US", '"', u'(', "“"},   {"en_US", '"', u'—', "“"},   {"en_US", '"', u'a', "”"},
        {"en_US", '"', u'.', "”"},   {"en_US", '\'', u' ', "‘"},  {"en_US", '\'', u'“', "‘"},
        {"en_US", '\'', u'n', "’"},  {"en_US", '\'', u'9', "’"},  {"en_US", '\'', u'!', "’"},
        {"de_DE", '"', u' ', "„"},   {"de_DE", '"', u'a', "“"},   {"de_DE", '\'', u' ', "‚"},
        {"de_DE", '\'', u't', "’"},  {"ja_JP", '"', u' ', "「"}, {"ja_JP", '"', u'a', "」"},
        // The C locale (no LANG) quotes with the straight marks: English typography.
        {"C", '"', u' ', "“"},       {"C", '"', u'a', "”"},       {"C", '\'', u' ', "‘"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(Platform::SmartQuotes::replacement(QChar(row.typed), row.before, QLocale(row.locale)),
                  QString::fromUtf8(row.expected))
            << row.locale << " " << row.typed << " after U+" << std::hex << unsigned(row.before);
    EXPECT_EQ(Platform::SmartQuotes::replacement(u'x', 0, QLocale("en_US")), std::nullopt);
}

class SpellCheckerTest : public ::testing::Test {
protected:
    FileURL list() const { return FileURL(folder.filePath("Spelling/Personal.txt")); }
    QTemporaryDir folder;
};

TEST_F(SpellCheckerTest, LearnedWordsAreKeptInThePersonalListAndIgnoredOnesForTheRun)
{
    KelvoTest::WordListSpellChecker checker({"word"}, {}, list());
    QSignalSpy changes(&checker, &Platform::SpellChecker::wordsChanged);
    EXPECT_FALSE(checker.isCorrect(u"Kelvo"));
    EXPECT_FALSE(checker.isCorrect(u"wrng"));
    ASSERT_TRUE(checker.learn("kelvo"));
    ASSERT_TRUE(checker.learn("Zurich"));
    checker.ignore("wrng");
    EXPECT_EQ(changes.count(), 3);
    // A word listed in small letters passes capitalised and in capitals;
    // a capitalised one in capitals but not in small letters.
    for (const char* word : {"kelvo", "Kelvo", "KELVO", "Zurich", "ZURICH", "wrng", "Wrng"})
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(word))) << word;
    for (const char* word : {"zurich", "kElvo", "wRng"})
        EXPECT_FALSE(checker.isCorrect(QString::fromUtf8(word))) << word;

    QFile file(list().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Zurich\nkelvo\n");

    KelvoTest::WordListSpellChecker restarted({"word"}, {}, list());
    EXPECT_TRUE(restarted.isCorrect(u"Kelvo"));
    EXPECT_FALSE(restarted.isCorrect(u"wrng")) << "ignored until the application quits";
}

TEST_F(SpellCheckerTest, AListItCannotReadIsNeverWrittenOver)
{
    QDir().mkpath(folder.filePath("Spelling"));
    // A folder where the file should be: nothing can be read from it.
    QDir().mkpath(list().path());
    KelvoTest::WordListSpellChecker checker({}, {}, list());
    EXPECT_TRUE(checker.learn("kelvo")) << "learned for the run";
    EXPECT_TRUE(checker.isCorrect(u"kelvo"));
    EXPECT_TRUE(QFileInfo(list().path()).isDir());

    // Words with blanks or nothing at all are not words.
    KelvoTest::WordListSpellChecker other({}, {}, FileURL(folder.filePath("Other.txt")));
    EXPECT_TRUE(other.learn("two words"));
    EXPECT_TRUE(other.learn(""));
    EXPECT_FALSE(QFile::exists(folder.filePath("Other.txt")));
}

// The list is read as settings are: a pipe never holds the start up (its
// open would wait for a writer for ever), nothing but a regular file is read,
// and never more than a word list can be. Each is said when a word is
// learned, and the thing found there is left as it is. No device node: a
// pipe and a sparse file stand in for /dev/zero.
TEST_F(SpellCheckerTest, AListThatIsNoWordListNeverHoldsUpTheStartAndIsSaidWhenAWordIsLearned)
{
    QDir().mkpath(folder.filePath("Spelling"));
    const QByteArray path = QFile::encodeName(list().path());
    const QByteArray fifo = QFile::encodeName(folder.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* said;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }, "not a regular file"},
        {"a link to a pipe", [&] { ASSERT_EQ(::symlink(fifo.constData(), path.constData()), 0); },
         "not a regular file"},
        {"a file of a gigabyte",
         [&] {
             QFile file(list().path());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: costs no disk
         },
         "larger than 8 MB"},
        {"a read-only list",
         [&] {
             QFile file(list().path());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("kept\n");
             file.close();
             ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
         },
         "read-only"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ::unlink(path.constData());
        row.make();
        struct stat before { };
        ASSERT_EQ(::lstat(path.constData(), &before), 0);
        KelvoTest::WordListSpellChecker checker({}, {}, list());
        QSignalSpy said(&checker, &Platform::SpellChecker::personalWordListFailed);
        (void)checker.learn("kelvo");
        EXPECT_TRUE(checker.isCorrect(u"kelvo")) << "learned for the run";
        ASSERT_EQ(said.count(), 1);
        EXPECT_TRUE(said.at(0).at(0).toString().contains(QString::fromUtf8(row.said)))
            << qPrintable(said.at(0).at(0).toString());
        struct stat after { };
        ASSERT_EQ(::lstat(path.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "left as it is";
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST(HunspellSpellChecker, PicksTheDictionaryOfTheFirstLanguageItHasElseEnglish)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const auto install = [](const QTemporaryDir& folder, const QString& name) {
        for (const char* extension : {".aff", ".dic"}) {
            QFile file(folder.filePath(name + QString::fromLatin1(extension)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    install(first, "de_AT");
    install(first, "de_DE");
    install(first, "en_GB");
    install(second, "fr_FR");
    install(second, "en_US");
    QFile(first.filePath("pt_BR.aff")).open(QIODevice::WriteOnly); // no .dic: not a dictionary
    const QStringList folders{first.path(), second.path()};
    struct Case {
        QStringList languages;
        QString expected; // the chosen dictionary's name, or empty for none
    };
    const Case cases[] = {
        {{"de_AT"}, "de_AT"},        {{"de-AT"}, "de_AT"},          {{"de"}, "de_DE"},
        {{"de_CH"}, "de_DE"},        {{"ja", "fr-CA"}, "fr_FR"},    {{"pt_BR"}, "en_US"},
        {{"ja", "zh-Hans"}, "en_US"}, {{"C"}, "en_US"},             {{"en"}, "en_GB"},
    };
    for (const Case& row : cases) {
        const std::optional<FileURL> chosen = Platform::HunspellSpellChecker::dictionaryFor(row.languages, folders);
        EXPECT_EQ(chosen ? chosen->lastPathComponent() : QString(), row.expected) << row.languages.join(u',').toStdString();
    }
    EXPECT_EQ(Platform::HunspellSpellChecker::dictionaryFor({"de"}, {second.path()})->lastPathComponent(), "en_US");
    EXPECT_FALSE(Platform::HunspellSpellChecker::dictionaryFor({"de"}, {QDir::tempPath() + "/kelvo-no-such"}));
}

TEST(HunspellSpellChecker, ChecksSuggestsAndLearnsWithTheInstalledEnglishDictionary)
{
    const std::optional<FileURL> dictionary = Platform::HunspellSpellChecker::dictionaryFor(
        {"en_US"}, Platform::HunspellSpellChecker::dictionaryFolders());
    ASSERT_TRUE(dictionary) << "hunspell-en-us is installed by scripts/setup.sh";
    QTemporaryDir folder;
    Platform::HunspellSpellChecker checker(*dictionary, FileURL(folder.filePath("Personal.txt")));
    EXPECT_EQ(checker.locale().name(), "en_US");
    EXPECT_FALSE(checker.isReady());
    EXPECT_TRUE(checker.isCorrect(u"teh")) << "nothing is wrong before the dictionary is read";

    // Read on another thread; the checker says when it is ready, and the
    // heap has given back what reading freed among the dictionary's words.
    QSignalSpy ready(&checker, &Platform::SpellChecker::wordsChanged);
    const std::uint64_t trims = Platform::HeapMemory::releaseCount();
    checker.prepare();
    ASSERT_TRUE(ready.wait(20000));
    ASSERT_TRUE(checker.isReady());
    EXPECT_GT(Platform::HeapMemory::releaseCount(), trims);
    for (const char* word : {"the", "The", "don't", "don’t", "Paris"})
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(word))) << word;
    for (const char* word : {"teh", "recieve", "paris", "Kelvo"})
        EXPECT_FALSE(checker.isCorrect(QString::fromUtf8(word))) << word;
    const QStringList guesses = checker.suggestions("teh");
    ASSERT_FALSE(guesses.isEmpty());
    EXPECT_EQ(guesses.front(), "the");
    EXPECT_LE(guesses.size(), 5);

    ASSERT_TRUE(checker.learn("kelvo"));
    for (const char* word : {"kelvo", "Kelvo", "KELVO"})
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(word))) << word;

    // The next run hands the learned word to the dictionary read again.
    Platform::HunspellSpellChecker later(*dictionary, FileURL(folder.filePath("Personal.txt")));
    ASSERT_TRUE(later.loadNow());
    EXPECT_TRUE(later.isCorrect(u"Kelvo"));
}

TEST(HunspellSpellChecker, SharesFlagSetsOnlyWhereTheDictionaryReadsTheSameWithThem)
{
    using Files = Platform::HunspellSpellChecker::Files;
    const QByteArray affix = "SET UTF-8\nFLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\nSFX Bb Y 1\nSFX Bb 0 ed .\n";
    const std::optional<Files> shared
        = Platform::HunspellSpellChecker::withSharedFlags({affix, "4\nwalk/AaBb\ntalk/AaBb\nthe\nwish/Aa\n"});
    ASSERT_TRUE(shared);
    // The table below the flag settings and above the first rule, each set once.
    EXPECT_EQ(shared->affix, "SET UTF-8\nFLAG long\nAF 2\nAF AaBb\nAF Aa\nSFX Aa Y 1\nSFX Aa 0 s .\nSFX Bb Y 1\n"
                             "SFX Bb 0 ed .\n");
    EXPECT_EQ(shared->words, "4\nwalk/1\ntalk/1\nthe\nwish/2\n");

    struct Refused {
        const char* why;
        QByteArray affix;
        QByteArray words;
    };
    const Refused refused[] = {
        {"an alias table already", "AF 1\nAF A\nSFX A Y 1\nSFX A 0 s .\n", "1\nwalk/1\n"},
        {"a rule that passes flags on", "SFX A Y 1\nSFX A 0 s/B .\n", "1\nwalk/A\n"},
        {"flags set below the rules", "SFX A Y 1\nSFX A 0 s .\nFLAG long\n", "1\nwalk/A\n"},
        {"an escaped slash", "SFX A Y 1\nSFX A 0 s .\n", "2\nand\\/or/A\nwalk/A\n"},
        {"a morphological field", "SFX A Y 1\nSFX A 0 s .\n", "2\nwalk/A po:verb\ntalk/A\n"},
        {"a word that starts with a slash", "SFX A Y 1\nSFX A 0 s .\n", "2\n/usr/A\nwalk/A\n"},
        {"no flags to share", "SFX A Y 1\nSFX A 0 s .\n", "2\nwalk\ntalk\n"},
    };
    for (const Refused& row : refused)
        EXPECT_FALSE(Platform::HunspellSpellChecker::withSharedFlags({row.affix, row.words})) << row.why;
}

// Hunspell reads the rewritten English dictionary as it reads the files:
// the same answers for its words, their affixed and capitalised forms and
// words it does not hold, and the same suggestions.
TEST(HunspellSpellChecker, ReadsTheInstalledEnglishDictionaryTheSameWithSharedFlags)
{
    const std::optional<FileURL> dictionary = Platform::HunspellSpellChecker::dictionaryFor(
        {"en_US"}, Platform::HunspellSpellChecker::dictionaryFolders());
    ASSERT_TRUE(dictionary) << "hunspell-en-us is installed by scripts/setup.sh";
    const auto read = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    };
    const QByteArray words = read(dictionary->path() + ".dic");
    const std::optional<Platform::HunspellSpellChecker::Files> shared
        = Platform::HunspellSpellChecker::withSharedFlags({read(dictionary->path() + ".aff"), words});
    ASSERT_TRUE(shared);
    QTemporaryDir folder;
    for (const auto& [extension, bytes] : {std::pair{".aff", shared->affix}, std::pair{".dic", shared->words}}) {
        QFile file(folder.filePath(QStringLiteral("en_US") + QLatin1String(extension)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Hunspell original(QFile::encodeName(dictionary->path() + ".aff").constData(),
                      QFile::encodeName(dictionary->path() + ".dic").constData());
    Hunspell rewritten(QFile::encodeName(folder.filePath("en_US.aff")).constData(),
                       QFile::encodeName(folder.filePath("en_US.dic")).constData());

    // Every eighth word: all of them take ten seconds.
    int differences = 0;
    qsizetype checked = 0;
    const QList<QByteArray> lines = words.split('\n');
    for (qsizetype at = 1; at < lines.size(); at += 8) {
        const QString stem = QString::fromUtf8(lines[at].split('/').front());
        if (stem.isEmpty())
            continue;
        const QString forms[] = {stem,
                                 stem.toUpper(),
                                 stem.left(1).toUpper() + stem.mid(1),
                                 stem + "s",
                                 stem + "ed",
                                 stem + "ing",
                                 stem + "'s",
                                 stem + "ly",
                                 "un" + stem,
                                 stem + "xq"};
        for (const QString& form : forms) {
            const std::string bytes = form.toStdString();
            ++checked;
            if (original.spell(bytes) != rewritten.spell(bytes) && ++differences <= 10)
                ADD_FAILURE() << bytes;
        }
    }
    EXPECT_GT(checked, 90'000);
    EXPECT_EQ(differences, 0);
    for (const char* word : {"teh", "recieve", "walkking", "Pariss", "ADRESS", "1th"})
        EXPECT_EQ(original.suggest(std::string(word)), rewritten.suggest(std::string(word))) << word;
    // Words that only the flags make right, as a guard against both sides
    // going wrong together.
    for (const char* word : {"walked", "walking", "WALKS", "unhappy", "21st", "CIA's"})
        EXPECT_TRUE(rewritten.spell(std::string(word))) << word;
}

} // namespace
