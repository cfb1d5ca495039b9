#include "Editor/Model/TestSupport.h"

#include <Editor/Model/NoteTitle.h>

#include <gtest/gtest.h>

using Editor::NoteTitle;

namespace {

// "|" marks the caret in the texts of the caret table.
struct Caret {
    QString text;
    qsizetype position;
};

Caret withCaret(const QString& marked)
{
    return {QString(marked).remove(u'|'), marked.indexOf(u'|')};
}

} // namespace

TEST(NoteTitle, ReadsTheFirstLine)
{
    struct Case {
        QString text;
        std::optional<QString> name;
        bool isHeading;
        QString suffix;
    };
    const Case cases[] = {
        {"# Plan\nbody", "Plan", true, ""},
        {"# Title ##", "Title", true, " ##"},
        {"## C#", "C#", true, ""},
        {"   ### Deep  ", "Deep", true, "  "},
        {"    # Four spaces", "# Four spaces", false, ""},
        {"####### Seven", "####### Seven", false, ""},
        {"#Tag", "#Tag", false, ""},
        {"#", std::nullopt, true, ""},
        {"# ###", std::nullopt, true, "###"},
        {"#\tTabbed", "Tabbed", true, ""},
        {"  plain line  \nnext", "plain line", false, ""},
        {"", std::nullopt, false, ""},
        {"\n\nlater", std::nullopt, false, ""},
        {QString(QChar(0xFEFF)) + "# Marked", "Marked", true, ""},
        {"# Emoji 😀", "Emoji 😀", true, ""},
        {"# Line\r\nCRLF", "Line", true, ""},
        // Block markers alone are the body's start, never a name.
        {"> [!NOTE]\nbody", std::nullopt, false, ""},
        {"> [!tip]- ", std::nullopt, false, ""},
        {"> > ", std::nullopt, false, ""},
        {"- [ ] ", std::nullopt, false, ""},
        {"* [x]", std::nullopt, false, ""},
        {"12. ", std::nullopt, false, ""},
        {"3)", std::nullopt, false, ""},
        {"## -", std::nullopt, true, ""},
        {"> Quoted words", "> Quoted words", false, ""},
        {"- milk", "- milk", false, ""},
        {"[x] marks", "[x] marks", false, ""},
        {"[x]", "[x]", false, ""},
        {"[!NOTE]", "[!NOTE]", false, ""},
        {"[!NOTE]x", "[!NOTE]x", false, ""},
        {"1.5 litres", "1.5 litres", false, ""},
    };
    for (const Case& row : cases) {
        const auto line = NoteTitle::firstLine(row.text);
        EXPECT_EQ(line.name, row.name) << row.text.toStdString();
        EXPECT_EQ(line.isHeading, row.isHeading) << row.text.toStdString();
        EXPECT_EQ(line.suffix, row.suffix) << row.text.toStdString();
    }
}

TEST(NoteTitle, ReplacesTheNameKeepingMarkers)
{
    const QString bom(QChar(0xFEFF));
    struct Case {
        QString text;
        QString newName;
        QString expected;
        qsizetype newNameStart;
    };
    const Case cases[] = {
        {"# Title ##\nbody", "New", "# New ##\nbody", 2},
        {"## C#", "D", "## D", 3},
        {"#", "Name", "# Name", 2},
        {"# ###", "Name", "# Name ###", 2},
        {"", "Name", "# Name\n\n", 2},
        {"\nsecond", "Name", "# Name\nsecond", 2},
        {"    # Four spaces\nrest", "Bare", "Bare\nrest", 0},
        {"plain", "Other", "Other", 0},
        {bom + "# Marked\n", "X", bom + "# X\n", 3},
        {bom, "X", bom + "# X\n\n", 3},
        // Markers on the first line stay: the name goes on a heading above.
        {"> [!NOTE]\n> body", "Name", "# Name\n> [!NOTE]\n> body", 2},
        {"- [ ]\r\nrest", "Name", "# Name\r\n- [ ]\r\nrest", 2},
        {bom + "> ", "X", bom + "# X\n> ", 3},
    };
    for (const Case& row : cases) {
        const auto change = NoteTitle::replacement(row.text, row.newName);
        EXPECT_EQ(change.text, row.expected) << row.text.toStdString();
        EXPECT_EQ(change.newNameRange.location, row.newNameStart) << row.text.toStdString();
        EXPECT_EQ(change.newNameRange.length, row.newName.size());
        EXPECT_EQ(change.text.mid(change.newNameRange.location, change.newNameRange.length), row.newName);
    }
}

// A note that opens with front matter has no name in its first line; naming
// it (a rename, a duplicate, a number added on save) must leave the front
// matter whole rather than turn "---" into a title.
TEST(NoteTitle, LeavesFrontMatterAlone)
{
    const QString bom(QChar(0xFEFF));
    const QString notes[] = {
        "---\ntitle: Plan\n---\nbody",
        "--- \ntags: [a]\n...\n",
        bom + "---\nx: 1\n---\n",
        "---",
    };
    for (const QString& text : notes) {
        EXPECT_EQ(NoteTitle::name(text), std::nullopt) << text.toStdString();
        EXPECT_EQ(NoteTitle::replacingName(text, "Plan 2"), text) << text.toStdString();
        EXPECT_EQ(NoteTitle::caretAfterReplacingName(text, "Plan 2", 5), std::min<qsizetype>(5, text.size()));
    }
    // Indented, it is a rule inside text and still names the note.
    EXPECT_EQ(NoteTitle::name(" ---\nbody"), QString("---"));
}

