/*
 * Tests the editing commands that insert, renumber or move blocks of text. Inputs mark the caret
 * with ‸ and a selection with « »; after() applies a Transform and gives the result in the same
 * notation, so text and selection are compared together. "(none)" is the result of a move that
 * cannot be made. The helpers bind a command's extra argument so that it fits the two-argument
 * Transform.
 */
#include "EditingNotation.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;
using MarkdownEngine::MarkdownCallout;

namespace {

QString today()
{
    // The date is taken in UTC. Local time could name a different day near midnight, and the
    // expected blocks would no longer match.
    return QDateTime::currentDateTimeUtc().date().toString(u"yyyy-MM-dd");
}

Transform fields(const QString& value)
{
    return [=](const QString& t, TextRange s) { return frontMatter(t, s, value); };
}

Transform calloutOf(MarkdownCallout kind)
{
    return [=](const QString& t, TextRange s) { return callout(t, s, kind); };
}

const Transform up = [](const QString& t, TextRange s) { return moveLines(t, s, -1); };
const Transform down = [](const QString& t, TextRange s) { return moveLines(t, s, 1); };

} // namespace

TEST(FrontMatter, BuildsTheBlockOnce)
{
    // "DATE" stands for today's date line.
    auto withDate = [](const char16_t* expected) {
        return QString::fromUtf16(expected).replace(u"DATE"_qs, u"date: "_qs + today());
    };
    EXPECT_EQ(after(fields(u"title"_qs), u"‸"), withDate(u"---\ntitle: \nDATE\n---\n‸"));
    EXPECT_EQ(after(fields(u"title"_qs), u"He‸llo"), withDate(u"---\ntitle: \nDATE\n---\n‸Hello"));
    EXPECT_EQ(after(fields(u"date: 2024-01-02"_qs), u"‸"), u"---\ndate: 2024-01-02\n---\n‸");
    EXPECT_EQ(after(fields(u"date"_qs), u"‸"), withDate(u"---\nDATE\n---\n‸"));
    // Each line is split at its first colon and trimmed, so " a : b: c " becomes "a: b: c". Blank
    // lines are dropped, and a line that starts with a colon is kept as it is.
    EXPECT_EQ(after(fields(u" a : b: c \n\n  \n:key: v"_qs), u"‸"), withDate(u"---\na: b: c\n:key: v\nDATE\n---\n‸"));
    EXPECT_EQ(after(fields(u"title"_qs), u"---\nx: 1\n---\nbo‸dy"), u"---\nx: 1\n---\nbo‸dy");
    // An opening "---" line is enough to leave the text alone, even when no closing line follows.
    EXPECT_EQ(after(fields(u"title"_qs), u"---\r\nte‸xt"), u"---\r\nte‸xt");
}

TEST(Footnote, NextNumberAndDefinitionAtTheEnd)
{
    const Transform note = [](const QString& t, TextRange s) { return footnote(t, s); };
    EXPECT_EQ(after(note, u"text‸"), u"text[^1]\n\n[^1]: ‸");
    // Word labels do not count, so the highest number is 2 and the new note gets 3. The text
    // already ends in a line end, so one more is enough for the blank line before the definition.
    EXPECT_EQ(after(note, u"a[^2] b[^word]‸\n\n[^2]: x\n"), u"a[^2] b[^word][^3]\n\n[^2]: x\n\n[^3]: ‸");
    EXPECT_EQ(after(note, u"«sel»\r\n"), u"[^1]\r\n\n[^1]: ‸");
    // The largest label has no successor: the smallest free number is used.
    EXPECT_EQ(after(note, u"[^9223372036854775807] [^1] a‸"), u"[^9223372036854775807] [^1] a[^2]\n\n[^2]: ‸");
}

