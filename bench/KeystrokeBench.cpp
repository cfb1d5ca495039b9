// One keystroke typed into a note until the restyled text is on screen: the
// live editor (key event, input transaction, restyle on the next turn,
// repaint) against Qt's QTextEdit and QPlainTextEdit holding the same text
// (key event and repaint), at the start, the middle and the end of 100 KB,
// 1 MB and 5 MB notes from the public corpus, plus keystrokes that change
// block structure ("`", "#", "|", "-", ">", "$", "[" at a line start in the
// middle), a note that is one 10 MB line and one that is a 5 MB line dense
// with inline markup (typed into and opened), and a quote of 2,000 lines with
// no bracket before the key (typed into). The keystrokes, paced typing and
// opening a note also run with continuous spell checking on (the installed
// English Hunspell dictionary), beside the same with it off.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"
#include "Support/PacedTyping.h"
#include "Support/PaintCounter.h"

#include <MarkdownEngine/Coordinator/CoordinatorText.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Coordinator/RestyleRanges.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Spelling/HunspellSpellChecker.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

using KelvoBench::middleLineEnd;
using KelvoBench::PaintCounter;
using KelvoBench::runUntil;
using KelvoBench::typePaced;

const QSize windowSize(800, 1000);

// One line of 5 MB thick with inline markup (wiki links, tags, code spans,
// maths, links) under a heading: every marker hidden off the caret's line.
constexpr qsizetype markedLine5MB = -1;

// A quote of 2,000 lines with inline markup but no brackets, under a heading:
// a key in it can make or unmake a callout only where a bracket is typed.
constexpr qsizetype longQuote = -2;

// A negative size asks for one line of that many characters: the corpus
// with its line breaks turned into spaces.
const QString& note(qsizetype size)
{
    static std::map<qsizetype, QString> notes;
    auto found = notes.find(size);
    if (found == notes.end() && size == markedLine5MB) {
        const QString unit = QStringLiteral("word [[Link]] #tag `code` $x^2$ [a](b.md) ");
        found = notes
                    .emplace(size, QStringLiteral("# One line\n\n") + unit.repeated(5 * (1 << 20) / unit.size())
                                       + QLatin1Char('\n'))
                    .first;
    }
    if (found == notes.end() && size == longQuote) {
        QString quote = QStringLiteral("# Quoted\n\n");
        for (int line = 0; line < 2000; ++line)
            quote += QStringLiteral("> Line %1 of a long quote, with *some emphasis* and `code` in it.\n").arg(line);
        found = notes.emplace(size, std::move(quote)).first;
    }
    if (found == notes.end() && size < 0) {
        QString line = KelvoBench::corpusText(-size).left(-size);
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        found = notes.emplace(size, std::move(line)).first;
    }
    if (found == notes.end()) {
        found = notes.emplace(size, KelvoBench::corpusNote(size)).first;
    }
    return found->second;
}

// A position in the middle of the note, at the end of a word inside a line.
qsizetype middle(const QString& text)
{
    qsizetype position = text.size() / 2;
    while (position < text.size() && text[position].isLetterOrNumber())
        ++position;
    return position;
}

enum Where { start, inTheMiddle, end, lineStartInTheMiddle };

// Where a keystroke goes: the note's first character, the middle of a word
// in the middle, the last character (before a final line break), or the
// start of a line in the middle (for the structural keystrokes).
qsizetype position(const QString& text, qsizetype where)
{
    switch (where) {
    case start:
        return 0;
    case end:
        // Before the final line break, all of it: a key typed between a CR
        // and its LF would split the break and add a line.
        if (text.endsWith(QLatin1String("\r\n")))
            return text.size() - 2;
        return text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')) ? text.size() - 1 : text.size();
    case lineStartInTheMiddle:
        return text.lastIndexOf(QLatin1Char('\n'), text.size() / 2) + 1;
    default:
        return middle(text);
    }
}

// The characters typed: a letter, then the ones that open or change blocks.
constexpr char typed[] = {'x', '`', '#', '|', '-', '>', '$', '['};

// The English dictionary, read once before the benchmarks start.
std::shared_ptr<Platform::SpellChecker> spellChecker()
{
    static const std::shared_ptr<Platform::HunspellSpellChecker> checker = [] {
        const std::optional<Platform::FileURL> dictionary = Platform::HunspellSpellChecker::dictionaryFor(
            {QStringLiteral("en_US")}, Platform::HunspellSpellChecker::dictionaryFolders());
        auto made = dictionary ? std::make_shared<Platform::HunspellSpellChecker>(*dictionary) : nullptr;
        if (made)
            made->loadNow();
        return made;
    }();
    return checker;
}

