#include <Editor/Rendering/HighlightJSEngine.h>

#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

using Editor::HighlightJSEngine;
using Editor::SyntaxTheme;

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString samplesFolder()
{
    return QStringLiteral(KELVO_TEST_DATA_DIR "/HighlightSamples");
}

// Each run of the coloured text as "text⟨#colour b i u⟩", so a table row
// shows colours and styles at a glance.
QString dump(const Platform::AttributedText& text)
{
    QString result;
    for (const Platform::AttributeRun& run : text.runs()) {
        const QColor colour = run.attributes.get<QColor>(Platform::TextAttribute::foregroundColor).value_or(QColor());
        const QFont font = run.attributes.get<QFont>(Platform::TextAttribute::font).value_or(QFont());
        QString flags = colour.name(QColor::HexRgb);
        if (colour.alpha() != 255)
            flags += u'@' + QString::number(colour.alpha());
        if (font.bold())
            flags += u" b"_qs;
        if (font.italic())
            flags += u" i"_qs;
        if (run.attributes.contains(Platform::TextAttribute::underlineStyle))
            flags += u" u"_qs;
        result += text.string().mid(run.range.location, run.range.length) + QChar(0x27E8) + flags + QChar(0x27E9);
    }
    return result;
}

const char* const testCSS = R"(
/* base */
.hljs { color: #111111; background: #fafafa; }
.hljs-string { color: #00aa00; }
.hljs-keyword { color: #0000ff; font-weight: bold; }
.hljs-comment { color: #888888; font-style: italic; }
.hljs-title.function_ { color: #ff0000; }
.hljs-link { text-decoration: underline; }
.hljs-params, .hljs-attr { color: #123456; }
)";

// Node's markup for a sample of every registered language, and for
// highlightAuto (the "auto-" samples).
void expectMarkupEqualsNode(HighlightJSEngine& engine, const char* when)
{
    const QStringList samples = QDir(samplesFolder()).entryList({u"*.txt"_qs}, QDir::Files, QDir::Name);
    ASSERT_GE(samples.size(), 50);
    for (const QString& sample : samples) {
        const QString name = sample.chopped(4);
        const QString code = readText(samplesFolder() + u'/' + sample);
        const QString expected = readText(samplesFolder() + u'/' + name + u".html"_qs);
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString() << ": run node bench/highlightjs_markup.js";
        const std::optional<QString> language = name.startsWith(u"auto-") ? std::nullopt : std::optional<QString>(name);
        EXPECT_EQ(engine.html(code, language).value_or(u"<none>"_qs), expected) << name.toStdString() << " " << when;
    }
}

// SpiderMonkey allows one context per thread: each engine of its own runs on
// a thread of its own, ended before the next starts.
void onThread(const std::function<void()>& work)
{
    std::thread(work).join();
}

bool writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A stand-in for highlight.js whose guesses answer apart from a colouring
// under a named language, so a test sees which road a code took.
const QByteArray guessingScript = R"(
var hljs = {
  getLanguage: function (name) { return name === 'lisp' || name === 'ruby' ? {} : undefined; },
  highlight: function (code, options) { return { value: options.language + ':' + code }; },
  highlightAuto: function (code) {
    return { language: code.indexOf('def') >= 0 ? 'ruby' : 'lisp', value: 'guessed:' + code };
  }
};
)";

// What each engine, on a thread of its own and with the guesses file, makes
// of each code without a language; it saves its guesses before it ends.
std::vector<QString> colourInFreshEngine(const QString& script, const Platform::FileURL& guesses,
                                         const std::vector<QString>& codes)
{
    std::vector<QString> markups;
    onThread([&] {
        HighlightJSEngine engine(script, HighlightJSEngine::engine, guesses);
        for (const QString& code : codes)
            markups.push_back(engine.html(code, std::nullopt).value_or(u"<none>"_qs));
        engine.saveGuesses();
    });
    return markups;
}

// A server's log of so many lines, about 80 UTF-16 units each.
QString serverLog(int lines)
{
    QString text;
    for (int line = 0; line < lines; ++line)
        text += u"2026-12-18 11:%1:00 INFO [worker-%2] request id=%3 took %4ms path=/api/items/%5\n"_qs.arg(line % 60)
                    .arg(line % 7)
                    .arg(line * 7919)
                    .arg(line % 300)
                    .arg(line);
    return text;
}

} // namespace

TEST(HighlightJSEngineTest, GuessesOutliveTheEngineForItsScriptAlone)
{
    QTemporaryDir folder;
    const QString script = folder.filePath(u"hljs.js"_qs);
    ASSERT_TRUE(writeText(script, guessingScript));
    const Platform::FileURL guesses(folder.filePath(u"Caches/CodeLanguages.txt"_qs));
    using Markups = std::vector<QString>;
    EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs, u"(car x)"_qs}),
              (Markups{u"guessed:(car x)"_qs, u"lisp:(car x)"_qs}));
    EXPECT_TRUE(QFileInfo(guesses.path()).isFile()) << "the folder is made for it";
    EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs, u"def f"_qs, u"(car y)"_qs}),
              (Markups{u"lisp:(car x)"_qs, u"guessed:def f"_qs, u"guessed:(car y)"_qs}));
    // The second engine wrote what it read along with its own guesses.
    EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs, u"def f"_qs, u"(car y)"_qs}),
              (Markups{u"lisp:(car x)"_qs, u"ruby:def f"_qs, u"lisp:(car y)"_qs}));
    // Another highlight.js may guess otherwise: it guesses anew.
    ASSERT_TRUE(writeText(script, guessingScript + "// another build\n"));
    EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs}), (Markups{u"guessed:(car x)"_qs}));
    EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs}), (Markups{u"lisp:(car x)"_qs}));
}

