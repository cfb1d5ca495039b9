/*
 * Builds the editor's default configuration and derives from a configuration what other code
 * needs: fonts, heading sizes, parse options, registries and lookups by identifier. It also
 * decides whether two configurations look the same. Parse options depend on both the extension
 * list and the directive registry, which is made afresh at each call.
 */
#include "MarkdownEditorConfiguration.h"

#include <MarkdownEngine/Directives/BuiltInDirectives.h>

#include <typeinfo>

namespace MarkdownEngine {

namespace {

// Equal when, position by position, both are of one concrete type with one identifier.
template <typename Pointer> bool sameKindsAndIdentifiers(const QList<Pointer>& left, const QList<Pointer>& right)
{
    // Comparing sizes first keeps the index valid for both lists in the loop below.
    if (left.size() != right.size())
        return false;
    for (qsizetype index = 0; index < left.size(); ++index) {
        const auto& a = left[index];
        const auto& b = right[index];
        // Null entries are legal: two nulls in the same position match, a null against an object
        // does not. This also guards the dereferences that follow.
        if (!a || !b) {
            if (a != b)
                return false;
            continue;
        }
        if (typeid(*a) != typeid(*b) || a->identifier() != b->identifier())
            return false;
    }
    return true;
}

} // namespace

// Fields not assigned here keep the values their declarations give them.
MarkdownEditorConfiguration MarkdownEditorConfiguration::default_()
{
    MarkdownEditorConfiguration configuration;
    configuration.theme = MarkdownEditorTheme::default_();
    configuration.services = MarkdownEditorServices::default_();
    configuration.readingWidth = 720;
    configuration.extensions = MarkdownExtensions::builtIn();
    configuration.directives = BuiltInDirectives::all();
    return configuration;
}

// The theme, then the fields of hasSameStyleButColours in the same order; services are absent from
// both. A new style field belongs in this list and in that comparison.
const QStringList& MarkdownEditorConfiguration::styleFieldNames()
{
    static const QStringList names{
        "theme",
        "bodySize",
        "bodyFontName",
        "bodyFontDesign",
        "markers",
        "codeBlock",
        "inlineCode",
        "table",
        "lists",
        "taskCheckbox",
        "headings",
        "imageEmbed",
        "blockLatex",
        "inlineLatex",
        "blockquote",
        "thematicBreak",
        "link",
        "paragraph",
        "overscroll",
        "dragSelection",
        "safeAreaInsets",
        "scrollers",
        "textInsets",
        "readingWidth",
        "rendersTablesDuringLiveResize",
        "spellChecking",
        "heightBehavior",
        "rawSourceMode",
        "focusMode",
        "typewriterMode",
        "inlinePlaceholder",
        "extensions",
        "cursorFollowsSpanInk",
        "directives",
        "directiveSettings",
    };
    return names;
}

// Without `size` the configuration's own `bodySize` applies. An empty font name counts as no name
// and falls through to the design.
QFont MarkdownEditorConfiguration::bodyFont(std::optional<double> size) const
{
    const double points = size.value_or(bodySize);
    if (bodyFontName && !bodyFontName->isEmpty())
        return MarkdownFont::named(bodyFontName, points, QFont::Normal);
    return MarkdownFont::font(bodyFontDesign, points, QFont::Normal);
}

// The parameter hides the member of the same name, so the caller's size is what gets scaled: 16
// points with a multiplier of 1.5 gives 24.
double MarkdownEditorConfiguration::headingPointSize(int level, double bodySize) const
{
    return bodySize * headings.fontMultiplier(level);
}

MarkdownParseOptions MarkdownEditorConfiguration::parseOptions() const
{
    // Four of the options below hang on these identifiers: dropping the "footnote" extension from
    // the list, for instance, turns footnote parsing off.
    QSet<QString> identifiers;
    for (const MarkdownExtensionPointer& extension : extensions) {
        if (extension)
            identifiers.insert(extension->identifier());
    }
    const QSet<QString> directiveNames = directiveRegistry().allNames();

    MarkdownParseOptions options;
    options.wikiLinks = true;
    options.footnotes = identifiers.contains(QStringLiteral("footnote"));
    options.frontMatter = identifiers.contains(QStringLiteral("frontMatter"));
    options.tables = true;
    options.latex = true;
    options.highlight = identifiers.contains(QStringLiteral("highlight"));
    options.strikethrough = identifiers.contains(QStringLiteral("strikethrough"));
    // The list is checked as well as the names because the registry falls back to empty when it
    // cannot be made; directives are then still parsed, with `directiveNames` empty.
    options.directives = !directiveNames.isEmpty() || !directives.isEmpty();
    options.callouts = true;
    options.taskCheckboxes = true;
    options.smartQuotes = false;
    options.maxTableColumns = 32;
    options.directiveNames = directiveNames;
    return options;
}

// A registry that cannot be made from these directives and settings becomes the empty one, so
// callers get no error to handle.
DirectiveRegistry MarkdownEditorConfiguration::directiveRegistry() const
{
    auto registry = DirectiveRegistry::make(directives, directiveSettings);
    return registry ? *registry : DirectiveRegistry::empty();
}

MarkdownExtensionRegistry MarkdownEditorConfiguration::extensionRegistry() const
{
    return MarkdownExtensionRegistry::of(extensions);
}

// Where two directives share an identifier the first in the list wins; null entries are skipped.
QHash<QString, MarkdownDirectivePointer> MarkdownEditorConfiguration::directivesByID() const
{
    QHash<QString, MarkdownDirectivePointer> byID;
    for (const MarkdownDirectivePointer& directive : directives) {
        if (directive && !byID.contains(directive->identifier()))
            byID.insert(directive->identifier(), directive);
    }
    return byID;
}

// Same rule as directivesByID: the first of a repeated identifier is kept, nulls are passed over.
QHash<QString, MarkdownExtensionPointer> MarkdownEditorConfiguration::extensionsByID() const
{
    QHash<QString, MarkdownExtensionPointer> byID;
    for (const MarkdownExtensionPointer& extension : extensions) {
        if (extension && !byID.contains(extension->identifier()))
            byID.insert(extension->identifier(), extension);
    }
    return byID;
}

// Configurations that differ only in their services count as the same style.
bool MarkdownEditorConfiguration::hasSameStyle(const MarkdownEditorConfiguration& other) const
{
    return theme == other.theme && hasSameStyleButColours(other);
}

// Extensions and directives are compared by type and identifier, not by pointer, so separately
// built lists can match. Their order counts: the same extensions in another order make the styles
// differ.
bool MarkdownEditorConfiguration::hasSameStyleButColours(const MarkdownEditorConfiguration& other) const
{
    // Every field but services and the theme, in declaration order.
    return bodySize == other.bodySize && bodyFontName == other.bodyFontName
           && bodyFontDesign == other.bodyFontDesign && markers == other.markers && codeBlock == other.codeBlock
           && inlineCode == other.inlineCode && table == other.table && lists == other.lists
           && taskCheckbox == other.taskCheckbox && headings == other.headings && imageEmbed == other.imageEmbed
           && blockLatex == other.blockLatex && inlineLatex == other.inlineLatex && blockquote == other.blockquote
           && thematicBreak == other.thematicBreak && link == other.link && paragraph == other.paragraph
           && overscroll == other.overscroll && dragSelection == other.dragSelection
           && safeAreaInsets == other.safeAreaInsets && scrollers == other.scrollers && textInsets == other.textInsets
           && readingWidth == other.readingWidth && rendersTablesDuringLiveResize == other.rendersTablesDuringLiveResize
           && spellChecking == other.spellChecking && heightBehavior == other.heightBehavior
           && rawSourceMode == other.rawSourceMode && focusMode == other.focusMode
           && typewriterMode == other.typewriterMode && inlinePlaceholder == other.inlinePlaceholder
           && sameKindsAndIdentifiers(extensions, other.extensions)
           && cursorFollowsSpanInk == other.cursorFollowsSpanInk
           && sameKindsAndIdentifiers(directives, other.directives) && directiveSettings == other.directiveSettings;
}

} // namespace MarkdownEngine
