/*
 * Times Markdown editing commands on one large note, a benchmark row for each pairing of command
 * and selection, with two further rows for newline and for reading the format state. The note is
 * built once and shared as constant text; registration asks for it first, to take its ranges, so
 * reading the corpus stays out of the timed loops. A timed turn computes its result and drops it
 * without applying it, so the next turn starts from the same text.
 */
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>
#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

using namespace MarkdownEngine;
using namespace MarkdownEngine::MarkdownEditingCommands;
using Platform::TextRange;
namespace C = MarkdownEditorCommands;

namespace {

// A 1 MB note, with a task line and a table placed in its middle so that
// every command finds something to change there.
struct Note {
    // The ranges below are UTF-16 offsets into exactly this string; a change to it after they are
    // taken would shift them off their targets.
    QString text;
    TextRange middle;  // a word in a paragraph line
    TextRange inTable; // a caret in a body cell
    TextRange inTask;  // a caret in a task line
    TextRange inLink;  // a caret in a link's text
};

// Built on the first call and kept until the program ends, so references to its text stay valid in
// the benchmarks that run later.
const Note& note()
{
    static const Note value = [] {
        Note made;
        QString text = KelvoBench::corpusNote(1 << 20);
        // One past the first newline at or after the midpoint, so the insertion splits no line: a
        // newline at 524300 gives 524301. With no newline there, indexOf answers -1 and the
        // insertion goes to the very start.
        qsizetype half = text.indexOf(u'\n', text.size() / 2) + 1;
        const QString inserted = u"\nSome **bold** words here for the commands.\n\n- [ ] a task\n\n"
                                 u"A [link](https://example.org) in a paragraph.\n\n"
                                 u"| Name | Qty |\n|:-|-:|\n| apple | 3 |\n| pear | 12 |\n\n"_qs;
        text.insert(half, inserted);
        made.middle = TextRange{half + 6, 4};
        // Searching from half skips look-alikes earlier in the corpus. The 8 steps over "- [ ] a "
        // and leaves the caret just before "task".
        made.inTask = TextRange{text.indexOf(u"- [ ] a task", half) + 8, 0};
        made.inTable = TextRange{text.indexOf(u"| apple", half) + 3, 0};
        made.inLink = TextRange{text.indexOf(u"[link]", half) + 2, 0};
        made.text = text;
        return made;
    }();
    return value;
}

void runEdit(benchmark::State& state, const MarkdownEditorCommand& command, TextRange selection)
{
    const QString& text = note().text;
    for (auto _ : state) {
        std::optional<Edit> result = edit(command, text, selection, u"text"_qs);
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(KelvoBench::noteLabel(1 << 20));
}

// The lambda copies the command and the selection: callers pass temporaries, which are gone by the
// time the benchmark runs.
void registerCommand(const char* name, const MarkdownEditorCommand& command, TextRange selection)
{
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
        runEdit(state, command, selection);
    })->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    const Note& n = note();
    const TextRange word = n.middle;
    const TextRange wholeNote{0, n.text.size()};
    registerCommand("heading", C::Heading{2}, word);
    registerCommand("textColor", C::TextColor{u"#E5484D"_qs}, word);
    registerCommand("table", C::Table{2, 2}, word);
    registerCommand("table/inTable", C::Table{2, 2}, n.inTable);
    int index = 0;
    for (const MarkdownTableCommand& command : MarkdownTableCommand::all()) {
        // Rows are numbered from 0 in the order of all(), so a reordering there gives a row's
        // number to another command. The string lives for one turn only; the benchmark library
        // keeps its own copy of the name.
        const std::string name = "tableCommand/" + std::to_string(index++);
        registerCommand(name.c_str(), C::TableCommand{command}, n.inTable);
    }
    registerCommand("frontMatter", C::FrontMatter{u"title"_qs}, word);
    registerCommand("callout", C::Callout{MarkdownCallout::tip}, word);
    registerCommand("insertText", C::InsertText{u"hello"_qs}, word);
    registerCommand("bold", C::Bold{}, word);
    registerCommand("italic", C::Italic{}, word);
    registerCommand("strikethrough", C::Strikethrough{}, word);
    registerCommand("highlight", C::Highlight{}, word);
    registerCommand("inlineCode", C::InlineCode{}, word);
    registerCommand("inlineLatex", C::InlineLatex{}, word);
    registerCommand("blockLatex", C::BlockLatex{}, word);
    registerCommand("blockquote", C::Blockquote{}, word);
    registerCommand("bulletList", C::BulletList{}, word);
    registerCommand("orderedList", C::OrderedList{}, word);
    registerCommand("taskList", C::TaskList{}, word);
    registerCommand("indent", C::Indent{}, word);
    registerCommand("outdent", C::Outdent{}, word);
    registerCommand("link", C::Link{}, word);
    registerCommand("link/inLink", C::Link{}, n.inLink);
    registerCommand("wikiLink", C::WikiLink{}, word);
    registerCommand("image", C::Image{}, word);
    registerCommand("codeBlock", C::CodeBlock{}, word);
    registerCommand("thematicBreak", C::ThematicBreak{}, word);
    // A bare caret here, with no length; the whole-note row further down gives the same command a
    // range.
    registerCommand("clearFormatting", C::ClearFormatting{}, TextRange{word.location, 0});
    registerCommand("toggleTaskCheckbox", C::ToggleTaskCheckbox{}, n.inTask);
    registerCommand("tableEdit", C::TableEdit{}, n.inTable);
    registerCommand("copyTable", C::CopyTable{}, n.inTable);
    registerCommand("footnote", C::Footnote{}, word);
    registerCommand("renumberFootnotes", C::RenumberFootnotes{}, word);
    registerCommand("moveLinesUp", C::MoveLinesUp{}, word);
    registerCommand("moveLinesDown", C::MoveLinesDown{}, word);
    // Whole-note selections: the line commands touch all 28,000 lines.
    registerCommand("bulletList/wholeNote", C::BulletList{}, wholeNote);
    registerCommand("indent/wholeNote", C::Indent{}, wholeNote);
    registerCommand("clearFormatting/wholeNote", C::ClearFormatting{}, wholeNote);

    benchmark::RegisterBenchmark("newline", [](benchmark::State& state) {
        const QString& text = note().text;
        // The task caret stands before "task", so 4 more puts it at the end of that line, where
        // Return would be pressed to go on with the list.
        const TextRange caret{note().inTask.location + 4, 0};
        for (auto _ : state)
            benchmark::DoNotOptimize(newline(text, caret));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("formatState", [](benchmark::State& state) {
        const QString& text = note().text;
        for (auto _ : state)
            benchmark::DoNotOptimize(MarkdownFormatReader::state(text, note().middle.location));
    })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, registerAll);
}