// The editor's configuration, with continuous spell checking (and quote
// substitution) on or off as the application's settings would have them.
MarkdownEngine::MarkdownEditorConfiguration configuration(bool checksSpelling)
{
    MarkdownEngine::MarkdownEditorConfiguration config = MarkdownEngine::MarkdownEditorConfiguration::default_();
    if (checksSpelling) {
        config.services.spellChecker = spellChecker();
        config.spellChecking.continuousSpellChecking = true;
        config.spellChecking.automaticQuoteSubstitution = true;
    }
    return config;
}

void BM_EditorKeystroke(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const char character = typed[state.range(2)];
    const bool checksSpelling = state.range(3) != 0;
    if (checksSpelling && !spellChecker()) {
        state.SkipWithError("no English Hunspell dictionary (hunspell-en-us)");
        return;
    }
    MarkdownEngine::MarkdownEditorView editor(configuration(checksSpelling), "bench");
    editor.resize(windowSize);
    editor.setText(text);
    editor.show();
    editor.focusEditor();
    MarkdownEngine::MarkdownTextView& view = editor.textView();
    MarkdownEngine::MarkdownEditorCoordinator& coordinator = editor.coordinator();
    // A paint counts once the full pass that the keystroke asked for has run.
    PaintCounter paints(view.viewport(), [&] { return coordinator.fullStylePassCount(); });
    coordinator.selectAndReveal(Platform::TextRange{position(text, state.range(1)), 0});
    runUntil([&] { return !coordinator.isScheduled() && paints.count > 0; });

    // Typed, restyled by a full pass and painted after that pass.
    auto typeAndShow = [&](Qt::Key key, char typed) {
        const int passes = coordinator.fullStylePassCount();
        if (typed)
            QTest::keyClick(&view, typed);
        else
            QTest::keyClick(&view, key);
        return runUntil([&] { return paints.probeAtLastPaint > passes; });
    };

    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const bool shown = typeAndShow(Qt::Key_unknown, character);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            const std::string why = "the keystroke was not restyled and painted: passes "
                                    + std::to_string(coordinator.fullStylePassCount()) + " scheduled "
                                    + std::to_string(coordinator.isScheduled()) + " paints "
                                    + std::to_string(paints.count) + " text " + std::to_string(view.text().size());
            state.SkipWithError(why.c_str());
            break;
        }
        typeAndShow(Qt::Key_Backspace, 0); // back to the same note, not measured
    }
    state.counters["bytes"] = double(text.toUtf8().size());
}

template <typename Edit> void BM_QtKeystroke(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    Edit edit;
    if constexpr (std::is_same_v<Edit, QTextEdit>)
        edit.setAcceptRichText(false);
    edit.setPlainText(text);
    edit.resize(windowSize);
    edit.show();
    edit.setFocus();
    PaintCounter paints(edit.viewport());
    QTextCursor cursor(edit.document());
    // The document turns CRLF into one separator, so the note's own end lies
    // past the document's: clamp to the last position it has.
    const qsizetype last = edit.document()->characterCount() - 1;
    cursor.setPosition(int(std::clamp<qsizetype>(position(text, state.range(1)), 0, last)));
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    runUntil([&] { return paints.count > 0; });

    auto typeAndShow = [&](Qt::Key key, char character) {
        const int before = paints.count;
        if (character)
            QTest::keyClick(&edit, character);
        else
            QTest::keyClick(&edit, key);
        return runUntil([&] { return paints.count > before; });
    };

    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const bool shown = typeAndShow(Qt::Key_unknown, typed[state.range(2)]);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the keystroke was not painted");
            break;
        }
        typeAndShow(Qt::Key_Backspace, 0);
    }
    state.counters["bytes"] = double(text.toUtf8().size());
}

void BM_QTextEditKeystroke(benchmark::State& state)
{
    BM_QtKeystroke<QTextEdit>(state);
}
void BM_QPlainTextEditKeystroke(benchmark::State& state)
{
    BM_QtKeystroke<QPlainTextEdit>(state);
}

void BM_EditorPacedTyping(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const bool checksSpelling = state.range(1) != 0;
    if (checksSpelling && !spellChecker()) {
        state.SkipWithError("no English Hunspell dictionary (hunspell-en-us)");
        return;
    }
    MarkdownEngine::MarkdownEditorView editor(configuration(checksSpelling), "bench");
    editor.resize(windowSize);
    editor.setText(text);
    editor.show();
    editor.focusEditor();
    MarkdownEngine::MarkdownEditorCoordinator& coordinator = editor.coordinator();
    coordinator.selectAndReveal(Platform::TextRange{middleLineEnd(text), 0});
    runUntil([&] { return false; }, 1000);
    // The blocks about the view that an opening leaves for later are styled
    // before the first key, as they are moments after opening: under a
    // profiler, which slows the process fiftyfold, the slices would
    // otherwise run between the keys and be counted as theirs.
    runUntil([&] { return !coordinator.hasIdleStylingPending() && !coordinator.isScheduled(); }, 600000);
    typePaced(state, editor.textView());
    state.counters["marked"] = double(editor.textView().misspelledRanges().size());
}

