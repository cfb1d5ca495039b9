/*
 * Moves text and pictures between the note and the clipboard. Paste tries an image first, then
 * HTML converted to Markdown, then plain text; both kinds of text are reindented to suit the
 * caret's line. Insertions replace the selection through insertText(), after breakUndoCoalescing()
 * has parted them from the typing before. Copy writes the Markdown source, with a styled rendition
 * when the delegate supplies one, and cut is a copy followed by deleting the selection.
 */
#include "MarkdownEngine/TextView/MarkdownTextView.h"

#include "MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h"
#include "MarkdownEngine/Pasteboard/MarkdownPasteboardWriter.h"
#include "MarkdownEngine/Pasteboard/PasteboardImageReader.h"

#include <Platform/Core/Strings.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace MarkdownEngine {

using Platform::TextRange;

void MarkdownTextView::paste()
{
    paste(QGuiApplication::clipboard()->mimeData());
}

// True means an image or HTML was dealt with. False is no failure: it means the plain text path
// ran, and its text has been inserted.
bool MarkdownTextView::paste(const QMimeData* data)
{
    if (pasteImageIfPossible(data))
        return true;
    breakUndoCoalescing();
    // Read before the insertion, while the caret's line is still as the user left it.
    const auto [continuation, first] = pasteIndentation();
    if (const auto markdown = HTMLToMarkdownConverter::markdown(data)) {
        insertText(MarkdownEditingCommands::reindent(*markdown, continuation, first), selectedRange());
        return true;
    }
    insertText(MarkdownEditingCommands::reindent(plainText(data), continuation, first), selectedRange());
    return false;
}

bool MarkdownTextView::pasteImageIfPossible(const QMimeData* data)
{
    if (!PasteboardImageReader::canPasteImage(data))
        return false;
    // Data that looks like an image but yields none returns false, so paste() can still try its
    // text.
    const auto image = PasteboardImageReader::image(data);
    if (!image)
        return false;
    const auto receiver = delegate();
    // Without a delegate there is no Markdown for the image either, so it ends in the silent case
    // below.
    const auto markdown = receiver ? receiver->markdownForPastedImage(*this, *image) : std::nullopt;
    // An image the host cannot store is consumed silently: it never falls through to text.
    if (!markdown || markdown->isEmpty())
        return true;
    breakUndoCoalescing();
    insertText(insertionText(*markdown, selectedRange().location), selectedRange());
    return true;
}

QString MarkdownTextView::insertionText(const QString& imageMarkdown, qsizetype location) const
{
    const QString& string = text();
    if (string.isEmpty())
        return imageMarkdown;
    location = std::clamp<qsizetype>(location, 0, string.size());
    // Only "\n" counts as a line end here.
    const QString before = location == 0 || string[location - 1] == u'\n' ? QString() : QStringLiteral("\n\n");
    // Blank lines set the picture apart from its neighbours: between the letters of "ab" it gets
    // two line breaks on both sides, at the start of "ab" only after it. An existing line break on
    // a side adds nothing there.
    const QString after = location == string.size() || string[location] == u'\n' ? QString() : QStringLiteral("\n\n");
    return before + imageMarkdown + after;
}

std::pair<QString, QString> MarkdownTextView::pasteIndentation() const
{
    const QString& string = text();
    const qsizetype caret = selectedRange().location;
    const TextRange line = Platform::lineRange(string, std::min(caret, string.size()));
    const qsizetype column = caret - line.location;
    const QStringView lineText = QStringView(string).mid(line.location, line.length);
    QString indentation = MarkdownEditingCommands::contentIndentation(lineText);
    const bool blank = std::all_of(lineText.begin(), lineText.end(), [](QChar c) { return c.isSpace(); });
    // On a blank line with the caret no further in than its indentation, the line above decides,
    // so pasting below a list item can continue its content. Only that one line is looked at, and
    // the first line of the note has none.
    if (blank && line.location >= 1 && indentation.size() >= column) {
        const TextRange previous = Platform::lineRange(string, line.location - 1);
        indentation
            = MarkdownEditingCommands::contentIndentation(QStringView(string).mid(previous.location, previous.length));
    }
    // The first pasted line needs only what the caret has not yet passed: with four spaces of
    // indentation and the caret at column 1 it gets three, from column 4 on none. Later lines get
    // all four.
    if (column < indentation.size())
        return {indentation, indentation.mid(column)};
    return {indentation, QString()};
}

QString MarkdownTextView::plainText(const QMimeData* data)
{
    if (!data || !data->hasText())
        return {};
    // Its line breaks become the note's: a CR of another program's text
    // would be written into the file, unseen in the editor; the writer
    // gives line feeds a CR where the note's own lines end in CR LF.
    return Platform::withLineFeeds(data->text());
}

void MarkdownTextView::copy()
{
    const TextRange selection = selectedRange();
    if (selection.isEmpty())
        return Platform::TextView::copy();
    const QString markdown = text().mid(selection.location, selection.length);
    const auto receiver = delegate();
    const auto rich = receiver ? receiver->renditionFor(*this, selection) : std::nullopt;
    MarkdownPasteboardWriter::write(markdown, rich, QGuiApplication::clipboard());
}

void MarkdownTextView::cut()
{
    if (selectedRange().isEmpty())
        return;
    // The copy must come first, as it reads the selection that the insertion then removes.
    copy();
    breakUndoCoalescing();
    insertText(QString(), selectedRange());
}

} // namespace MarkdownEngine
