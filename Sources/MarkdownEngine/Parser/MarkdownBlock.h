#pragma once

#include "BoxedPayload.h"
#include "DirectiveArguments.h"
#include "MarkdownInline.h"
#include "MarkdownTable.h"
#include "TextRangeList.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace MarkdownEngine {

using Platform::TextRange;

namespace MarkdownListKinds {
struct Bullet {
    QChar bullet;
    friend bool operator==(const Bullet&, const Bullet&) = default;
};
struct Ordered {
    qint64 number = 1;
    QChar delimiter;
    friend bool operator==(const Ordered&, const Ordered&) = default;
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

    friend bool operator==(const MarkdownListMarker&, const MarkdownListMarker&) = default;
};

// Payloads of MarkdownBlockKind, one struct per case.
namespace MarkdownBlockKinds {
struct Heading {
    int level = 1;
    bool setext = false;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct ThematicBreak {
    QChar character;
    friend bool operator==(const ThematicBreak&, const ThematicBreak&) = default;
};
struct Blockquote {
    int depth = 0;
    friend bool operator==(const Blockquote&, const Blockquote&) = default;
};
struct ListItem {
    MarkdownListMarker marker;
    friend bool operator==(const ListItem&, const ListItem&) = default;
};
struct Fence {
    std::optional<QString> language;
    QString info;
    bool closed = false;
    friend bool operator==(const Fence&, const Fence&) = default;
};
struct Table {
    MarkdownTable table;
    friend bool operator==(const Table&, const Table&) = default;
};
struct Directive {
    QString name;
    DirectiveArguments arguments;
    bool hasBody = false;
    friend bool operator==(const Directive&, const Directive&) = default;
};
struct FootnoteDefinition {
    // As written; the document's map holds it lower-cased.
    QString label;
    friend bool operator==(const FootnoteDefinition&, const FootnoteDefinition&) = default;
};
struct FrontMatter {
    friend bool operator==(const FrontMatter&, const FrontMatter&) = default;
};
struct Paragraph {
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct LatexBlock {
    friend bool operator==(const LatexBlock&, const LatexBlock&) = default;
};
} // namespace MarkdownBlockKinds

// Fences, tables and directives are few, and kept in place they would make
// every block as large as a table: they are boxed. So are list items and
// footnote definitions: a list marker in place made every block's kind four
// times a pointer, and most blocks are paragraphs and headings.
struct MarkdownBlockKind
    : BoxingVariant<MarkdownBlockKinds::Heading, MarkdownBlockKinds::ThematicBreak, MarkdownBlockKinds::Blockquote,
                    BoxedPayload<MarkdownBlockKinds::ListItem>, BoxedPayload<MarkdownBlockKinds::Fence>,
                    BoxedPayload<MarkdownBlockKinds::Table>, BoxedPayload<MarkdownBlockKinds::Directive>,
                    BoxedPayload<MarkdownBlockKinds::FootnoteDefinition>, MarkdownBlockKinds::FrontMatter,
                    MarkdownBlockKinds::Paragraph, MarkdownBlockKinds::LatexBlock> {
    using BoxingVariant::BoxingVariant;

    bool isHeading() const { return is<MarkdownBlockKinds::Heading>(); }
    bool isFence() const { return is<MarkdownBlockKinds::Fence>(); }
    bool isTable() const { return is<MarkdownBlockKinds::Table>(); }
};

// std::visit over a block's kind, with the boxed cases handed to the
// visitor as their payloads.
template <typename Visitor> decltype(auto) visitBlockKind(Visitor&& visitor, const MarkdownBlockKind::variant& kind)
{
    return std::visit(
        [&](const auto& held) -> decltype(auto) {
            if constexpr (requires { held.get(); })
                return visitor(held.get());
            else
                return visitor(held);
        },
        kind);
}

class MarkdownBlock;
using MarkdownBlockPointer = std::shared_ptr<MarkdownBlock>;

// How far a run of blocks has moved since it was parsed: the blocks after an
// edit share one, so a re-parse moves them all with one addition instead of
// visiting each block's spans.
struct MarkdownBlockOrigin {
    std::atomic<qsizetype> offset{0};
};

// One block of a parsed note. Shared, because styling, the live editor and
// indexers keep blocks beyond the parse; the parser fills the changeable
// fields (markers, inlines) during its own parse only.
class MarkdownBlock {
public:
    // Without a content range the content is the whole range. Draws the next
    // id from the process-wide counter.
    MarkdownBlock(MarkdownBlockKind kind, TextRange range, std::optional<TextRange> contentRange = std::nullopt,
                  TextRangeList markerRanges = {}, QList<MarkdownBlockPointer> children = {}, qsizetype quoteDepth = 0,
                  qsizetype listDepth = 0);
    // The copy holds its positions itself (no shared origin) and keeps the id.
    MarkdownBlock(const MarkdownBlock& other);
    MarkdownBlock& operator=(const MarkdownBlock&) = delete;