TEST(RenumberFootnotes, ReferencesFirstThenOrphanDefinitions)
{
    const Transform renumber = [](const QString& t, TextRange s) { return renumberFootnotes(t, s); };
    // Numbers follow the first use in the text: 7 becomes 1 and 3 becomes 2. The unused "x" comes
    // last as 3, and the definitions keep their places.
    EXPECT_EQ(after(renumber, u"a[^7] b[^3] c[^7]‸\n\n[^3]: three\n[^7]: seven\n[^x]: orphan"),
              u"a[^1] b[^2] c[^1]‸\n\n[^2]: three\n[^1]: seven\n[^3]: orphan");
    EXPECT_EQ(after(renumber, u"no notes‸"), u"no notes‸");
    // The caret stays on its character when labels get shorter.
    EXPECT_EQ(after(renumber, u"a[^10] «b»\n\n[^10]: x"), u"a[^1] «b»\n\n[^1]: x");
    EXPECT_EQ(after(renumber, u"a[^1]‸"), u"a[^1]‸");
    // A "[^" that is never closed is no footnote.
    EXPECT_EQ(after(renumber, u"[^5] [^ unclosed‸"), u"[^1] [^ unclosed‸");
    EXPECT_EQ(after(renumber, u"[^5] [^]‸"), u"[^1] [^]‸");
}

TEST(Callout, QuotesTheLinesUnderAHeader)
{
    // Existing quote marks are stripped before new ones are added, so ">> old" ends as "> old",
    // while an old header stays as an ordinary line. A blank line inside the selection gets ">"
    // with no trailing space. A caret on an empty line in the middle yields just the header, but
    // on the empty last line nothing changes.
    const std::tuple<MarkdownCallout, const char16_t*, const char16_t*> cases[] = {
        {MarkdownCallout::note, u"> quo‸ted", u"> [!NOTE]\n> quoted‸"},
        {MarkdownCallout::tip, u"«one\ntwo»\nrest", u"> [!TIP]\n> one\n> two‸\nrest"},
        {MarkdownCallout::warning, u"«a\n\n  b»", u"> [!WARNING]\n> a\n>\n>   b‸"},
        {MarkdownCallout::note, u"x\n‸", u"x\n‸"},
        {MarkdownCallout::important, u"a\n‸\nb", u"a\n> [!IMPORTANT]‸\nb"},
        {MarkdownCallout::caution, u"«> [!NOTE]\n>> old»", u"> [!CAUTION]\n> [!NOTE]\n> old‸"},
        {MarkdownCallout::note, u"one\r\ntw‸o", u"one\r\n> [!NOTE]\n> two‸"},
    };
    for (const auto& [kind, before, expected] : cases)
        EXPECT_EQ(after(calloutOf(kind), before), QString::fromUtf16(expected))
            << QString::fromUtf16(before).toStdString();
}

TEST(MoveLines, SwapsWithTheNeighbourAndKeepsTheColumn)
{
    const std::tuple<Transform, const char16_t*, const char16_t*> cases[] = {
        {up, u"abc\nd‸ef\nghi", u"d‸ef\nabc\nghi"},
        {down, u"abc\nd‸ef\nghi\n", u"abc\nghi\nd‸ef\n"},
        {up, u"‸a\nb", u"(none)"},
        {down, u"a\nb‸", u"(none)"},
        {down, u"a\nb\n‸", u"(none)"},
        {up, u"«a\nb»\nc\n", u"(none)"},
        {down, u"«a\nb»\nc\n", u"c\n«a\nb»\n"},
        {up, u"a\r\nb‸\u2028c", u"b‸\u2028a\r\nc"},
        // The last line has no line end: the lines keep their own lines.
        {up, u"a\nb‸", u"b‸\na"},
        {down, u"a‸\nb", u"b\na‸"},
        {down, u"x\n«a\nb\n»c", u"x\nc\n«a\nb»"},
        {up, u"a\r\nb‸", u"b‸\r\na"},
        {up, u"a\n‸", u"‸\na"},
        {up, u"‸", u"(none)"},
    };
    for (const auto& [transform, before, expected] : cases)
        EXPECT_EQ(after(transform, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(Insert, ReplacesTheClampedSelection)
{
    EXPECT_EQ(show(insert(u"abcd"_qs, TextRange{2, 2}, u"X"_qs)), u"abX‸");
    // A length of 100 is cut to the 3 characters left after position 1. Below, a start of 9 in a
    // text of 2 becomes 2, so the insertion goes at the end.
    EXPECT_EQ(show(insert(u"abcd"_qs, TextRange{1, 100}, u"X"_qs)), u"aX‸");
    EXPECT_EQ(show(insert(u"ab"_qs, TextRange{9, 0}, u"X"_qs)), u"abX‸");
}
