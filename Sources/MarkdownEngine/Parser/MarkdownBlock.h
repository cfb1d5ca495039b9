#pragma once

#include "DirectiveArguments.h"
#include "MarkdownInline.h"
#include "MarkdownTable.h"
#include "TextRangeList.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace MarkdownEngine {

using Platform::TextRange;

namespace MarkdownListKinds {
struct Bullet { QChar bullet; friend bool operator==(const Bullet &, const Bullet &) = default; };
struct Ordered {
    qint64 number = 1;
    QChar delimiter;
    friend bool operator==(const Ordered &, const Ordered &) = default;
};
} // namespace MarkdownListKinds

struct MarkdownListKind : std::variant<MarkdownListKinds::Bullet, MarkdownListKinds::Ordered> {
    using variant::variant;

    bool isBullet() const { return std::holds_alternative<MarkdownListKinds::Bullet>(*this); }
    bool isOrdered() const { return std::holds_alternative<MarkdownListKinds::Ordered>(*this); }
};

struct MarkdownListMarker {
    MarkdownListKind kind;
    // A bullet's range covers its following space or tab; an ordered
    // marker's covers the digits and the delimiter only.
    TextRange markerRange;
    // Where the item's text begins (UTF-16 location).
    qsizetype contentStart = 0;
    // Width of the whitespace before the marker: a tab counts 4, a space 1.
    qsizetype indent = 0;

    friend bool operator==(const MarkdownListMarker &, const MarkdownListMarker &) = default;
};

// Payloads of MarkdownBlockKind, one struct per case.
namespace MarkdownBlockKinds {
struct Heading {
    int level = 1;
    bool setext = false;
    friend bool operator==(const Heading &, const Heading &) = default;
};
struct ThematicBreak { QChar character; friend bool operator==(const ThematicBreak &, const ThematicBreak &) = default; };
struct Blockquote { int depth = 0; friend bool operator==(const Blockquote &, const Blockquote &) = default; };
struct ListItem { MarkdownListMarker marker; friend bool operator==(const ListItem &, const ListItem &) = default; };
struct Fence {
    std::optional<QString> language;
    QString info;
    bool closed = false;
    friend bool operator==(const Fence &, const Fence &) = default;
};
struct Table { MarkdownTable table; friend bool operator==(const Table &, const Table &) = default; };
struct Directive {
    QString name;
    DirectiveArguments arguments;
    bool hasBody = false;
    friend bool operator==(const Directive &, const Directive &) = default;
};
struct FootnoteDefinition {
    // As written; the document's map holds it lower-cased.
    QString label;
    friend bool operator==(const FootnoteDefinition &, const FootnoteDefinition &) = default;
};
struct FrontMatter { friend bool operator==(const FrontMatter &, const FrontMatter &) = default; };
struct Paragraph { friend bool operator==(const Paragraph &, const Paragraph &) = default; };
struct LatexBlock { friend bool operator==(const LatexBlock &, const LatexBlock &) = default; };
struct HtmlBlock { friend bool operator==(const HtmlBlock &, const HtmlBlock &) = default; };
} // namespace MarkdownBlockKinds

struct MarkdownBlockKind
    : std::variant<MarkdownBlockKinds::Heading, MarkdownBlockKinds::ThematicBreak, MarkdownBlockKinds::Blockquote,
                   MarkdownBlockKinds::ListItem, MarkdownBlockKinds::Fence, MarkdownBlockKinds::Table,
                   MarkdownBlockKinds::Directive, MarkdownBlockKinds::FootnoteDefinition,
                   MarkdownBlockKinds::FrontMatter, MarkdownBlockKinds::Paragraph, MarkdownBlockKinds::LatexBlock,
                   MarkdownBlockKinds::HtmlBlock> {
    using variant::variant;

    template<typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
    template<typename Case> const Case *as() const { return std::get_if<Case>(this); }

    bool isHeading() const { return is<MarkdownBlockKinds::Heading>(); }
    bool isFence() const { return is<MarkdownBlockKinds::Fence>(); }
    bool isTable() const { return is<MarkdownBlockKinds::Table>(); }
};

class MarkdownBlock;
using MarkdownBlockPointer = std::shared_ptr<MarkdownBlock>;

// One block of a parsed note. Shared, because styling, the live editor and
// indexers keep blocks beyond the parse; the parser fills the changeable
// fields (markers, inlines) during its own parse only.
class MarkdownBlock
{
public:
    // Without a content range the content is the whole range. Draws the next
    // id from the process-wide counter.
    MarkdownBlock(MarkdownBlockKind kind, TextRange range, std::optional<TextRange> contentRange = std::nullopt,
                  TextRangeList markerRanges = {}, QList<MarkdownBlockPointer> children = {},
                  qsizetype quoteDepth = 0, qsizetype listDepth = 0);

    // Serial number: ids grow in the order blocks are made (within one
    // parse, text order), are never reused and differ between parses.
    qint64 id() const { return m_id; }
    const MarkdownBlockKind &kind() const { return m_kind; }
    TextRange range() const { return m_range; }

    TextRange contentRange() const { return m_contentRange; }
    void setContentRange(TextRange range) { m_contentRange = range; }
    // Sorted by location once the parser has merged the ">" markers in.
    const TextRangeList &markerRanges() const { return m_markerRanges; }
    void setMarkerRanges(TextRangeList ranges) { m_markerRanges = std::move(ranges); }
    // The parser leaves children empty: its block structure is flat.
    const QList<MarkdownBlockPointer> &children() const { return m_children; }
    void setChildren(QList<MarkdownBlockPointer> children) { m_children = std::move(children); }
    // Top-level spans; for a table, the spans of every cell, row by row.
    const QList<MarkdownInline> &inlines() const { return m_inlines; }
    void setInlines(QList<MarkdownInline> inlines) { m_inlines = std::move(inlines); }
    // ">" markers in front of the block's first line.
    qsizetype quoteDepth() const { return m_quoteDepth; }
    void setQuoteDepth(qsizetype depth) { m_quoteDepth = depth; }
    // A list item's marker indentation in columns divided by 2; 0 otherwise.
    qsizetype listDepth() const { return m_listDepth; }
    void setListDepth(qsizetype depth) { m_listDepth = depth; }

    // Always false for parsed blocks: the parser never makes a blockquote.
    bool isBlockquoteKind() const { return m_kind.is<MarkdownBlockKinds::Blockquote>(); }
    std::optional<int> headingLevel() const;
    // A fence's language; absent for other kinds and fences without one.
    std::optional<QString> language() const;
    qsizetype firstLineContentStart() const { return m_contentRange.location; }

    // The block itself, then each child's forEach (pre-order).
    void forEach(const std::function<void(const MarkdownBlock &)> &visit) const;

    // Moves every position the block holds (its spans, cells and markers
    // too) by delta: a re-parse keeps the blocks after an edit this way. The
    // id stays.
    void shift(qsizetype delta);

private:
    qint64 m_id;
    MarkdownBlockKind m_kind;
    TextRange m_range;
    TextRange m_contentRange;
    TextRangeList m_markerRanges;
    QList<MarkdownBlockPointer> m_children;
    QList<MarkdownInline> m_inlines;
    qsizetype m_quoteDepth;
    qsizetype m_listDepth;
};

} // namespace MarkdownEngine
