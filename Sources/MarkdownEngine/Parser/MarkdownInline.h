#pragma once

#include "BoxedPayload.h"
#include "SlabList.h"
#include "TextRangeList.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace MarkdownEngine {

using Platform::TextRange;

enum class MarkdownEmphasis { italic, bold, boldItalic };

// Payloads of MarkdownInlineKind, one struct per case.
namespace MarkdownInlineKinds {
struct Escape {
    QChar character;
    friend bool operator==(const Escape&, const Escape&) = default;
};
struct Code {
    std::optional<QString> code;
    friend bool operator==(const Code&, const Code&) = default;
};
struct Emphasis {
    MarkdownEmphasis emphasis = MarkdownEmphasis::italic;
    friend bool operator==(const Emphasis&, const Emphasis&) = default;
};
struct Link {
    std::optional<QString> destination;
    std::optional<QString> title;
    friend bool operator==(const Link&, const Link&) = default;
};
struct WikiLink {
    QString target;
    QString display;
    friend bool operator==(const WikiLink&, const WikiLink&) = default;
};
struct Image {
    QString source;
    QString alt;
    bool isEmbed = false;
    // The title written after the source, or the reference definition's.
    std::optional<QString> title;
    friend bool operator==(const Image&, const Image&) = default;
};
struct Latex {
    QString source;
    bool isBlock = false;
    friend bool operator==(const Latex&, const Latex&) = default;
};
struct FootnoteReference {
    QString label;
    friend bool operator==(const FootnoteReference&, const FootnoteReference&) = default;
};
struct Html {
    QString html;
    friend bool operator==(const Html&, const Html&) = default;
};
struct ExtensionSpan {
    QString identifier;
    friend bool operator==(const ExtensionSpan&, const ExtensionSpan&) = default;
};
struct Text {
    friend bool operator==(const Text&, const Text&) = default;
};
struct Strikethrough {
    friend bool operator==(const Strikethrough&, const Strikethrough&) = default;
};
struct Highlight {
    friend bool operator==(const Highlight&, const Highlight&) = default;
};
struct SoftBreak {
    friend bool operator==(const SoftBreak&, const SoftBreak&) = default;
};
struct HardBreak {
    friend bool operator==(const HardBreak&, const HardBreak&) = default;
};
} // namespace MarkdownInlineKinds

// Links, images, wiki links, code spans, maths, footnote references, HTML
// and extension spans hold strings: kept in place even one would make every
// span (most are plain text) as large as the string, and the kind four times
// as large as a pointer.
struct MarkdownInlineKind
    : BoxingVariant<MarkdownInlineKinds::Escape, BoxedPayload<MarkdownInlineKinds::Code>, MarkdownInlineKinds::Emphasis,
                    BoxedPayload<MarkdownInlineKinds::Link>, BoxedPayload<MarkdownInlineKinds::WikiLink>,
                    BoxedPayload<MarkdownInlineKinds::Image>, BoxedPayload<MarkdownInlineKinds::Latex>,
                    BoxedPayload<MarkdownInlineKinds::FootnoteReference>, BoxedPayload<MarkdownInlineKinds::Html>,
                    BoxedPayload<MarkdownInlineKinds::ExtensionSpan>, MarkdownInlineKinds::Text,
                    MarkdownInlineKinds::Strikethrough, MarkdownInlineKinds::Highlight, MarkdownInlineKinds::SoftBreak,
                    MarkdownInlineKinds::HardBreak> {
    using BoxingVariant::BoxingVariant;
};

struct MarkdownInline;
// The spans of a block, or those nested in a span.
using MarkdownInlineList = SlabList<MarkdownInline>;

// One inline span of a block: the span with its syntax (range), its text
// without syntax (contentRange), the syntax characters and the spans nested
// inside it.
struct MarkdownInline {
    MarkdownInlineKind kind = MarkdownInlineKinds::Text{};
    TextRange range;
    TextRange contentRange;
    TextRangeList markerRanges;
    MarkdownInlineList children;

