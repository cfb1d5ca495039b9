/*
 * Turns an editor configuration into indented text lines in two passes. First the `reflect`
 * overloads build a tree of `Value` nodes: a record lists its fields by hand through `Record`,
 * scalars become finished text, and generic overloads handle optionals, lists, sets, maps and
 * shared pointers. Then `walk` prints that tree depth first and cuts it off below a fixed level.
 * `Named` supplies the type names, while objects with private state are named at run time through
 * `ViewTreeDumper::typeName`. Nothing is shared between calls, but the order of declarations
 * matters, because the templates find just the overloads declared above them.
 */
#include "Kelvo/Automation/ConfigurationDump.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/ViewTreeDumper.h"

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <Platform/Spelling/SpellChecker.h>

#include <QtCore/QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <typeinfo>

namespace Kelvo {

namespace {

using namespace MarkdownEngine;
using Value = ConfigurationDump::Value;

// The type names of the listing, spelt as the design spells them: the
// standard values by their generic names, the engine's records by their own,
// the platform's classes by Qt's.
template <typename T> struct Named;

// The name has to arrive as a macro parameter, because `QStringLiteral` accepts a string literal
// and not a variable. The primary template has no body, so a type that is reflected by name
// without an entry in this list fails to compile instead of printing a wrong name.
#define KELVO_NAMED(Type, Name)                                                                                        \
    template <> struct Named<Type> {                                                                                   \
        static QString name() { return QStringLiteral(Name); }                                                         \
    };
KELVO_NAMED(int, "Int")
KELVO_NAMED(double, "Double")
KELVO_NAMED(bool, "Bool")
KELVO_NAMED(QString, "String")
KELVO_NAMED(QColor, "QColor")
KELVO_NAMED(MarkdownCallout, "MarkdownCallout")
KELVO_NAMED(MarkdownFont::Design, "Design")
KELVO_NAMED(HeightBehavior, "HeightBehavior")
KELVO_NAMED(MarkdownEditorConfiguration, "MarkdownEditorConfiguration")
KELVO_NAMED(MarkdownEditorTheme, "MarkdownEditorTheme")
KELVO_NAMED(MarkdownEditorServices, "MarkdownEditorServices")
KELVO_NAMED(MarkdownEditorBus, "MarkdownEditorBus")
KELVO_NAMED(MarkerStyle, "MarkerStyle")
KELVO_NAMED(CodeBlockStyle, "CodeBlockStyle")
KELVO_NAMED(InlineCodeStyle, "InlineCodeStyle")
KELVO_NAMED(TableStyle, "TableStyle")
KELVO_NAMED(ListStyle, "ListStyle")
KELVO_NAMED(TaskCheckboxStyle, "TaskCheckboxStyle")
KELVO_NAMED(HeadingStyle, "HeadingStyle")
KELVO_NAMED(ImageEmbedStyle, "ImageEmbedStyle")
KELVO_NAMED(BlockLatexStyle, "BlockLatexStyle")
KELVO_NAMED(InlineLatexStyle, "InlineLatexStyle")
KELVO_NAMED(BlockquoteStyle, "BlockquoteStyle")
KELVO_NAMED(ThematicBreakStyle, "ThematicBreakStyle")
KELVO_NAMED(ThematicBreakStyle::Mark, "Mark")
KELVO_NAMED(LinkStyle, "LinkStyle")
KELVO_NAMED(ParagraphStyle, "ParagraphStyle")
KELVO_NAMED(OverscrollPolicy, "OverscrollPolicy")
KELVO_NAMED(DragSelectionPolicy, "DragSelectionPolicy")
KELVO_NAMED(SafeAreaInsets, "SafeAreaInsets")
KELVO_NAMED(ScrollersPolicy, "ScrollersPolicy")
KELVO_NAMED(TextInsets, "TextInsets")
KELVO_NAMED(SpellCheckingPolicy, "SpellCheckingPolicy")
KELVO_NAMED(DirectiveRegistrySettings, "DirectiveRegistrySettings")
KELVO_NAMED(MarkdownExtension, "MarkdownExtension")
KELVO_NAMED(MarkdownDirective, "MarkdownDirective")
KELVO_NAMED(WikiLinkResolver, "WikiLinkResolver")
KELVO_NAMED(EmbeddedImageProvider, "EmbeddedImageProvider")
KELVO_NAMED(SyntaxHighlighter, "SyntaxHighlighter")
KELVO_NAMED(LatexRenderer, "LatexRenderer")
KELVO_NAMED(Platform::SpellChecker, "SpellChecker")
KELVO_NAMED(DiagramImageRenderer, "DiagramImageRenderer")
#undef KELVO_NAMED

template <typename T> struct Named<std::optional<T>> {
    // The wrappers build their names recursively from the inner type, so
    // `std::optional<QList<QString>>` gives `Optional<Array<String>>`. The innermost type needs
    // its own `Named` entry.
    static QString name() { return QStringLiteral("Optional<") + Named<T>::name() + u'>'; }
};
template <typename T> struct Named<QList<T>> {
    static QString name() { return QStringLiteral("Array<") + Named<T>::name() + u'>'; }
};
template <typename T> struct Named<QSet<T>> {
    static QString name() { return QStringLiteral("Set<") + Named<T>::name() + u'>'; }
};
// Matches maps with the standard ordering and allocator. `std::map<QString, int>` gives
// `Dictionary<String, Int>`.
template <typename Key, typename Mapped> struct Named<std::map<Key, Mapped>> {
    static QString name()
    {
        return QStringLiteral("Dictionary<") + Named<Key>::name() + QStringLiteral(", ") + Named<Mapped>::name() + u'>';
    }
};
// An object behind a shared pointer is named by its class.
template <typename T> struct Named<std::shared_ptr<T>> : Named<std::remove_const_t<T>> {
};

// Builds a leaf with its text already formatted. Nodes made here have text and no children, those
// from `opaque` start with neither, and `walk` relies on the difference: a node with text prints
// as that text, and its type name is not shown.
Value scalarValue(QString type, QString text)
{
    return Value{std::move(type), std::move(text), {}};
}

// A colour, a function or an object whose state is its own: no children.
Value opaque(QString type)
{
    return Value{std::move(type), std::nullopt, {}};
}

// The children of a record, named and in declaration order.
class Record {
public:
    explicit Record(QString type)
        : m_value{std::move(type), std::nullopt, {}}
    {
    }