// A file that is not one written for the script is ignored, and replaced by
// the next save; what stands at the path that is no regular file is left as
// it is.
TEST(HighlightJSEngineTest, ADamagedGuessesFileIsReplacedAndNothingElseIs)
{
    QTemporaryDir folder;
    const QString script = folder.filePath(u"hljs.js"_qs);
    ASSERT_TRUE(writeText(script, guessingScript));
    const Platform::FileURL guesses(folder.filePath(u"CodeLanguages.txt"_qs));
    ASSERT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs}).front(), u"guessed:(car x)"_qs);
    QFile written(guesses.path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray good = written.readAll();
    written.close();
    QByteArray otherLanguage = good;
    otherLanguage.replace(" lisp\n", " ruby\n");
    ASSERT_NE(otherLanguage, good);
    const std::pair<const char*, QByteArray> damages[] = {
        {"garbage", QByteArray("not a list\n")},
        {"empty", QByteArray()},
        {"cut short", good.first(good.size() - 10)},
        {"a guess changed", otherLanguage},
    };
    for (const auto& [name, bytes] : damages) {
        ASSERT_TRUE(writeText(guesses.path(), bytes)) << name;
        EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs}).front(), u"guessed:(car x)"_qs) << name;
        EXPECT_EQ(colourInFreshEngine(script, guesses, {u"(car x)"_qs}).front(), u"lisp:(car x)"_qs)
            << name << ": replaced by the first engine's save";
    }

    const Platform::FileURL inFolder(folder.filePath(u"folder/CodeLanguages.txt"_qs));
    ASSERT_TRUE(QDir().mkpath(inFolder.path()));
    EXPECT_EQ(colourInFreshEngine(script, inFolder, {u"(car x)"_qs, u"(car x)"_qs}).back(), u"lisp:(car x)"_qs);
    EXPECT_TRUE(QFileInfo(inFolder.path()).isDir());
    // A link is left standing and what it leads to is never written: Kelvo
    // replaces its own file only where a regular file stands.
    const QString other = folder.filePath(u"someone-elses.txt"_qs);
    ASSERT_TRUE(writeText(other, "theirs\n"));
    const Platform::FileURL linked(folder.filePath(u"linked.txt"_qs));
    ASSERT_TRUE(QFile::link(other, linked.path()));
    EXPECT_EQ(colourInFreshEngine(script, linked, {u"(car x)"_qs}).front(), u"guessed:(car x)"_qs);
    QFile theirs(other);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("theirs\n"));
    EXPECT_TRUE(QFileInfo(linked.path()).isSymLink());
}