// Opening a note: from handing the editor the text to its first paint, and
// (a counter) until the words on screen are checked.
void BM_EditorOpen(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const bool checksSpelling = state.range(1) != 0;
    if (checksSpelling && !spellChecker()) {
        state.SkipWithError("no English Hunspell dictionary (hunspell-en-us)");
        return;
    }
    double checkedMilliseconds = 0;
    for (auto _ : state) {
        MarkdownEngine::MarkdownEditorView editor(configuration(checksSpelling), "bench");
        editor.resize(windowSize);
        editor.show();
        runUntil([] { return false; }, 100);
        MarkdownEngine::MarkdownTextView& view = editor.textView();
        PaintCounter paints(view.viewport());
        QElapsedTimer clock;
        clock.start();
        editor.setText(text);
        const bool painted = runUntil([&] { return paints.count > 0; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        runUntil([&] { return !view.isSpellCheckScheduled() && !editor.coordinator().isScheduled(); });
        checkedMilliseconds = double(clock.nsecsElapsed()) / 1e6;
        if (!painted) {
            state.SkipWithError("the note was not painted");
            break;
        }
    }
    state.counters["until checked ms"] = checkedMilliseconds;
}

void BM_QPlainTextEditPacedTyping(benchmark::State& state)
{
    KelvoBench::typePacedIntoPlainTextEdit(state, note(state.range(0)), windowSize);
}

// The part of a keystroke's pass that is not parsing or styling: finding what
// to rewrite by comparing the new styled runs with the storage's (one
// character typed in the middle), rewriting it, and the whole-text statistics.
struct StyledKeystroke {
    Platform::AttributedText before; // the storage after the keystroke, styled by the previous pass
    Platform::AttributedText after;  // the new pass's styled text
    Platform::TextRange dirty;
};

const StyledKeystroke& styledKeystroke(qsizetype size)
{
    static std::map<qsizetype, StyledKeystroke> made;
    auto found = made.find(size);
    if (found != made.end())
        return found->second;
    using namespace MarkdownEngine;
    const MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    const auto factory = std::make_shared<MarkdownEditorAttachmentFactory>(config.services);
    const QString& text = note(size);
    const qsizetype caret = middle(text);
    QString typed = text;
    typed.insert(caret, u'x');
    const auto styled = [&](const QString& source, qsizetype at) {
        const MarkdownASTStyler::Request request(MarkdownDocument::parse(source, config.parseOptions()),
                                                 MarkdownSourceEditorState::caret(at), config, factory);
        return MarkdownASTStyler::style(request);
    };
    const MarkdownASTStyler::Result first = styled(text, caret);
    const MarkdownASTStyler::Result second = styled(typed, caret + 1);
    Platform::AttributedText before = first.attributedString;
    before.replaceCharacters(Platform::TextRange{caret, 0}, QStringLiteral("x"));
    const Platform::TextRange dirty = RestyleRanges::dirtyRange(typed, first.activeLines, second.activeLines,
                                                                RestyleRanges::changedTextRange(typed, text));
    return made.emplace(size, StyledKeystroke{std::move(before), second.attributedString, dirty}).first->second;
}

void BM_RewriteRangesAfterKeystroke(benchmark::State& state)
{
    const StyledKeystroke& keystroke = styledKeystroke(state.range(0));
    qsizetype covered = 0;
    for (auto _ : state) {
        const QList<Platform::TextRange> ranges
            = MarkdownEngine::RestyleRanges::rangesToRewrite(keystroke.before, keystroke.after, keystroke.dirty, false);
        covered = 0;
        for (Platform::TextRange range : ranges)
            covered += range.length;
    }
    state.counters["rewritten"] = double(covered);
    state.counters["runs"] = double(keystroke.after.runCount());
}

void BM_ApplyStyledAfterKeystroke(benchmark::State& state)
{
    const StyledKeystroke& keystroke = styledKeystroke(state.range(0));
    const QList<Platform::TextRange> ranges
        = MarkdownEngine::RestyleRanges::rangesToRewrite(keystroke.before, keystroke.after, keystroke.dirty, false);
    std::optional<Platform::TextStorage> storage;
    for (auto _ : state) {
        state.PauseTiming();
        storage.emplace(keystroke.before);
        state.ResumeTiming();
        storage->beginEditing();
        MarkdownEngine::RestyleRanges::copyAttributes(keystroke.after, ranges, *storage);
        storage->endEditing();
        state.PauseTiming();
        storage.reset(); // freeing a note's copy is not part of the step
        state.ResumeTiming();
    }
}

void BM_StatisticsAfterKeystroke(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    QString typed = text;
    typed.insert(middle(text), u'x');
    const MarkdownEngine::MarkdownTextStatistics before
        = MarkdownEngine::MarkdownTextStatistics::measure(text, Platform::TextRange{0, text.size()}, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownEngine::CoordinatorText::updatedStatistics(before, text, typed));
}

// The re-parse after one keystroke in the middle and the backspace that
// takes it back, the document carried from one to the next as the editor
// carries it: told where the character went (as the editor tells it), or
// left to compare the texts (range(1) == 0). With range(2), the caches are
// filled with other data first, as a tenth of a second between keys does.
void BM_ReparseAfterKeystroke(benchmark::State& state)
{
    std::vector<char> elsewhere(state.range(2) ? 64 << 20 : 0);
    using MarkdownEngine::MarkdownDocument;
    const QString& text = note(state.range(0));
    const bool told = state.range(1) != 0;
    const MarkdownEngine::MarkdownParseOptions options
        = MarkdownEngine::MarkdownEditorConfiguration::default_().parseOptions();
    const qsizetype caret = middle(text);
    QString typed = text;
    typed.insert(caret, u'x');
    MarkdownDocument document = MarkdownDocument::parse(text, options);
    for (auto _ : state) {
        if (!elsewhere.empty()) {
            state.PauseTiming();
            for (std::size_t at = 0; at < elsewhere.size(); at += 64)
                ++elsewhere[at];
            benchmark::DoNotOptimize(elsewhere.data());
            state.ResumeTiming();
        }
        if (told) {
            document = MarkdownDocument::parse(typed, options, std::move(document), Platform::TextRange{caret, 1});
            document = MarkdownDocument::parse(text, options, std::move(document), Platform::TextRange{caret, 0});
        } else {
            document = MarkdownDocument::parse(typed, options, std::move(document));
            document = MarkdownDocument::parse(text, options, std::move(document));
        }
    }
    state.counters["blocks"] = double(document.blocks().size());
}

// Sizes in characters; the corpus is nearly all ASCII, so also about the file's bytes.
constexpr qsizetype kilobytes100 = 100 * 1024;
constexpr qsizetype megabyte = 1 << 20;

} // namespace

constexpr qsizetype megabytes5 = 5 * megabyte;
constexpr qsizetype oneLine10MB = -10 * megabyte;

// Side by side: the editor, QTextEdit and QPlainTextEdit for each size and place.
void keystrokes(benchmark::internal::Benchmark* benchmark)
{
    for (const qsizetype size : {kilobytes100, megabyte, megabytes5})
        for (const qsizetype where : {start, inTheMiddle, end})
            benchmark->Args({size, where, 0, 0});
}

// The editor with spell checking off and on, one after the other.
void checkedKeystrokes(benchmark::internal::Benchmark* benchmark)
{
    for (const qsizetype size : {kilobytes100, megabyte})
        for (const qsizetype checks : {0, 1})
            benchmark->Args({size, inTheMiddle, 0, checks});
}

void structuralKeystrokes(benchmark::internal::Benchmark* benchmark)
{
    for (std::size_t key = 1; key < std::size(typed); ++key)
        benchmark->Args({megabyte, lineStartInTheMiddle, qsizetype(key), 0});
}

void oneLongLine(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({oneLine10MB, inTheMiddle, 0, 0});
    benchmark->Args({markedLine5MB, inTheMiddle, 0, 0});
}

void inALongQuote(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({longQuote, inTheMiddle, 0, 0});
}

BENCHMARK(BM_EditorKeystroke)->Apply(keystrokes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextEditKeystroke)->Apply(keystrokes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPlainTextEditKeystroke)->Apply(keystrokes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystroke)->Apply(structuralKeystrokes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystroke)->Apply(oneLongLine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPlainTextEditKeystroke)->Apply(oneLongLine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystroke)->Apply(inALongQuote)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPlainTextEditKeystroke)->Apply(inALongQuote)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystroke)->Apply(checkedKeystrokes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorPacedTyping)
    ->ArgsProduct({{kilobytes100, megabyte}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpen)
    ->ArgsProduct({{kilobytes100, megabyte}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpen)->Args({markedLine5MB, 0})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPlainTextEditPacedTyping)
    ->Arg(kilobytes100)
    ->Arg(megabyte)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteRangesAfterKeystroke)->Arg(kilobytes100)->Arg(megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyStyledAfterKeystroke)->Arg(kilobytes100)->Arg(megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReparseAfterKeystroke)
    ->ArgsProduct({{kilobytes100, megabyte}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatisticsAfterKeystroke)->Arg(kilobytes100)->Arg(megabyte)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, [] {
        spellChecker();
        note(kilobytes100);
        note(megabyte);
        note(megabytes5);
        note(oneLine10MB);
    });
}