    // Appends one field, so the order of the calls is the order of the printed lines. The label is
    // written by hand and is what a script sees; renaming a struct member does not change it
    // unless the string is changed too. The body stands further down, after the `reflect`
    // declarations it needs.
    template <typename T> void operator()(const char* name, const T& field);

    // Moves the finished tree out and leaves the record without usable content, so it has to be
    // the last call on a record.
    Value take() { return std::move(m_value); }

private:
    Value m_value;
};

// The scalars.
Value reflect(int value)
{
    return scalarValue(Named<int>::name(), QString::number(value));
}
// Three significant digits: 0.12345 prints as `0.123`, 15.0 as `15`, and 1234.0 as `1.23e+03`.
// Values that differ beyond the third digit print alike, so a script cannot tell 0.5001 from 0.5.
Value reflect(double value)
{
    return scalarValue(Named<double>::name(), QString::asprintf("%.3g", value));
}
Value reflect(bool value)
{
    return scalarValue(Named<bool>::name(), AutomationNumbers::writeBool(value));
}
// The quotes keep an empty string, shown as `""`, apart from an absent optional, shown as `nil`,
// and a string holding the word nil apart from both.
Value reflect(const QString& value)
{
    return scalarValue(Named<QString>::name(), u'"' + value + u'"');
}
// The raw value is lowercased here, unlike the font design below, which prints its raw value as it
// stands.
Value reflect(MarkdownCallout callout)
{
    return scalarValue(Named<MarkdownCallout>::name(), MarkdownCallouts::rawValue(callout).toLower());
}
Value reflect(MarkdownFont::Design design)
{
    return scalarValue(Named<MarkdownFont::Design>::name(), MarkdownFont::rawValue(design));
}
// Spelt out by hand with two outcomes: any value other than `scrolls` prints as `fitsContent`, so
// a further case would need its own branch to be visible in the dump.
Value reflect(HeightBehavior behavior)
{
    return scalarValue(Named<HeightBehavior>::name(),
                       behavior == HeightBehavior::scrolls ? QStringLiteral("scrolls") : QStringLiteral("fitsContent"));
}

// The colour's components are not read. A plain colour field prints as `QColor(…)` whatever it
// holds, so the dump shows that the field exists but not which colour it has.
Value reflect(const QColor&)
{
    return opaque(Named<QColor>::name());
}
// Shows only whether a function is set: a set one prints as `Function(…)`, an empty one as `nil`.
// The type name is written out here because `Named` has no entry for function types.
Value reflect(const std::function<void(QObject*, Platform::TextRange, int)>& function)
{
    return function ? opaque(QStringLiteral("Function"))
                    : scalarValue(QStringLiteral("Function"), QStringLiteral("nil"));
}

// The records, declared here so that the generic visits below find them.
Value reflect(const MarkdownEditorTheme& theme);
Value reflect(const MarkdownEditorServices& services);
Value reflect(const MarkdownEditorBus& bus);
Value reflect(const MarkerStyle& style);
Value reflect(const CodeBlockStyle& style);
Value reflect(const InlineCodeStyle& style);
Value reflect(const TableStyle& style);
Value reflect(const ListStyle& style);
Value reflect(const TaskCheckboxStyle& style);
Value reflect(const HeadingStyle& style);
Value reflect(const ImageEmbedStyle& style);
Value reflect(const BlockLatexStyle& style);
Value reflect(const InlineLatexStyle& style);
Value reflect(const BlockquoteStyle& style);
Value reflect(const ThematicBreakStyle& style);
Value reflect(const ThematicBreakStyle::Mark& mark);
Value reflect(const LinkStyle& style);
Value reflect(const ParagraphStyle& style);
Value reflect(const OverscrollPolicy& policy);
Value reflect(const DragSelectionPolicy& policy);
Value reflect(const SafeAreaInsets& insets);
Value reflect(const ScrollersPolicy& policy);
Value reflect(const TextInsets& insets);
Value reflect(const SpellCheckingPolicy& policy);
Value reflect(const DirectiveRegistrySettings& settings);
Value reflect(const WikiLinkResolver& resolver);
Value reflect(const EmbeddedImageProvider& provider);
Value reflect(const SyntaxHighlighter& highlighter);
Value reflect(const LatexRenderer& renderer);
Value reflect(const DiagramImageRenderer& renderer);
Value reflect(const Platform::SpellChecker& checker);
Value reflect(const MarkdownExtension& extension);
Value reflect(const MarkdownDirective& directive);
// Declared ahead of its body for the list, optional and map visits, whose elements may be shared
// pointers. Argument-dependent lookup would not find it, since it searches the namespaces of the
// argument's types and not this one.
template <typename T> Value reflect(const std::shared_ptr<T>& object);

// An optional is a scalar when it is empty or holds one; otherwise its one
// child is the value, named "some".
template <typename T> Value reflect(const std::optional<T>& optional)
{
    const QString type = Named<std::optional<T>>::name();
    // The type is stored for an empty optional too, but `walk` prints the text alone, so the line
    // reads `name = nil`.
    if (!optional)
        return scalarValue(type, QStringLiteral("nil"));
    // The inner value is reflected first, because its result decides the form: text means one
    // line, no text means a nested node. A present 0.5 becomes `Optional(0.5)`, and a present
    // string Mono becomes `Optional("Mono")`.
    Value value = reflect(*optional);
    if (value.text)
        return scalarValue(type, QStringLiteral("Optional(") + *value.text + u')');
    Value wrapper = opaque(type);
    // The extra `some` node uses up one level of depth. An optional record at depth 2 therefore
    // puts `some` at depth 3, where `walk` prints its header and leaves out the fields.
    wrapper.children.push_back({QStringLiteral("some"), std::move(value)});
    return wrapper;
}

// Keeps the list's own order. The elements have no label and print under the name `?`. An empty
// list ends up with neither text nor children and prints as `Array<String>(…)`, the same form as
// an opaque object.
template <typename T> Value reflect(const QList<T>& list)
{
    Value value = opaque(Named<QList<T>>::name());
    for (const T& element : list)
        value.children.push_back({std::nullopt, reflect(element)});
    return value;
}

// Sorted: a set has no order of its own, and the listing must not change between runs.
template <typename T> Value reflect(const QSet<T>& set)
{
    // Copied into a list because the set is constant and its iterators cannot be sorted. The
    // element type needs an ordering with `<`, otherwise this visit does not compile.
    QList<T> elements(set.begin(), set.end());
    std::ranges::sort(elements);
    Value value = opaque(Named<QSet<T>>::name());
    for (const T& element : elements)
        value.children.push_back({std::nullopt, reflect(element)});
    return value;
}

// Each entry a pair with the children key and value.
template <typename Key, typename Mapped> Value reflect(const std::map<Key, Mapped>& map)
{
    // The pair's type name is the same for every entry, so it is built once before the loop. For a
    // map from strings to integers it is `(key: String, value: Int)`.
    const QString pairType
        = QStringLiteral("(key: ") + Named<Key>::name() + QStringLiteral(", value: ") + Named<Mapped>::name() + u')';
    Value value = opaque(Named<std::map<Key, Mapped>>::name());
    // `std::map` iterates in ascending key order, so the listing is stable without the sorting
    // step that a set needs. Each entry takes a level of its own: in a map at depth 2 the pairs
    // sit at depth 3 and print as headers without their key and value.
    for (const auto& [key, mapped] : map) {
        Value pair = opaque(pairType);
        pair.children.push_back({QStringLiteral("key"), reflect(key)});
        pair.children.push_back({QStringLiteral("value"), reflect(mapped)});
        value.children.push_back({std::nullopt, std::move(pair)});
    }
    return value;
}

// A missing object is nil; a present one is seen as itself.
template <typename T> Value reflect(const std::shared_ptr<T>& object)
{
    // The null check has to come before the dereference below. For a present object the overload
    // is chosen by the pointer's static type `T`; where the dynamic type matters, `object` finds
    // it afterwards.
    if (!object)
        return scalarValue(Named<std::shared_ptr<T>>::name(), QStringLiteral("nil"));
    return reflect(*object);
}

// Must stay below the `reflect` declarations. The call in the body is resolved against the
// overloads visible at this point, plus those in the namespaces of the field's type, and the
// engine's and Qt's types do not lead back here. An overload first declared further down would be
// missed.
template <typename T> void Record::operator()(const char* name, const T& field)
{
    m_value.children.push_back({QString::fromLatin1(name), reflect(field)});
}

// The services, extensions and directives are objects of their own classes,
// named by their dynamic type; their state is private to them.
template <typename T> Value object(const T& instance)
{
    // `typeid` on a reference gives the class of the actual object when `T` has virtual functions;
    // for a class without them it would give `T` itself. The node stays without children, so it
    // prints as `ClassName(…)`.
    return opaque(ViewTreeDumper::typeName(typeid(instance)));
}

// As in the other record visits, the list of fields is kept by hand. A member added to the struct
// does not appear in the dump until a line is added here, and the compiler does not point out the
// gap. The lines should follow the declaration order of the struct, which is what the dump
// promises.
Value reflect(const MarkdownEditorTheme& theme)
{
    Record record(Named<MarkdownEditorTheme>::name());
    record("isDark", theme.isDark);
    record("background", theme.background);
    record("bodyText", theme.bodyText);
    record("mutedText", theme.mutedText);
    record("disabledText", theme.disabledText);
    record("headingMarker", theme.headingMarker);
    record("marker", theme.marker);
    record("link", theme.link);
    record("incompleteLink", theme.incompleteLink);
    record("tag", theme.tag);
    record("findMatchHighlight", theme.findMatchHighlight);
    record("findCurrentMatchHighlight", theme.findCurrentMatchHighlight);
    record("latexLightModeText", theme.latexLightModeText);
    record("latexDarkModeText", theme.latexDarkModeText);
    record("strikethroughColor", theme.strikethroughColor);
    record("highlightColor", theme.highlightColor);
    record("codeBackground", theme.codeBackground);
    record("quoteBar", theme.quoteBar);
    record("calloutColors", theme.calloutColors);
    return record.take();
}

// A service held by a shared pointer prints as `nil` when it is absent and as `ClassName(…)` when
// it is present, so a script can check which implementation is installed but not how it is set up.
Value reflect(const MarkdownEditorServices& services)
{
    Record record(Named<MarkdownEditorServices>::name());
    record("wikiLinks", services.wikiLinks);
    record("images", services.images);
    record("syntaxHighlighter", services.syntaxHighlighter);
    record("latex", services.latex);
    record("diagrams", services.diagrams);
    record("spellChecker", services.spellChecker);
    record("bus", services.bus);
    record("didEdit", services.didEdit);
    return record.take();
}

// This overload and the similar ones below let the shared pointer visit call `reflect` on the
// pointed-to object: the static type selects the overload, and `object` then names the concrete
// class.
Value reflect(const WikiLinkResolver& resolver)
{
    return object(resolver);
}
Value reflect(const EmbeddedImageProvider& provider)
{
    return object(provider);
}
Value reflect(const SyntaxHighlighter& highlighter)
{
    return object(highlighter);
}
Value reflect(const LatexRenderer& renderer)
{
    return object(renderer);
}
Value reflect(const DiagramImageRenderer& renderer)
{
    return object(renderer);
}

Value reflect(const Platform::SpellChecker& checker)
{
    return object(checker);
}

// The services sit at depth 1. A bus held there directly or by shared pointer is at depth 2 and
// its fields are at depth 3, the last level printed. A field that is itself a composite shows its
// header there and nothing below it.
Value reflect(const MarkdownEditorBus& bus)
{
    Record record(Named<MarkdownEditorBus>::name());
    record("applyBoldRequest", bus.applyBoldRequest);
    record("applyItalicRequest", bus.applyItalicRequest);
    record("applyHeadingRequest", bus.applyHeadingRequest);
    record("applyHighlightRequest", bus.applyHighlightRequest);
    record("applyStrikethroughRequest", bus.applyStrikethroughRequest);
    record("applyInlineCodeRequest", bus.applyInlineCodeRequest);
    record("applyBlockquoteRequest", bus.applyBlockquoteRequest);
    record("applyUnorderedListRequest", bus.applyUnorderedListRequest);
    record("applyOrderedListRequest", bus.applyOrderedListRequest);
    record("applyLinkRequest", bus.applyLinkRequest);
    record("applyCodeBlockRequest", bus.applyCodeBlockRequest);
    record("applyHorizontalRuleRequest", bus.applyHorizontalRuleRequest);
    record("applyImageRequest", bus.applyImageRequest);
    record("selectionBoldDidChange", bus.selectionBoldDidChange);
    record("selectionItalicDidChange", bus.selectionItalicDidChange);
    record("selectionHighlightDidChange", bus.selectionHighlightDidChange);
    record("findScrollToRange", bus.findScrollToRange);
    record("findClearHighlights", bus.findClearHighlights);
    record("findQuery", bus.findQuery);
    record("findResults", bus.findResults);
    record("replaceCurrent", bus.replaceCurrent);
    record("replaceAll", bus.replaceAll);
    return record.take();
}

Value reflect(const MarkerStyle& style)
{
    Record record(Named<MarkerStyle>::name());
    record("hiddenMarkerFontSize", style.hiddenMarkerFontSize);
    record("inlineCodeMarkerAlpha", style.inlineCodeMarkerAlpha);
    record("findMatchHighlightAlpha", style.findMatchHighlightAlpha);
    record("revealsMarkersOnActiveLine", style.revealsMarkersOnActiveLine);
    return record.take();
}

Value reflect(const CodeBlockStyle& style)
{
    Record record(Named<CodeBlockStyle>::name());
    record("fontSizeScale", style.fontSizeScale);
    record("paragraphSpacing", style.paragraphSpacing);
    record("horizontalIndent", style.horizontalIndent);
    record("cornerRadius", style.cornerRadius);
    record("fontName", style.fontName);
    return record.take();
}

Value reflect(const InlineCodeStyle& style)
{
    Record record(Named<InlineCodeStyle>::name());
    record("fontSizeScale", style.fontSizeScale);
    record("horizontalPadding", style.horizontalPadding);
    record("cornerRadius", style.cornerRadius);
    record("fontName", style.fontName);
    return record.take();
}

Value reflect(const TableStyle& style)
{
    Record record(Named<TableStyle>::name());
    record("cellHorizontalPadding", style.cellHorizontalPadding);
    record("cellVerticalPadding", style.cellVerticalPadding);
    record("showsOuterBorder", style.showsOuterBorder);
    record("showsColumnRules", style.showsColumnRules);
    record("ruleAlpha", style.ruleAlpha);
    record("headerRuleAlpha", style.headerRuleAlpha);
    record("headerFillAlpha", style.headerFillAlpha);
    return record.take();
}

Value reflect(const ListStyle& style)
{
    Record record(Named<ListStyle>::name());
    record("helpersEnabled", style.helpersEnabled);
    record("autoClosePairsEnabled", style.autoClosePairsEnabled);
    record("indentPerLevel", style.indentPerLevel);
    record("maximumNestingLevel", style.maximumNestingLevel);
    record("extraLineHeight", style.extraLineHeight);
    record("itemSpacingLines", style.itemSpacingLines);
    return record.take();
}

Value reflect(const TaskCheckboxStyle& style)
{
    Record record(Named<TaskCheckboxStyle>::name());
    record("uncheckedSymbolName", style.uncheckedSymbolName);
    record("checkedSymbolName", style.checkedSymbolName);
    return record.take();
}

Value reflect(const HeadingStyle& style)
{
    Record record(Named<HeadingStyle>::name());
    record("fontMultipliers", style.fontMultipliers);
    record("topSpacingEm", style.topSpacingEm);
    record("fontName", style.fontName);
    record("isBold", style.isBold);
    record("bottomSpacingLines", style.bottomSpacingLines);
    return record.take();
}

Value reflect(const ImageEmbedStyle& style)
{
    Record record(Named<ImageEmbedStyle>::name());
    record("minimumWidth", style.minimumWidth);
    record("fallbackMaxWidth", style.fallbackMaxWidth);
    record("unreasonableMaxWidth", style.unreasonableMaxWidth);
    record("paragraphSpacing", style.paragraphSpacing);
    record("imageGap", style.imageGap);
    return record.take();
}

Value reflect(const BlockLatexStyle& style)
{
    Record record(Named<BlockLatexStyle>::name());
    record("paragraphSpacingBefore", style.paragraphSpacingBefore);
    record("paragraphSpacing", style.paragraphSpacing);
    record("singleLetterPaddingBottom", style.singleLetterPaddingBottom);
    return record.take();
}

Value reflect(const InlineLatexStyle& style)
{
    Record record(Named<InlineLatexStyle>::name());
    record("verticalPadding", style.verticalPadding);
    return record.take();
}

Value reflect(const BlockquoteStyle& style)
{
    Record record(Named<BlockquoteStyle>::name());
    record("extraLineHeight", style.extraLineHeight);
    record("calloutPadding", style.calloutPadding);
    return record.take();
}

// Shows the full depth of the dump: `configuration` is at depth 0, `thematicBreak` at 1,
// `dashMark` at 2, and the mark's `text` and `scale` at 3, indented by six blanks.
Value reflect(const ThematicBreakStyle& style)
{
    Record record(Named<ThematicBreakStyle>::name());
    record("dashMark", style.dashMark);
    record("asteriskMark", style.asteriskMark);
    record("underscoreMark", style.underscoreMark);
    return record.take();
}

// A separate visit, because the same nested type is used for all three marks above. It is declared
// before the templates like the other records, so that `Record` can find it.
Value reflect(const ThematicBreakStyle::Mark& mark)
{
    Record record(Named<ThematicBreakStyle::Mark>::name());
    record("text", mark.text);
    record("scale", mark.scale);
    return record.take();
}

Value reflect(const LinkStyle& style)
{
    Record record(Named<LinkStyle>::name());
    record("activeLinkAlpha", style.activeLinkAlpha);
    record("incompleteLinkAlpha", style.incompleteLinkAlpha);
    record("underlineAlpha", style.underlineAlpha);
    return record.take();
}

Value reflect(const ParagraphStyle& style)
{
    Record record(Named<ParagraphStyle>::name());
    record("spacingFactor", style.spacingFactor);
    record("lineHeightExtraSpacing", style.lineHeightExtraSpacing);
    record("lineHeightFactor", style.lineHeightFactor);
    record("blankLineFactor", style.blankLineFactor);
    return record.take();
}

Value reflect(const OverscrollPolicy& policy)
{
    Record record(Named<OverscrollPolicy>::name());
    record("percent", policy.percent);
    record("maxPoints", policy.maxPoints);
    record("minPoints", policy.minPoints);
    record("activationStartFraction", policy.activationStartFraction);
    record("activationRangeFraction", policy.activationRangeFraction);
    return record.take();
}

Value reflect(const DragSelectionPolicy& policy)
{
    Record record(Named<DragSelectionPolicy>::name());
    record("movementThreshold", policy.movementThreshold);
    record("edgeTriggerDistance", policy.edgeTriggerDistance);
    record("scrollStepPerTick", policy.scrollStepPerTick);
    record("ticksPerSecond", policy.ticksPerSecond);
    return record.take();
}

Value reflect(const SafeAreaInsets& insets)
{
    Record record(Named<SafeAreaInsets>::name());
    record("top", insets.top);
    record("leading", insets.leading);
    record("trailing", insets.trailing);
    record("bottom", insets.bottom);
    return record.take();
}

Value reflect(const ScrollersPolicy& policy)
{
    Record record(Named<ScrollersPolicy>::name());
    record("hasVerticalScroller", policy.hasVerticalScroller);
    record("hasHorizontalScroller", policy.hasHorizontalScroller);
    record("autohidesScrollers", policy.autohidesScrollers);
    return record.take();
}

Value reflect(const TextInsets& insets)
{
    Record record(Named<TextInsets>::name());
    record("horizontal", insets.horizontal);
    record("vertical", insets.vertical);
    return record.take();
}

Value reflect(const SpellCheckingPolicy& policy)
{
    Record record(Named<SpellCheckingPolicy>::name());
    record("continuousSpellChecking", policy.continuousSpellChecking);
    record("grammarChecking", policy.grammarChecking);
    record("automaticSpellingCorrection", policy.automaticSpellingCorrection);
    record("automaticQuoteSubstitution", policy.automaticQuoteSubstitution);
    return record.take();
}

// The settings are at depth 1, so a collection among these fields is at depth 2 and its elements
// at depth 3. String elements still print in full there, for example `? = "toc"`, because the
// depth limit cuts children of composites and not scalars.
Value reflect(const DirectiveRegistrySettings& settings)
{
    Record record(Named<DirectiveRegistrySettings>::name());
    record("keepsUnknownDirectives", settings.keepsUnknownDirectives);
    record("validatesArguments", settings.validatesArguments);
    record("disabledNames", settings.disabledNames);
    record("extraNames", settings.extraNames);
    return record.take();
}

// The container extension is the one built-in that stores something.
Value reflect(const MarkdownExtension& extension)
{
    // The cast also succeeds for classes derived from `ContainerExtension`. They list
    // `backgroundColor` as well, under their own class name, since `typeid` below looks at the
    // actual object. Any other extension prints as a name without fields.
    const auto* container = dynamic_cast<const ContainerExtension*>(&extension);
    if (!container)
        return object(extension);
    Record record(ViewTreeDumper::typeName(typeid(*container)));
    // In the configuration's list of extensions, an element is at depth 2 and this field at depth
    // 3, which is just within the printed range.
    record("backgroundColor", container->backgroundColor);
    return record.take();
}

Value reflect(const MarkdownDirective& directive)
{
    return object(directive);
}

// Has its own name because `ConfigurationDump::reflect` calls it. Inside that class the plain name
// `reflect` finds the static member first and hides the overloads here, so a function of the same
// name would make the member call itself.
Value reflectConfiguration(const MarkdownEditorConfiguration& c)
{
    Record record(Named<MarkdownEditorConfiguration>::name());
    // The labels of this list are the names at depth 1, so the calls set the order of the main
    // sections of the dump.
    record("theme", c.theme);
    record("services", c.services);
    record("bodySize", c.bodySize);
    record("bodyFontName", c.bodyFontName);
    record("bodyFontDesign", c.bodyFontDesign);
    record("markers", c.markers);
    record("codeBlock", c.codeBlock);
    record("inlineCode", c.inlineCode);
    record("table", c.table);
    record("lists", c.lists);
    record("taskCheckbox", c.taskCheckbox);
    record("headings", c.headings);
    record("imageEmbed", c.imageEmbed);
    record("blockLatex", c.blockLatex);
    record("inlineLatex", c.inlineLatex);
    record("blockquote", c.blockquote);
    record("thematicBreak", c.thematicBreak);
    record("link", c.link);
    record("paragraph", c.paragraph);
    record("overscroll", c.overscroll);
    record("dragSelection", c.dragSelection);
    record("safeAreaInsets", c.safeAreaInsets);
    record("scrollers", c.scrollers);
    record("textInsets", c.textInsets);
    record("readingWidth", c.readingWidth);
    record("rendersTablesDuringLiveResize", c.rendersTablesDuringLiveResize);
    record("spellChecking", c.spellChecking);
    record("heightBehavior", c.heightBehavior);
    record("rawSourceMode", c.rawSourceMode);
    record("focusMode", c.focusMode);
    record("typewriterMode", c.typewriterMode);
    record("inlinePlaceholder", c.inlinePlaceholder);
    record("extensions", c.extensions);
    record("cursorFollowsSpanInk", c.cursorFollowsSpanInk);
    record("directives", c.directives);
    record("directiveSettings", c.directiveSettings);
    return record.take();
}

// Composites deeper than this show their header line only.
constexpr int deepestListedParent = 2;

} // namespace

// Inside the class, `reflect` means the static member declared in the header. The whole tree is
// built before the first line is written. The result starts with `configuration:
// MarkdownEditorConfiguration`, and each line ends with a line feed, the last one included.
QString ConfigurationDump::describe(const MarkdownEditorConfiguration& configuration)
{
    QStringList lines;
    walk(reflect(configuration), QStringLiteral("configuration"), 0, lines);
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}

// Handles three shapes in a fixed order: text, no children, children. Lines are added to the
// caller's list, parents before their children, so recursion alone gives the layout.
void ConfigurationDump::walk(const Value& value, const QString& name, int depth, QStringList& lines)
{
    const QString indent(depth * 2, u' ');
    if (const std::optional<QString> text = scalar(value)) {
        lines << indent + name + QStringLiteral(" = ") + *text;
        return;
    }
    // Tested before the depth limit, so an empty or opaque value at the deepest level still gets
    // its ellipsis. Empty collections and objects with private state look the same here.
    if (value.children.empty()) {
        lines << indent + name + QStringLiteral(" = ") + value.type + QStringLiteral("(\u2026)");
        return;
    }
    // The header is written before the limit is checked, so a composite at depth 3 still shows its
    // name and type. The limit is 2: a composite at depth 2 lists its children at depth 3, and one
    // at depth 3 stops after this line.
    lines << indent + name + QStringLiteral(": ") + value.type;
    if (depth > deepestListedParent)
        return;
    for (const Value::Child& child : value.children)
        walk(child.value, child.label.value_or(QStringLiteral("?")), depth + 1, lines);
}

// Formats nothing itself: the text was fixed when the `reflect` overload built the node, so a
// change to number or string formats belongs there.
std::optional<QString> ConfigurationDump::scalar(const Value& value)
{
    return value.text;
}

ConfigurationDump::Value ConfigurationDump::reflect(const MarkdownEditorConfiguration& configuration)
{
    return reflectConfiguration(configuration);
}

} // namespace Kelvo