// The markup of a code guessed in an earlier launch is the guess's own, with
// the real script.
TEST(HighlightJSEngineTest, ACodeGuessedInAnEarlierLaunchGivesNodesMarkup)
{
    QTemporaryDir folder;
    const Platform::FileURL guesses(folder.filePath(u"CodeLanguages.txt"_qs));
    const QStringList samples = QDir(samplesFolder()).entryList({u"auto-*.txt"_qs}, QDir::Files, QDir::Name);
    ASSERT_FALSE(samples.isEmpty());
    for (int launch = 0; launch < 2; ++launch) {
        onThread([&] {
            HighlightJSEngine engine(std::nullopt, HighlightJSEngine::engine, guesses);
            for (const QString& sample : samples) {
                const QString expected = readText(samplesFolder() + u'/' + sample.chopped(4) + u".html"_qs);
                EXPECT_EQ(engine.html(readText(samplesFolder() + u'/' + sample), std::nullopt).value_or(QString()),
                          expected)
                    << sample.toStdString() << " launch " << launch;
            }
            engine.saveGuesses();
        });
        EXPECT_TRUE(QFileInfo(guesses.path()).isFile());
    }
}

TEST(HighlightJSEngineTest, MarkupEqualsNodeForEveryRegisteredLanguage)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    ASSERT_TRUE(engine.isAvailable());
    expectMarkupEqualsNode(engine, "");
}

// Guessing tries only highlight.js's common languages, while a label reaches
// every registered one: codes that the catalog's further languages would win
// are guessed as the common language they are, and the further language still
// colours them when named.
TEST(HighlightJSEngineTest, GuessingTriesTheCommonLanguagesAndLabelsReachEveryOne)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    ASSERT_TRUE(engine.isAvailable());
    const struct {
        QString code;
        QString common;  // what it is guessed as
        QString further; // what all the languages would guess
    } cases[] = {
        {u"npm run test:types"_qs, u"bash"_qs, u"dockerfile"_qs},
        {u"constructor(headers?: RawAxiosHeaders | AxiosHeaders | string);"_qs, u"typescript"_qs, u"delphi"_qs},
    };
    for (const auto& [code, common, further] : cases) {
        const std::optional<QString> guessed = engine.html(code, std::nullopt);
        const std::optional<QString> labelled = engine.html(code, further);
        ASSERT_TRUE(guessed && labelled) << further.toStdString();
        EXPECT_EQ(guessed->toStdString(), engine.html(code, common).value_or(QString()).toStdString());
        EXPECT_NE(guessed->toStdString(), labelled->toStdString());
        EXPECT_TRUE(labelled->contains(u"class=\"hljs-"_qs)) << further.toStdString();
    }
}

