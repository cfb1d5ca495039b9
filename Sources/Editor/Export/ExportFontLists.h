#pragma once

#include <MarkdownEngine/MarkdownFont.h>

#include <QtCore/QString>

// The CSS font lists of exported pages: the design's names first, then the
// Debian families Kelvo depends on, then the generic family.
namespace Editor::ExportFontLists {

const QString& list(MarkdownEngine::MarkdownFont::Design design);
// Code blocks and inline code.
const QString& code();

} // namespace Editor::ExportFontLists
