#pragma once

#include "MarkdownInline.h"
#include "MarkdownParseOptions.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace MarkdownEngine {

// Turns the text of one block into its inline spans. The block tokenizer
// calls parse() once per block that carries inlines (BlockTokenizer::
// attachInlines), with one Context made per document; this is the seam
// where the inline parser plugs into the block pass.
class InlineParser
{
public:
    // Made once per parse of a document and passed unchanged to every call.
    struct Context {
        // The whole note; every position indexes into it.
        QString text;
        // Lower-cased label to destination.
        QHash<QString, QString> linkDefinitions;
        // Lower-cased footnote labels.
        QSet<QString> footnoteLabels;
        MarkdownParseOptions options;
    };

    // The spans of `range`, clipped to the text; none for an empty range.
    static QList<MarkdownInline> parse(Platform::TextRange range, const Context &context);
};

} // namespace MarkdownEngine
