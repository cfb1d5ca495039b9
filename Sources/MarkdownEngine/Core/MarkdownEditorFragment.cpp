/*
 * Maps roles to names and back, answers which roles are drawn or clickable, and implements the
 * fragment's replacement data, comparison and attributes. Role lookups index tables by the enum's
 * numeric value, so the tables depend on the enum's order. Both replacement setters go through
 * replace, which swaps in a newly built shared object. Marker fragments made by hidden carry a
 * flag that effectiveAttributes later turns into a text attribute.
 */
#include "MarkdownEngine/Core/MarkdownEditorFragment.h"

#include "MarkdownEngine/Configuration/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownFont.h"

#include <QtCore/QHash>

#include <algorithm>
#include <array>

namespace MarkdownEngine {

namespace MarkdownEditorFragmentRoles {

namespace {

using Role = MarkdownEditorFragmentRole;

// In the enum's order, since the position is the role's value. A new role needs its name at the
// same position here, and count raised.
constexpr std::array<const char16_t*, count> names = {
    u"body",
    u"paragraph",
    u"heading",
    u"headingMarker",
    u"blockquote",
    u"blockquoteMarker",
    u"listItem",
    u"listMarker",
    u"bullet",
    u"taskCheckbox",
    u"fence",
    u"fenceMarker",
    u"fenceInfo",
    u"inlineCode",
    u"codeMarker",
    u"table",
    u"tableCell",
    u"tableRule",
    u"tableAlignment",
    u"latex",
    u"imageEmbed",
    u"imageAlt",
    u"link",
    u"linkMarker",
    u"linkDestination",
    u"wikiLink",
    u"tag",
    u"footnote",
    u"footnoteMarker",
    u"frontMatter",
    u"thematicBreak",
    u"directive",
    u"directiveMarker",
    u"directiveBody",
    u"emphasisMarker",
    u"escapeMarker",
    u"html",
};
// Catches a role added without raising count, but not two names in the wrong order.
static_assert(static_cast<int>(Role::html) == count - 1);

constexpr Role decorationRoles[] = {
    Role::blockquote,   Role::blockquoteMarker, Role::fence,         Role::fenceMarker, Role::table,
    Role::tableCell,    Role::tableRule,        Role::thematicBreak, Role::bullet,      Role::listMarker,
    Role::taskCheckbox, Role::imageEmbed,       Role::latex,         Role::directive,   Role::frontMatter,
};

constexpr Role hitTargetRoles[] = {
    Role::link,       Role::wikiLink,   Role::tag,   Role::taskCheckbox, Role::footnote,
    Role::imageEmbed, Role::blockquote, Role::fence, Role::table,
};

// Turns a list of roles into one flag per role at compile time, so a membership test is a single
// array read and the order within the lists above does not matter.
template <std::size_t N> constexpr std::array<bool, count> membership(const Role (&roles)[N])
{
    std::array<bool, count> result{};
    for (const Role role : roles)
        result[static_cast<std::size_t>(role)] = true;
    return result;
}

constexpr std::array<bool, count> decorationTable = membership(decorationRoles);
constexpr std::array<bool, count> hitTargetTable = membership(hitTargetRoles);

} // namespace

QString rawValue(MarkdownEditorFragmentRole role)
{
    // Made once: every styling pass asks for a name per fragment.
    static const std::array<QString, count> strings = [] {
        std::array<QString, count> result;
        for (std::size_t index = 0; index < count; ++index)
            result[index] = QString::fromUtf16(names[index]);
        return result;
    }();
    return strings[static_cast<std::size_t>(role)];
}

// The match is exact: "heading" gives the role, "Heading" gives nothing.
std::optional<MarkdownEditorFragmentRole> fromRawValue(QStringView text)
{
    static const QHash<QString, Role> byName = [] {
        QHash<QString, Role> result;
        for (int index = 0; index < count; ++index)
            result.insert(QString::fromUtf16(names[std::size_t(index)]), static_cast<Role>(index));
        return result;
    }();
    const auto found = byName.constFind(text.toString());
    if (found == byName.cend())
        return std::nullopt;
    return found.value();
}

bool isDecoration(MarkdownEditorFragmentRole role)
{
    return decorationTable[static_cast<std::size_t>(role)];
}
bool isHitTarget(MarkdownEditorFragmentRole role)
{
    return hitTargetTable[static_cast<std::size_t>(role)];
}

} // namespace MarkdownEditorFragmentRoles

bool MarkdownEditorFragment::isDrawn() const
{
    // The attachment test catches pictures whose role is not a decoration.
    return isHidden || MarkdownEditorFragmentRoles::isDecoration(role)
           || attributes.contains(Platform::TextAttribute::kelvoAttachment);
}

const std::optional<QString>& MarkdownEditorFragment::replacement() const
{
    // A shared empty value, so that a reference can be returned when there is no Replacement.
    // Otherwise the reference points into the current Replacement and must not be kept across a
    // setter call.
    static const std::optional<QString> none;
    return m_replacement ? m_replacement->text : none;
}

void MarkdownEditorFragment::setReplacement(std::optional<QString> text)
{
    // Carries the other half over unchanged. replace takes its arguments by value, so the old
    // attributes are copied before the object holding them is let go.
    replace(std::move(text), replacementAttributes());
}

const Platform::TextAttributes& MarkdownEditorFragment::replacementAttributes() const
{
    static const Platform::TextAttributes none;
    return m_replacement ? m_replacement->attributes : none;
}

void MarkdownEditorFragment::setReplacementAttributes(Platform::TextAttributes attributes)
{
    replace(replacement(), std::move(attributes));
}

void MarkdownEditorFragment::replace(std::optional<QString> text, Platform::TextAttributes attributes)
{
    // With nothing left to hold, the pointer goes back to null. An empty but present text still
    // counts as set and keeps an object.
    if (!text && attributes.isEmpty()) {
        m_replacement.reset();
        return;
    }
    // Filled while still mutable, then held as const; copies of this fragment keep pointing at the
    // old object and do not see the change.
    auto* made = new Replacement;
    made->text = std::move(text);
    made->attributes = std::move(attributes);
    m_replacement = QExplicitlySharedDataPointer<const Replacement>(made);
}

bool operator==(const MarkdownEditorFragment& a, const MarkdownEditorFragment& b)
{
    // Replacements are compared by content through the accessors, so two fragments with separately
    // built but equal ones are equal.
    return a.range == b.range && a.role == b.role && a.isHidden == b.isHidden && a.priority == b.priority
           && a.attributes == b.attributes && a.replacement() == b.replacement()
           && a.replacementAttributes() == b.replacementAttributes();
}

Platform::TextAttributes MarkdownEditorFragment::effectiveAttributes() const
{
    // Works on a copy, so the fragment's own attributes never gain the role. The role is set last
    // and replaces any value already there; the hidden attribute is added only for hidden
    // fragments.
    Platform::TextAttributes result = attributes;
    result.set(Platform::TextAttribute::kelvoRole, MarkdownEditorFragmentRoles::rawValue(role));
    if (isHidden)
        result.set(Platform::TextAttribute::kelvoHidden, true);
    return result;
}

MarkdownEditorFragment MarkdownEditorFragment::hidden(Platform::TextRange range, MarkdownEditorFragmentRole role,
                                                      const QFont& bodyFont, qreal hiddenMarkerFontSize)
{
    MarkdownEditorFragment fragment;
    fragment.range = range;
    fragment.role = role;
    // The floor turns a configured size of 0 or less into 0.1, because a Qt font size must be
    // above zero.
    fragment.attributes.set(Platform::TextAttribute::font,
                            MarkdownFont::withSize(std::max<qreal>(hiddenMarkerFontSize, 0.1), bodyFont));
    fragment.attributes.set(Platform::TextAttribute::foregroundColor, QColor(Qt::transparent));
    fragment.isHidden = true;
    // The store lays higher priorities later, so the tiny font and clear colour win over those of
    // any fragment below 31 on the same text.
    fragment.priority = 31;
    return fragment;
}

MarkdownEditorFragment MarkdownEditorFragment::hidden(Platform::TextRange range, MarkdownEditorFragmentRole role,
                                                      const MarkdownEditorConfiguration& config)
{
    return hidden(range, role, config.bodyFont(), config.markers.hiddenMarkerFontSize);
}

} // namespace MarkdownEngine
