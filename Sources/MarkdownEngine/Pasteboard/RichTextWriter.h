#pragma once

#include <Platform/Text/AttributedText.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace MarkdownEngine::RichTextWriter {

// Small writers for the styled rendition of a copy. They write what other
// programs read back (font family, size, weight, slant, colours, underline,
// strikethrough) and nothing else: the engine's own keys, kerning and
// paragraph geometry stay behind.
QString html(const Platform::AttributedText& text);
// RTF 1 with a font and a colour table; non-ASCII as \uN escapes. Empty for
// an empty text.
QByteArray rtf(const Platform::AttributedText& text);

} // namespace MarkdownEngine::RichTextWriter
