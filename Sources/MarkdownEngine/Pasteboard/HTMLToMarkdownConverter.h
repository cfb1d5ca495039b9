#pragma once

#include <QtCore/QString>

#include <optional>

class QMimeData;

namespace MarkdownEngine::HTMLToMarkdownConverter {

// Markdown in the editor's own dialect made from pasted HTML: "**" bold, "*"
// italic, "~~" strikethrough, backtick code, fenced code with its language,
// pipe tables, task items, "> " quotes. Never fails; may give empty text.
QString markdown(const QString& html);

// The same for the "text/html" data of pasted contents (UTF-8, else Latin-1);
// nothing without HTML or when the result is empty.
std::optional<QString> markdown(const QMimeData* data);
// The same on the system clipboard.
std::optional<QString> markdownFromClipboard();

} // namespace MarkdownEngine::HTMLToMarkdownConverter