    // Serial number: ids grow in the order blocks are made (within one
    // parse, text order), are never reused and differ between parses.
    qint64 id() const { return m_id; }
    // Only list items and tables hold positions in their kind: telling the
    // kind of a moved block does not move its spans.
    const MarkdownBlockKind& kind() const
    {
        if (m_kind.is<MarkdownBlockKinds::ListItem>() || m_kind.is<MarkdownBlockKinds::Table>())
            settle();
        return m_kind;
    }
    TextRange range() const { return m_range.shifted(rangeShift()); }

    TextRange contentRange() const { return m_contentRange.shifted(rangeShift()); }
    void setContentRange(TextRange range) { m_contentRange = range.shifted(-rangeShift()); }
    // Sorted by location once the parser has merged the ">" markers in.
    const TextRangeList& markerRanges() const
    {
        settle();
        return m_markerRanges;
    }
    void setMarkerRanges(TextRangeList ranges)
    {
        settle();
        m_markerRanges = std::move(ranges);
    }
    // The parser leaves children empty: its block structure is flat.
    const QList<MarkdownBlockPointer>& children() const
    {
        settle();
        return m_children ? *m_children : noChildren();
    }
    void setChildren(QList<MarkdownBlockPointer> children)
    {
        settle();
        m_children = boxedChildren(std::move(children));
    }
    // Top-level spans; for a table, the spans of every cell, row by row.
    const MarkdownInlineList& inlines() const
    {
        settle();
        return m_inlines;
    }
    void setInlines(MarkdownInlineList inlines)
    {
        settle();
        m_inlines = std::move(inlines);
    }
    // ">" markers in front of the block's first line.
    qsizetype quoteDepth() const { return m_quoteDepth; }
    void setQuoteDepth(qsizetype depth) { m_quoteDepth = qint32(depth); }
    // A list item's marker indentation in columns divided by 2; 0 otherwise.
    qsizetype listDepth() const { return m_listDepth; }
    void setListDepth(qsizetype depth) { m_listDepth = qint32(depth); }

    // Always false for parsed blocks: the parser never makes a blockquote.
    bool isBlockquoteKind() const { return kind().is<MarkdownBlockKinds::Blockquote>(); }
    std::optional<int> headingLevel() const;
    // A fence's language; absent for other kinds and fences without one.
    std::optional<QString> language() const;
    qsizetype firstLineContentStart() const { return contentRange().location; }

    // The block itself, then each child's forEach (pre-order).
    void forEach(const std::function<void(const MarkdownBlock&)>& visit) const;

    // Moves every position the block holds (its spans, cells and markers
    // too) by delta now. The id stays.
    void shift(qsizetype delta);

    // Moving blocks by a shared origin (the re-parse; only for a block no
    // one else holds). The block follows `origin` from now on, keeping its
    // present positions; a later change of the origin's offset moves it.
    const std::shared_ptr<MarkdownBlockOrigin>& origin() const { return m_origin; }
    void follow(const std::shared_ptr<MarkdownBlockOrigin>& origin);

private:
    qsizetype originOffset() const { return m_origin ? m_origin->offset.load(std::memory_order_relaxed) : 0; }
    // The range and content range are read through the origin; they are
    // stored as they were at origin offset m_rangeBase.
    qsizetype rangeShift() const { return m_origin ? originOffset() - m_rangeBase : 0; }
    // Spans, markers, cells and children are moved when first read after the
    // origin moved (most moved blocks are never read before the next edit).
    void settle() const
    {
        if (m_origin && m_settledAt.load(std::memory_order_acquire) != originOffset())
            settleSlowly();
    }
    void settleSlowly() const;
    void shiftPayload(qsizetype delta);
    static const QList<MarkdownBlockPointer>& noChildren();
    static std::unique_ptr<QList<MarkdownBlockPointer>> boxedChildren(QList<MarkdownBlockPointer> children);

    // First, beside the shared count: a re-parse visits this for every
    // block it takes over. What letting a block go reads (the origin, the
    // kind's case, the spans, children and markers) comes next, so that
    // freeing a document reads two of each block's three cache lines, not
    // all three.
    std::shared_ptr<MarkdownBlockOrigin> m_origin;
    MarkdownBlockKind m_kind;
    MarkdownInlineList m_inlines;
    // None when empty, as the parser leaves every block.
    std::unique_ptr<QList<MarkdownBlockPointer>> m_children;
    TextRangeList m_markerRanges;
    qsizetype m_rangeBase = 0;
    mutable std::atomic<qsizetype> m_settledAt{0};
    TextRange m_range;
    TextRange m_contentRange;
    qint64 m_id;
    qint32 m_quoteDepth;
    qint32 m_listDepth;
};
// A parse makes a block for every paragraph, heading and list item.
static_assert(sizeof(MarkdownBlockKind) <= 16);
static_assert(sizeof(MarkdownBlock) <= 144);

} // namespace MarkdownEngine
