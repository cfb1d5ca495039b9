#pragma once

#include <Platform/Text/AttributedText.h>

#include <QtCore/QString>

#include <optional>

class QClipboard;
class QMimeData;

namespace MarkdownEngine::MarkdownPasteboardWriter {

// The MIME types a copy writes besides plain text.
inline const QString markdownType = QStringLiteral("text/markdown");
inline const QString htmlType = QStringLiteral("text/html");
inline const QString rtfType = QStringLiteral("text/rtf");
// Stands for a thematic break in the rich rendition of a copy.
inline const QString rtfRuleStandIn = QStringLiteral("\u2014\u2014\u2014");

// Plain text and Markdown always; the rendition (when given and not empty)
// as HTML and as RTF.
QMimeData* mimeData(const QString& markdown, const std::optional<Platform::AttributedText>& rich);
// Replaces the clipboard's contents with mimeData(markdown, rich).
void write(const QString& markdown, const std::optional<Platform::AttributedText>& rich, QClipboard* clipboard);

} // namespace MarkdownEngine::MarkdownPasteboardWriter