// Handing memory back (by hand, or by itself once colouring pauses) drops the
// engine's compiled code, spare heap and compiled grammars, and once it rests
// the engine itself, never what it colours: keyword tables made one across
// every compiled grammar colour as their copies did; grammars compiled again
// after guessing keep their names, aliases and the order that settles ties,
// so every guess comes out as before. Done twice, so grammars forgotten once
// are forgotten again.
TEST(HighlightJSEngineTest, ShrinkingKeepsTheMarkup)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    ASSERT_TRUE(engine.isAvailable());
    const QString code = readText(samplesFolder() + u"/cpp.txt"_qs);
    const QString expected = readText(samplesFolder() + u"/cpp.html"_qs);
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(engine.html(code, u"cpp"_qs).value_or(QString()), expected);
    expectMarkupEqualsNode(engine, "with every grammar compiled");
    engine.shrink(HighlightJSEngine::Grammars::keep);
    expectMarkupEqualsNode(engine, "after the pause's shrink shared their keyword tables");
    EXPECT_EQ(engine.html(code, u"cpp"_qs).value_or(QString()), expected);
    EXPECT_EQ(engine.html(code, std::nullopt).has_value(), true);
    for (const char* when : {"after forgetting the grammars", "after forgetting them again"}) {
        engine.shrink();
        expectMarkupEqualsNode(engine, when);
    }
    // The idle shrinks run by themselves after colouring pauses (grammars
    // kept), then after it rests (grammars forgotten): the markup stays.
    const auto clock = std::make_shared<Platform::ManualScheduler>();
    engine.setScheduler(clock);
    ASSERT_EQ(engine.html(code, u"cpp"_qs).value_or(QString()), expected);
    EXPECT_FALSE(engine.isResting());
    clock->advance(std::chrono::milliseconds(HighlightJSEngine::pauseShrinkMilliseconds));
    EXPECT_TRUE(engine.isResting());
    EXPECT_EQ(clock->pendingCount(), 1u); // the rest's shrink
    clock->advance(std::chrono::milliseconds(HighlightJSEngine::restShrinkMilliseconds));
    EXPECT_EQ(clock->pendingCount(), 0u);
    EXPECT_FALSE(engine.hasLoaded()) << "rested: the engine is released";
    EXPECT_EQ(engine.html(code, u"cpp"_qs).value_or(QString()), expected);
    EXPECT_TRUE(engine.hasLoaded());
    // Loaded again, it guesses as before: the guesses kept from the runs
    // above colour each guessed sample with its language's grammar alone.
    engine.release();
    expectMarkupEqualsNode(engine, "released");
    engine.setScheduler(nullptr);
}

// The shrink blocks the application's thread for a few hundred ms, so it
// waits for the user to pause too: keys typed after colouring put it off
// until they stop.
TEST(HighlightJSEngineTest, TheIdleShrinkWaitsForTheUserToPause)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared(); // one engine a thread
    const auto clock = std::make_shared<Platform::ManualScheduler>();
    engine.setScheduler(clock);
    engine.setShrinkDelays(1000, 60000);
    ASSERT_TRUE(engine.html(u"int a = 1;"_qs, u"cpp"_qs).has_value());
    QObject typedInto;
    for (int key = 0; key < 8; ++key) {
        clock->advance(std::chrono::milliseconds(100));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_qs);
        QCoreApplication::sendEvent(&typedInto, &press);
        EXPECT_FALSE(engine.isResting()) << "shrunk while typing, after key " << key;
    }
    // Due a second after colouring, the shrink finds the last key 200 ms
    // old and waits until a second has passed since it.
    clock->advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(engine.isResting());
    clock->advance(std::chrono::milliseconds(799));
    EXPECT_FALSE(engine.isResting());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(engine.isResting());
    engine.setShrinkDelays(HighlightJSEngine::pauseShrinkMilliseconds, HighlightJSEngine::restShrinkMilliseconds);
    engine.setScheduler(nullptr);
}

TEST(HighlightJSEngineTest, MissingOrBrokenScriptFailsForGood)
{
    HighlightJSEngine missing(u"/nonexistent/highlight.min.js"_qs);
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_EQ(missing.html(u"let a = 1"_qs, u"javascript"_qs), std::nullopt);

    const SyntaxTheme theme(u"t"_qs, QString::fromUtf8(testCSS));
    const Platform::AttributedText plain = missing.highlight(u"x < y"_qs, std::nullopt, theme, QFont());
    EXPECT_EQ(dump(plain).toStdString(), QString::fromUtf16(u"x < y⟨#111111⟩").toStdString());
}

TEST(HighlightJSEngineTest, ThemeByNameIsCachedAndMissingNamesGiveNone)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    const SyntaxTheme* github = engine.theme(u"github"_qs);
    ASSERT_NE(github, nullptr);
    EXPECT_EQ(github, engine.theme(u"github"_qs));
    EXPECT_TRUE(github->background.has_value());
    EXPECT_FALSE(github->styles.empty());
    EXPECT_EQ(engine.theme(u"no-such-theme"_qs), nullptr);
    EXPECT_EQ(engine.theme(u"no-such-theme"_qs), nullptr);
}

