/*
 * Offers one piece of Markdown to the clipboard in several formats at once, plain text and
 * Markdown first, then HTML and RTF when there is rich text.
 */
#include "MarkdownEngine/Pasteboard/MarkdownPasteboardWriter.h"

#include "MarkdownEngine/Pasteboard/RichTextWriter.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>

namespace MarkdownEngine::MarkdownPasteboardWriter {

QMimeData* mimeData(const QString& markdown, const std::optional<Platform::AttributedText>& rich)
{
    // Has no parent, so the caller owns it until a clipboard takes it.
    auto* data = new QMimeData();
    data->setText(markdown);
    data->setData(markdownType, markdown.toUtf8());
    if (rich && !rich->isEmpty()) {
        data->setData(htmlType, RichTextWriter::html(*rich).toUtf8());
        // RTF may come out empty; the format is then not offered at all.
        const QByteArray rtf = RichTextWriter::rtf(*rich);
        if (!rtf.isEmpty())
            data->setData(rtfType, rtf);
    }
    return data;
}

void write(const QString& markdown, const std::optional<Platform::AttributedText>& rich, QClipboard* clipboard)
{
    clipboard->clear();
    // The clipboard takes ownership of the data here.
    clipboard->setMimeData(mimeData(markdown, rich));
}

} // namespace MarkdownEngine::MarkdownPasteboardWriter
