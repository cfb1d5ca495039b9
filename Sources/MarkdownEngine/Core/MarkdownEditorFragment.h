#pragma once

#include <Platform/Core/TextRange.h>
#include <Platform/Text/TextAttributes.h>

#include <QtCore/QSharedData>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <cstdint>
#include <memory>
#include <optional>

namespace MarkdownEngine {

struct MarkdownEditorConfiguration;

// The roles of styled pieces of text. The raw value of each is its name.
// A byte: a long note holds tens of thousands of fragments.
enum class MarkdownEditorFragmentRole : std::uint8_t {
    body,
    paragraph,
    heading,
    headingMarker,
    blockquote,
    blockquoteMarker,
    listItem,
    listMarker,
    bullet,
    taskCheckbox,
    fence,
    fenceMarker,
    fenceInfo,
    inlineCode,
    codeMarker,
    table,
    tableCell,
    tableRule,
    tableAlignment,
    latex,
    imageEmbed,
    imageAlt,
    link,
    linkMarker,
    linkDestination,
    wikiLink,
    tag,
    footnote,
    footnoteMarker,
    frontMatter,
    thematicBreak,
    directive,
    directiveMarker,
    directiveBody,
    emphasisMarker,
    escapeMarker,
    html,
};

namespace MarkdownEditorFragmentRoles {
inline constexpr int count = 37;
QString rawValue(MarkdownEditorFragmentRole role);
// Exactly one of the 37 names (case matters), else nothing.
std::optional<MarkdownEditorFragmentRole> fromRawValue(QStringView text);
// Pieces the live editor draws itself (quote bars, code boxes, grids, bullets, pictures…).
bool isDecoration(MarkdownEditorFragmentRole role);
// Pieces that react to a click.
bool isHitTarget(MarkdownEditorFragmentRole role);
} // namespace MarkdownEditorFragmentRoles

inline size_t qHash(MarkdownEditorFragmentRole role, size_t seed = 0)
{
    return ::qHash(static_cast<int>(role), seed);
}

// One styled piece of the note: a range, its role, the attributes laid over it,
// whether its characters are hidden markers, and a priority (higher wins).
struct MarkdownEditorFragment {
    Platform::TextRange range;
    MarkdownEditorFragmentRole role = MarkdownEditorFragmentRole::body;
    bool isHidden = false;
    int priority = 0;
    Platform::TextAttributes attributes;

    // A replacement text, carried and compared (nothing applies it), and
    // attributes laid over range after attributes. No styling pass sets
    // either, so they live apart from the fields every fragment fills.
    const std::optional<QString>& replacement() const;
    void setReplacement(std::optional<QString> text);
    const Platform::TextAttributes& replacementAttributes() const;
    void setReplacementAttributes(Platform::TextAttributes attributes);

    qsizetype end() const { return range.end(); }
    bool isEmpty() const { return range.length == 0; }
    bool contains(qsizetype index) const { return range.contains(index); }
    bool intersects(Platform::TextRange other) const { return range.intersects(other); }
    // Whether styling the blocks of `styled` makes the fragment. An empty one
    // (an empty fence's content, an empty table cell) lies inside its block
    // or at its end, never at its start: an empty quoted fence's content
    // sits where the next block begins.
    bool isMadeWithin(Platform::TextRange styled) const
    {
        return range.length > 0 ? range.intersects(styled)
                                : styled.location < range.location && range.location <= styled.end();
    }
    // Whether the view draws the fragment itself (a decoration, a picture, a
    // hidden marker), not only through the attributes it lays on the text.
    bool isDrawn() const;
    // attributes with Kelvo.role set to the role's raw value and, when hidden, Kelvo.hidden true.
    Platform::TextAttributes effectiveAttributes() const;

    // The standard hidden-marker fragment: the body font at the hidden-marker
    // size (at least 0.1 point), in the clear colour, priority 31.
    static MarkdownEditorFragment hidden(Platform::TextRange range, MarkdownEditorFragmentRole role,
                                         const QFont& bodyFont, qreal hiddenMarkerFontSize);
    // The same with the configuration's body font and hidden-marker size.
    static MarkdownEditorFragment hidden(Platform::TextRange range, MarkdownEditorFragmentRole role,
                                         const MarkdownEditorConfiguration& config);

    friend bool operator==(const MarkdownEditorFragment& a, const MarkdownEditorFragment& b);

private:
    struct Replacement : QSharedData {
        std::optional<QString> text;
        Platform::TextAttributes attributes;
    };
    void replace(std::optional<QString> text, Platform::TextAttributes attributes);
    // Null when neither is set. Shared between copies and never changed in
    // place: a setter makes a new one. One pointer wide: a long note's
    // store holds tens of thousands of fragments.
    QExplicitlySharedDataPointer<const Replacement> m_replacement;
};
static_assert(sizeof(MarkdownEditorFragment) <= 40);

} // namespace MarkdownEngine