TEST(HighlightJSEngineTest, ColouringTable)
{
    const SyntaxTheme theme(u"t"_qs, QString::fromUtf8(testCSS));
    struct Case {
        const char* name;
        const char* markup;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"entities decoded in the class colour", R"(<span class="hljs-string">&lt;b&gt;</span>)", u"<b>⟨#00aa00⟩"},
        {"entities decoded once", "&amp;lt;", u"&lt;⟨#111111⟩"},
        {"every entity", "&quot;&#39;&#x27;&nbsp;&copy;", u"\"''\u00A0&copy;⟨#111111⟩"},
        {"trailing < drops the rest", "a<span class=\"hljs-string\">b</span><sp", u"a⟨#111111⟩b⟨#00aa00⟩"},
        {"stray closing tag keeps the base", "</span>a</span>b", u"ab⟨#111111⟩"},
        {"inner span overrides only its colour",
         R"(<span class="hljs-keyword">if <span class="hljs-string">s</span> x</span>)",
         u"if ⟨#0000ff b⟩s⟨#00aa00 b⟩ x⟨#0000ff b⟩"},
        {"italic from an outer span stays", R"(<span class="hljs-comment">c<span class="hljs-link">l</span></span>)",
         u"c⟨#888888 i⟩l⟨#888888 i u⟩"},
        {"two-class span is looked up whole", R"(<span class="hljs-title function_">f</span>)", u"f⟨#111111⟩"},
        {"unknown class and classless span", R"(<span class="hljs-nothing">a</span><span>b</span>)", u"ab⟨#111111⟩"},
        {"other tags ignored", "<b>a</b>", u"a⟨#111111⟩"},
        {"empty markup", "", u""},
    };
    for (const Case& item : cases) {
        const Platform::AttributedText coloured
            = HighlightJSEngine::colourise(QString::fromUtf8(item.markup), theme, QFont(u"DejaVu Sans Mono"_qs, 12));
        EXPECT_EQ(dump(coloured).toStdString(), QString::fromUtf16(item.expected).toStdString()) << item.name;
    }
}

// Tokens of one kind share one attribute set, across calls too (the styling
// keeps one merged set per shared set); another theme of the same name gets
// its own colours, not the sets made for the first.
TEST(HighlightJSEngineTest, TokensOfAKindShareOneSet)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    ASSERT_TRUE(engine.isAvailable());
    const QFont font(u"DejaVu Sans Mono"_qs, 12);
    const SyntaxTheme theme(u"t"_qs, QString::fromUtf8(testCSS));
    const auto keywordSets = [&](const Platform::AttributedText& text) {
        std::vector<const void*> sets;
        for (const Platform::AttributeRun& run : text.runs())
            if (text.string().mid(run.range.location, run.range.length) == u"return")
                sets.push_back(run.attributes.identity());
        return sets;
    };
    const std::vector<const void*> first
        = keywordSets(engine.highlight(u"int f() { return 1; }\nint g() { return 2; }"_qs, u"cpp"_qs, theme, font));
    const std::vector<const void*> second
        = keywordSets(engine.highlight(u"int h() { return 3; }"_qs, u"cpp"_qs, theme, font));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(first[0], second[0]);

    const SyntaxTheme other(u"t"_qs, u".hljs { color: #111111; } .hljs-keyword { color: #00ff00; }"_qs);
    const Platform::AttributedText recoloured = engine.highlight(u"return 1;"_qs, u"cpp"_qs, other, font);
    EXPECT_EQ(dump(recoloured).toStdString(), QString::fromUtf16(u"return⟨#00ff00⟩ 1;⟨#111111⟩").toStdString());
    const Platform::AttributedText larger
        = engine.highlight(u"return 1;"_qs, u"cpp"_qs, theme, QFont(u"DejaVu Sans Mono"_qs, 20));
    EXPECT_EQ(dump(larger).toStdString(), QString::fromUtf16(u"return⟨#0000ff b⟩ 1;⟨#111111⟩").toStdString());
    EXPECT_EQ(larger.attributes(0).get<QFont>(Platform::TextAttribute::font).value_or(QFont()).pointSize(), 20);
}

