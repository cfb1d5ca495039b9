#pragma once

#include <MarkdownEngine/Parser/MarkdownBlock.h>
#include <MarkdownEngine/Parser/MarkdownInline.h>

#include <QtCore/QList>
#include <QtCore/QString>

// What a full parse of the note says around a selection, for the commands
// that must know the spans they stand in; not part of the module's
// interface.
namespace MarkdownEngine::EditingText {

struct ParsedSelection {
    // The top-level blocks holding the selection's start or any of it.
    QList<MarkdownBlockPointer> blocks;
    // Their spans, nested ones included, by where they start.
    QList<MarkdownInline> spans;
};

// The whole note goes through the block pass, as a full parse would (fences,
// quotes and link definitions decide what is a link or code), but only the
// blocks holding the selection are parsed for spans: a span never leaves its
// block.
ParsedSelection parsedAround(const QString& text, TextRange selection);

} // namespace MarkdownEngine::EditingText