    // The span itself, then each child's forEach, in order (pre-order).
    void forEach(const std::function<void(const MarkdownInline&)>& visit) const;
    // Moves the span, its markers and its children by `delta` units.
    void shift(qsizetype delta);

    friend bool operator==(const MarkdownInline&, const MarkdownInline&) = default;
};
// Whether freeing the span would free nothing (a kind without strings or a
// box, its markers in place, no children): a list of spans skips those.
inline bool slabValueHoldsNothing(const MarkdownInline& span)
{
    using Cases = MarkdownInlineKind::variant;
    static_assert(std::variant_size_v<Cases> <= 64);
    constexpr quint64 plainCases = []<size_t... Index>(std::index_sequence<Index...>) {
        return ((std::is_trivially_destructible_v<std::variant_alternative_t<Index, Cases>> ? quint64(1) << Index
                                                                                            : quint64(0))
                | ...);
    }(std::make_index_sequence<std::variant_size_v<Cases>>());
    const size_t index = span.kind.index();
    return index < std::variant_size_v<Cases> && (plainCases >> index & 1) && span.markerRanges.isInPlace()
           && span.children.capacity() == 0;
}

// A parse makes a span for nearly every run of text: keep them small.
static_assert(sizeof(MarkdownInlineKind) <= 16);
static_assert(sizeof(MarkdownInline) <= 88);

} // namespace MarkdownEngine

// Every member (the variant's QStrings, optionals and boxes, the ranges, the
// lists) can be moved by copying its bytes, so a list of spans grows by
// copying their bytes instead of moving the spans one by one.
Q_DECLARE_TYPEINFO(MarkdownEngine::MarkdownInline, Q_RELOCATABLE_TYPE);

