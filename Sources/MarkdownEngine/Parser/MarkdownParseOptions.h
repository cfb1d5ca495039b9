#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

namespace MarkdownEngine {

// What the parser recognises. The block tokenizer reads footnotes,
// frontMatter, tables, latex, directives and maxTableColumns;
// the inline parser reads wikiLinks, latex, highlight and strikethrough; the
// rest are carried for later stages.
struct MarkdownParseOptions {
    bool wikiLinks = true;
    bool footnotes = true;
    bool frontMatter = true;
    bool tables = true;
    bool latex = true;
    bool highlight = true;
    bool strikethrough = true;
    bool directives = true;
    bool callouts = true;
    bool taskCheckboxes = true;
    bool smartQuotes = false;
    // The most columns a table's delimiter row may have.
    int maxTableColumns = 32;
    // The registered directives, for later stages: the parser accepts any name.
    QSet<QString> directiveNames;

    static MarkdownParseOptions default_() { return MarkdownParseOptions(); }

    friend bool operator==(const MarkdownParseOptions&, const MarkdownParseOptions&) = default;
};

} // namespace MarkdownEngine
