/*
 * Feeds random notes and selections to the editing commands and checks that whatever edit comes
 * back keeps its selection within its own text. One seeded generator drives the test: it draws a
 * note, then a start, then a length, and a fixed command list plus the helpers that take extra
 * arguments run over that same input. The functions in the unnamed namespace build the note, build
 * the list and judge a result. Because the draws share one sequence, an added or reordered draw
 * changes the cases that follow it.
 */
#include "EditingNotation.h"

#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;
namespace C = MarkdownEditorCommands;

namespace {

// Pieces that make notes with every kind of line end, surrogate pairs and
// the markup the commands look for.
const char16_t* const pieces[] = {
    u"word",
    u" ",
    u"\n",
    u"\r\n",
    u"\r",
    u"\u2028",
    u"\u2029",
    u"\u0085",
    u"😀",
    u"👍🏽",
    u"日本",
    u"**",
    u"*",
    u"_",
    u"~~",
    u"==",
    u"`",
    u"$",
    u"- ",
    u"1. ",
    u"9) ",
    u"- [ ] ",
    u"- [x] ",
    u"> ",
    u"# ",
    u"###",
    u"```",
    u"~~~",
    u"---",
    u"* * *",
    u"| a | b |",
    u"|---|:-:|",
    u"|",
    u"\\|",
    u"[^1]",
    u"[^x]: ",
    u"[a](b)",
    u"[[Note]]",
    u"![alt](p.png)",
    u"<span style=\"color:red\">x</span>",
    u"\t",
    u"    ",
};

QString randomText(QRandomGenerator& random)
{
    QString text;
    // The upper bound is exclusive, so a note has 0 to 39 pieces and an empty note is a possible
    // input.
    const int count = random.bounded(0, 40);
    for (int index = 0; index < count; ++index)
        text += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
    return text;
}

QList<MarkdownEditorCommand> everyCommand()
{
    QList<MarkdownEditorCommand> commands;
    // Levels 0 and 7 lie just outside Markdown's six heading levels, so both sides of the range
    // are tried too.
    for (int level = 0; level <= 7; ++level)
        commands.append(C::Heading{level});
    commands << C::TextColor{std::nullopt} << C::TextColor{u"#E5484D"_qs} << C::Table{0, 0} << C::Table{2, 3};
    for (const MarkdownTableCommand& which : MarkdownTableCommand::all())
        commands.append(C::TableCommand{which});
    commands << C::TableCommand{MarkdownTableCommands::AlignColumn{MarkdownTableAlignment::none}};
    commands << C::FrontMatter{u"title\ndate"_qs} << C::InsertText{u"\r\n😀"_qs};
    for (const MarkdownCallout kind : MarkdownCallouts::allCases)
        commands.append(C::Callout{kind});
    commands << C::Bold{} << C::Italic{} << C::Strikethrough{} << C::Highlight{} << C::InlineCode{} << C::InlineLatex{}
             << C::BlockLatex{} << C::Blockquote{} << C::BulletList{} << C::OrderedList{} << C::TaskList{}
             << C::Indent{} << C::Outdent{} << C::Link{} << C::WikiLink{} << C::Image{} << C::CodeBlock{}
             << C::ThematicBreak{} << C::ClearFormatting{} << C::ToggleTaskCheckbox{} << C::TableEdit{}
             << C::CopyTable{} << C::Footnote{} << C::RenumberFootnotes{} << C::MoveLinesUp{} << C::MoveLinesDown{};
    return commands;
}

void expectInside(const std::optional<Edit>& result, const QString& text, TextRange selection, const char* what)
{
    // No result means the command declined, which leaves no new selection to judge.
    if (!result)
        return;
    // The sign checks matter beside the end check: location 12 with length -5 ends at 7, which
    // would pass for a text of 10 units.
    const bool inside = result->selection.location >= 0 && result->selection.length >= 0
                        && result->selection.end() <= result->text.size();
    EXPECT_TRUE(inside) << what << "\n  before: " << show(text, selection).toStdString()
                        << "\n  after:  " << result->text.toStdString() << " [" << result->selection.location << ", "
                        << result->selection.length << "]";
}

} // namespace

TEST(SelectionProperty, EveryCommandLeavesTheSelectionInsideTheNewText)
{
    QRandomGenerator random(20261212);
    const QList<MarkdownEditorCommand> commands = everyCommand();
    for (int round = 0; round < 1500; ++round) {
        const QString text = randomText(random);
        // bounded leaves out its upper limit, so the added 1 lets the caret stand at the very end
        // and keeps the limit above zero for an empty note. Offsets count UTF-16 units, so one may
        // fall inside a surrogate pair or between \r and \n.
        const qsizetype location = random.bounded(int(text.size()) + 1);
        // About a third of the rounds force a bare caret. Otherwise, with 10 units and location 7,
        // the draw is bounded(4), giving 0 to 3, so the end is at most 10.
        const qsizetype length = random.bounded(3) == 0 ? 0 : random.bounded(int(text.size() - location) + 1);
        const TextRange selection{location, length};

        for (const MarkdownEditorCommand& command : commands) {
            // The index tells which kind of command ran, not its values: the eight headings share
            // one name.
            const std::string name = "command " + std::to_string(command.index());
            expectInside(edit(command, text, selection, u"text"_qs), text, selection, name.c_str());
        }
        expectInside(newline(text, TextRange{location, 0}), text, TextRange{location, 0}, "newline");
        for (const char16_t* typed : {u"*", u"~", u"(", u"\"", u"="})
            expectInside(pair(QString::fromUtf16(typed), text, selection, true), text, selection, "pair");
        expectInside(link(text, selection, u"https://a.org"_qs), text, selection, "link with destination");
        expectInside(wikiLink(text, selection, u"Target"_qs), text, selection, "wiki link with target");
        expectInside(codeBlock(text, selection, u"swift"_qs), text, selection, "code block with language");
        expectInside(textColor(text, selection, u"blue"_qs, QString()), text, selection, "text colour");
        // Readers never fail either.
        MarkdownFormatReader::state(text, location);
        contentIndentation(text, location);
        reindent(text, u"  "_qs, u"> "_qs);
    }
}