TEST(HighlightJSEngineTest, CodeWithEntityTextRoundTrips)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    const std::optional<QString> markup = engine.html(u"a = \"&lt;\""_qs, u"python"_qs);
    ASSERT_TRUE(markup);
    EXPECT_TRUE(markup->contains(u"&amp;lt;"));
    const SyntaxTheme theme(u"t"_qs, QString::fromUtf8(testCSS));
    EXPECT_EQ(engine.highlight(u"a = \"&lt;\""_qs, u"python"_qs, theme, QFont()).string(), u"a = \"&lt;\"");
}

// Codes a writer pastes whole, a server's log above all: highlight.js's heap
// is small, and a code that ran it out left the window collecting for most of
// a minute and the engine refusing every later code. Each long code is
// coloured in its own time, or left plain, and the next code is coloured.
TEST(HighlightJSEngineTest, LongCodesLeaveTheEngineColouring)
{
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    ASSERT_TRUE(engine.isAvailable());
    const struct {
        const char* name;
        QString code;
        std::optional<QString> language;
        bool coloured;
    } cases[] = {
        {"a log of 80 K guessed from its first lines", serverLog(900), std::nullopt, true},
        {"backtick runs guessed", u"``a` "_qs.repeated(20000), std::nullopt, true},
        {"a labelled code just within the bound", serverLog(3000), u"javascript"_qs, true},
        {"a labelled code of 1 M, beyond the engine", serverLog(11000), u"javascript"_qs, false},
    };
    const QString small = u"for i in range(3):\n    print(i)\n"_qs;
    for (const auto& [name, code, language, coloured] : cases) {
        const std::optional<QString> markup = engine.html(code, language);
        EXPECT_EQ(markup.has_value(), coloured) << name;
        if (markup) {
            EXPECT_TRUE(markup->contains(u"class=\"hljs-"_qs)) << name;
        }
        EXPECT_TRUE(engine.html(small, u"python"_qs).has_value()) << "after " << name;
    }
}

// Bounds lifted: a code that fills the script's heap, or runs it out (which
// no script can catch), leaves the next code coloured, not refused by a heap
// left full.
TEST(HighlightJSEngineTest, ACodeThatFillsTheHeapLeavesTheNextColoured)
{
    const QString log = serverLog(14000);
    std::vector<std::optional<QString>> markups;
    onThread([&] {
        HighlightJSEngine engine;
        engine.setCodeLimits(HighlightJSEngine::guessSampleLength, std::numeric_limits<qsizetype>::max());
        markups.push_back(engine.html(log, u"javascript"_qs));
        markups.push_back(engine.html(u"print(1)"_qs, u"python"_qs));
    });
    ASSERT_EQ(markups.size(), 2u);
    EXPECT_TRUE(markups[1]);
}