namespace MarkdownEngine {

// The tree form of a run of spans, made by the inline parser.
struct MarkdownInlineNode;

namespace MarkdownInlineNodes {
// The leaves are the flat form's payloads; the cases that nest spans hold
// their children, and plain text its string.
using MarkdownInlineKinds::Code;
using MarkdownInlineKinds::Escape;
using MarkdownInlineKinds::FootnoteReference;
using MarkdownInlineKinds::HardBreak;
using MarkdownInlineKinds::Html;
using MarkdownInlineKinds::Latex;
using MarkdownInlineKinds::SoftBreak;
using MarkdownInlineKinds::WikiLink;

struct Text {
    QString text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct Emphasis {
    MarkdownEmphasis emphasis = MarkdownEmphasis::italic;
    std::vector<MarkdownInlineNode> children;
    friend bool operator==(const Emphasis&, const Emphasis&);
};
struct Strikethrough {
    std::vector<MarkdownInlineNode> children;
    friend bool operator==(const Strikethrough&, const Strikethrough&);
};
struct Highlight {
    std::vector<MarkdownInlineNode> children;
    friend bool operator==(const Highlight&, const Highlight&);
};
struct Link {
    std::optional<QString> destination;
    std::optional<QString> title;
    std::vector<MarkdownInlineNode> children;
    friend bool operator==(const Link&, const Link&);
};
// Without the flat form's title: the tree form has no reader of it.
struct Image {
    QString source;
    QString alt;
    bool isEmbed = false;
    friend bool operator==(const Image&, const Image&) = default;
};
struct ExtensionSpan {
    QString identifier;
    std::vector<MarkdownInlineNode> children;
    friend bool operator==(const ExtensionSpan&, const ExtensionSpan&);
};
} // namespace MarkdownInlineNodes

struct MarkdownInlineNode
    : std::variant<MarkdownInlineNodes::Text, MarkdownInlineNodes::Code, MarkdownInlineNodes::Emphasis,
                   MarkdownInlineNodes::Strikethrough, MarkdownInlineNodes::Highlight, MarkdownInlineNodes::Link,
                   MarkdownInlineNodes::WikiLink, MarkdownInlineNodes::Image, MarkdownInlineNodes::Latex,
                   MarkdownInlineNodes::FootnoteReference, MarkdownInlineNodes::Html, MarkdownInlineNodes::Escape,
                   MarkdownInlineNodes::ExtensionSpan, MarkdownInlineNodes::SoftBreak, MarkdownInlineNodes::HardBreak> {
    using variant::variant;

    template <typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
    template <typename Case> const Case* as() const { return std::get_if<Case>(this); }
};

// A flat token record that is part of the module's interface; nothing in
// the engine makes or reads it.
namespace MarkdownTokenKinds {
struct ExtensionSpan {
    QString identifier;
    friend bool operator==(const ExtensionSpan&, const ExtensionSpan&) = default;
};
struct ExtensionBlock {
    QString identifier;
    friend bool operator==(const ExtensionBlock&, const ExtensionBlock&) = default;
};
#define KELVO_EMPTY_TOKEN_KIND(Name)                                                                                   \
    struct Name {                                                                                                      \
        friend bool operator==(const Name&, const Name&) = default;                                                    \
    };
KELVO_EMPTY_TOKEN_KIND(Italic)
KELVO_EMPTY_TOKEN_KIND(BoldItalic)
KELVO_EMPTY_TOKEN_KIND(Bold)
KELVO_EMPTY_TOKEN_KIND(Link)
KELVO_EMPTY_TOKEN_KIND(WikiLink)
KELVO_EMPTY_TOKEN_KIND(Heading)
KELVO_EMPTY_TOKEN_KIND(Blockquote)
KELVO_EMPTY_TOKEN_KIND(CodeBlock)
KELVO_EMPTY_TOKEN_KIND(InlineCode)
KELVO_EMPTY_TOKEN_KIND(BlockLatex)
KELVO_EMPTY_TOKEN_KIND(InlineLatex)
KELVO_EMPTY_TOKEN_KIND(ImageEmbed)
KELVO_EMPTY_TOKEN_KIND(ImageLink)
KELVO_EMPTY_TOKEN_KIND(Table)
KELVO_EMPTY_TOKEN_KIND(BackslashEscape)
#undef KELVO_EMPTY_TOKEN_KIND
} // namespace MarkdownTokenKinds

struct MarkdownTokenKind
    : std::variant<MarkdownTokenKinds::ExtensionSpan, MarkdownTokenKinds::ExtensionBlock, MarkdownTokenKinds::Italic,
                   MarkdownTokenKinds::BoldItalic, MarkdownTokenKinds::Bold, MarkdownTokenKinds::Link,
                   MarkdownTokenKinds::WikiLink, MarkdownTokenKinds::Heading, MarkdownTokenKinds::Blockquote,
                   MarkdownTokenKinds::CodeBlock, MarkdownTokenKinds::InlineCode, MarkdownTokenKinds::BlockLatex,
                   MarkdownTokenKinds::InlineLatex, MarkdownTokenKinds::ImageEmbed, MarkdownTokenKinds::ImageLink,
                   MarkdownTokenKinds::Table, MarkdownTokenKinds::BackslashEscape> {
    using variant::variant;

    template <typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
};

struct MarkdownToken {
    MarkdownTokenKind kind;
    TextRange range;
    TextRange contentRange;
    QList<TextRange> markerRanges;

    // Without a content range the token's content is its whole range.
    MarkdownToken(MarkdownTokenKind kind, TextRange range, std::optional<TextRange> contentRange = std::nullopt,
                  QList<TextRange> markerRanges = {});

    // A block-level token that stands alone as a paragraph: a code block,
    // LaTeX block, image embed, table or extension block with no syntax of
    // its own recorded.
    bool isStandaloneParagraph() const;
    std::optional<TextRange> standaloneParagraphRange() const;

    friend bool operator==(const MarkdownToken&, const MarkdownToken&) = default;
};

} // namespace MarkdownEngine