TEST(NoteTitle, KeepsTheCaretInPlace)
{
    struct Case {
        QString before; // old text with its caret
        QString newName;
        QString after; // new text with the expected caret
    };
    const Case cases[] = {
        {"# Pl|an\nbody", "Roadmap", "# Ro|admap\nbody"},
        {"# Plan|\nbody", "Go", "# Go|\nbody"},
        {"# Planning|\nbody", "Go", "# Go|\nbody"},
        {"# Plan\nbo|dy", "Roadmap", "# Roadmap\nbo|dy"},
        {"#| Plan\nbody", "Roadmap", "#| Roadmap\nbody"},
        {"|# Plan", "X", "|# X"},
        {"# Plan ##|", "Longer", "# Longer ##|"},
        {"> [!NOTE]|\nbody", "Go", "# Go\n> [!NOTE]|\nbody"},
        {"> [!NOTE]\nbo|dy", "Go", "# Go\n> [!NOTE]\nbo|dy"},
        // A caret mapped into a surrogate pair moves past the whole character.
        {"# ab|c", "😀x", "# 😀|x"},
    };
    for (const Case& row : cases) {
        const Caret before = withCaret(row.before);
        const Caret after = withCaret(row.after);
        EXPECT_EQ(NoteTitle::replacingName(before.text, row.newName), after.text) << row.before.toStdString();
        EXPECT_EQ(NoteTitle::caretAfterReplacingName(before.text, row.newName, before.position), after.position)
            << row.before.toStdString();
    }
    // Out-of-range carets are clamped.
    EXPECT_EQ(NoteTitle::caretAfterReplacingName("# A\nb", "Long", 99), 8);
    EXPECT_EQ(NoteTitle::caretAfterReplacingName("# A\nb", "Long", -5), 0);
}

TEST(NoteTitle, ValidatesFileNames)
{
    struct Case {
        QString name;
        QString extension;
        bool valid;
    };
    const Case cases[] = {
        {"Plan", "md", true},
        {"Plan", "", true},
        {"日本語のノート", "md", true},
        {"", "md", false},
        {"   ", "md", false},
        {".hidden", "md", false},
        {"  .dot", "md", false},
        {"a/b", "md", false},
        {"a:b", "md", false},
        {"tab\there", "md", false},
        {"line\nbreak", "md", false},
        {"zero\u200Bwidth", "md", false},
        {"Plan", "m/d", false},
        {QString(252, u'a'), "md", true},
        {QString(253, u'a'), "md", false},
        {QString(85, QChar(0x3042)), "", true},
        {QString(86, QChar(0x3042)), "", false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(NoteTitle::isValidFilename(row.name, row.extension), row.valid) << row.name.toStdString();
}

// The file name a first line gives: what a file name cannot hold is dropped
// or replaced, so a pasted page's first line still names its note.
TEST(NoteTitle, MakesFileNamesFromFirstLines)
{
    struct Case {
        QString name;
        QString extension;
        std::optional<QString> fileName;
    };
    const QString longLine
        = QStringLiteral("<img src=\"https://example.com/") + QString(400, u'x') + QStringLiteral(".png\">");
    const QString emoji = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {"Plan", "md", "Plan"},
        {"<img src=\"https://example.com/a.png\">", "md", "<img src=\"https---example.com-a.png\">"},
        {"Notes: 2024/05", "md", "Notes- 2024-05"},
        // What a wiki link reads as its own syntax never reaches a name.
        {"Goals C#", "md", "Goals C-"},
        {"A|B", "md", "A-B"},
        {"[x]", "md", "-x-"},
        {"^y", "md", "-y"},
        {"see [[Garden Plan]] for more.", "md", "see --Garden Plan-- for more."},
        {"zero\u200Bwidth\u0007bell", "md", "zerowidthbell"},
        {"  ..hidden  ", "md", "hidden"},
        {". . .", "md", std::nullopt},
        {"...", "md", std::nullopt},
        {"\u200B", "md", std::nullopt},
        {"Plan", "m/d", std::nullopt},
        // Cut to 255 bytes with ".md", never inside a character.
        {longLine, "md", longLine.left(252).replace(u'/', u'-').replace(u':', u'-')},
        {QString(100, QChar(0x3042)), "", QString(85, QChar(0x3042))},
        {QString(2, u'a') + emoji.repeated(70), "md", QString(2, u'a') + emoji.repeated(62)},
    };
    for (const Case& row : cases) {
        const auto made = NoteTitle::fileName(row.name, row.extension);
        EXPECT_EQ(made, row.fileName) << row.name.left(60).toStdString();
        if (made) {
            EXPECT_TRUE(NoteTitle::isValidFilename(*made, row.extension)) << made->toStdString();
        }
    }
}