TEST(SyntaxThemeTest, ParsingTable)
{
    struct Case {
        const char* name;
        const char* css;
        const char16_t* foreground; // "#rrggbb" or "@alpha"
        const char16_t* background; // "" for none
        const char16_t* styles;     // class=colour/b/i/u; ...
    };
    const Case cases[] = {
        {"hljs colour and background, italic comment",
         ".hljs{color:#102030;background:#405060}.hljs-comment{color:#aaaaaa;font-style:italic}", u"#102030",
         u"#405060", u"hljs-comment=#aaaaaa i"},
        {"rgba keeps its alpha", ".hljs{color:rgba(255, 0, 0, 0.5)}", u"#ff0000@128", u"", u""},
        {"percentages refused", ".hljs{color:#010101}.hljs{color:rgb(100%, 0%, 0%)}", u"#010101", u"", u""},
        {"space-separated rgb refused", ".hljs{color:#010101}.hljs{color:rgb(1 2 3)}", u"#010101", u"", u""},
        {"weights",
         ".hljs-a{font-weight:500}.hljs-b{font-weight:600}.hljs-c{font-weight:bolder}.hljs-d{font-weight:700}", u"",
         u"", u"hljs-a=; hljs-b=b; hljs-c=b; hljs-d=b"},
        {"selection rule after hljs replaces both",
         ".hljs{color:#111111;background:#222222}.hljs::selection{color:#333333;background:#444444}", u"#333333",
         u"#444444", u""},
        {"later rule replaces a class whole", ".hljs-k{color:#0000ff;font-weight:bold}.hljs-k{font-style:oblique}", u"",
         u"", u"hljs-k=i"},
        {"compound and descendant selectors",
         ".hljs-title.function_{color:#ff0000}.x .hljs-meta{color:#00ff00}.hljs-y:hover{text-decoration:underline}",
         u"", u"", u"hljs-meta=#00ff00; hljs-title.function_=#ff0000; hljs-y=u"},
        {"weights with a sign or stray characters",
         ".hljs-a{font-weight:+700}.hljs-b{font-weight:-700}.hljs-c{font-weight:7x0}.hljs-d{font-weight:+}", u"", u"",
         u"hljs-a=b; hljs-b=; hljs-c=; hljs-d="},
        {"combinators and attribute selectors",
         "pre>.hljs-p{color:#000010}.hljs-q[data-x]{color:#000020}.a~.hljs-r+.hljs-s{color:#000030}",
         u"", u"", u"hljs-p=#000010; hljs-q=#000020; hljs-s=#000030"},
        {"a media query loses its first rule", "@media print{.hljs-a{color:#ff0000}.hljs-b{color:#00ff00}}", u"", u"",
         u"hljs-b=#00ff00"},
        {"named colours; unknown names skipped", ".hljs-a{color:teal}.hljs-b{color:rebeccapurple}", u"", u"",
         u"hljs-a=#008080; hljs-b="},
        {"background image ignored; later declaration wins", ".hljs{background:url(x.png);color:#000001;color:#000002}",
         u"#000002", u"", u""},
        {"comments inside a block are skipped", ".hljs-k{ /* keyword */ color: #0000ff; /* end */ }", u"", u"",
         u"hljs-k=#0000ff"},
        {"broken CSS skipped", ".hljs{color:#0000aa} .hljs-a{color", u"#0000aa", u"", u""},
    };
    for (const Case& item : cases) {
        const SyntaxTheme theme(u"t"_qs, QString::fromUtf8(item.css));
        const QString foreground = QString::fromUtf16(item.foreground);
        if (foreground.isEmpty())
            EXPECT_EQ(theme.foreground, Platform::systemColor(Platform::SystemColor::label)) << item.name;
        else if (foreground.contains(u'@'))
            EXPECT_EQ(theme.foreground.name() + u'@' + QString::number(theme.foreground.alpha()), foreground)
                << item.name;
        else
            EXPECT_EQ(theme.foreground.name(), foreground) << item.name;
        EXPECT_EQ(theme.background ? theme.background->name() : QString(), QString::fromUtf16(item.background))
            << item.name;
        QStringList styles;
        for (const auto& [name, style] : theme.styles) {
            QStringList parts;
            if (style.color)
                parts << style.color->name();
            if (style.bold)
                parts << u"b"_qs;
            if (style.italic)
                parts << u"i"_qs;
            if (style.underline)
                parts << u"u"_qs;
            styles << name + u'=' + parts.join(u' ');
        }
        EXPECT_EQ(styles.join(u"; ").toStdString(), QString::fromUtf16(item.styles).toStdString()) << item.name;
    }
    EXPECT_EQ(SyntaxTheme::color(u"red"_qs), Platform::systemColor(Platform::SystemColor::systemRed));
}
