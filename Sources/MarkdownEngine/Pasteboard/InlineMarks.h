#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

// Pasted HTML is first written with marks where the right Markdown depends
// on characters not yet written: emphasis delimiters (which character, and
// whether a run reads back at all next to its neighbours) and the text's
// own square brackets (bare or escaped, so that they open no link, wiki
// link, footnote or maths). The marks are Unicode noncharacters; the
// converter replaces any in the pasted text before it writes.
//
// The editor's emphasis rules differ from CommonMark's: a closing run pops
// the most recent opener whatever its character and uses up both runs
// whole, so "**a *b***" reads as an italic with literal stars. Delimiters
// are therefore written as separate runs (neighbours of one character take
// the other), each checked against the flanking rules where it stands.
namespace MarkdownEngine::InlineMarks {

// A list's indentation, turned into spaces only after tidying has folded
// runs of spaces.
inline constexpr char16_t indentation = 0xFDD0;
inline constexpr char16_t openBold = 0xFDD1;
inline constexpr char16_t closeBold = 0xFDD2;
inline constexpr char16_t openItalic = 0xFDD3;
inline constexpr char16_t closeItalic = 0xFDD4;
// A "[" or "]" of the text.
inline constexpr char16_t openBracket = 0xFDD5;
inline constexpr char16_t closeBracket = 0xFDD6;

constexpr bool isMark(char16_t c)
{
    return c >= indentation && c <= closeBracket;
}

constexpr bool isEmphasisMark(char16_t c)
{
    return c >= openBold && c <= closeItalic;
}

// Where the last character of `written` stands that is not an emphasis
// mark (which may yet be left out, joining what is around it); -1 for none.
inline qsizetype lastCharacter(QStringView written)
{
    qsizetype at = written.size() - 1;
    while (at >= 0 && isEmphasisMark(written[at].unicode()))
        --at;
    return at;
}

// The inline text of one block (a paragraph, heading or table cell) with
// its emphasis and bracket marks written out. `before` and `after` are the
// characters around the text. Emphasis that cannot read back where it
// stands (inside a word next to other emphasis) is left out; its text stays.
QString resolved(QStringView text, char16_t before = u'\n', char16_t after = u'\n');

// A link's label, written as `bracketsBefore` literal "[" in front of the
// link (a label that starts with a bracket pair would open a wiki link)
// and as the labels of one or more links to the same destination, one
// after another: an escaped "[" followed by an escaped "]" in one label
// reads as display maths, so the label is cut after the "[" when no other
// form keeps its brackets text.
struct Label {
    qsizetype bracketsBefore = 0;
    QStringList segments;
};
Label resolvedLabel(QStringView label);

// An image's description: one label, its brackets balanced so the image
// closes where it should.
QString resolvedDescription(QStringView description);

} // namespace MarkdownEngine::InlineMarks
