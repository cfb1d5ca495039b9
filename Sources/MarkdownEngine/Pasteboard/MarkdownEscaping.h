#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

// Writing plain text as Markdown that reads back as the same text, both in
// CommonMark and in the editor's own dialect, where "\[…\]" and "\(…\)" are
// maths, "$…$" maths, "==…==" highlight and "~~…~~" strikethrough.
namespace MarkdownEngine::MarkdownEscaping {

// Appends `text` with every character that could start syntax escaped,
// and its square brackets as marks (InlineMarks) whose form the writer
// settles once the block around them is written. `out` is what is written
// so far: "=" and "~" are escaped when they would make a pair with the
// character before them.
void appendText(QStringView text, QString& out);

// The block with a backslash put before what would make one of its lines
// start a list item, quote, rule, setext underline, directive or definition.
QString escapingLineStarts(QString block);

// Appends `code` as a code span whose backtick fence is longer than any run
// of backticks inside it; nothing for empty code.
void appendCodeSpan(QStringView code, QString& out);

// Whether a character reference ("&copy;", "&#169;", "&#xA9;") starts at
// `at`, an "&".
bool startsCharacterReference(QStringView text, qsizetype at);

} // namespace MarkdownEngine::MarkdownEscaping
