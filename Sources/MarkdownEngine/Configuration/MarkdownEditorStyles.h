/*
 * Gathers the numbers and switches that decide how each Markdown element is drawn and how the view
 * scrolls, selects and checks spelling. Most records only carry values; a few also derive one,
 * such as a heading's multiplier, a paragraph's line height or the room below the text. The
 * records do not refer to one another, so each can be changed alone. Values are stored as given,
 * and any limiting happens in the method that reads them.
 */
#pragma once

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The per-element style records and the view policies an editor configuration carries.
// Each is a plain value compared field by field; a default-constructed record is its
// `default_()`. Lengths are in points, alphas are opacities from 0 to 1, factors and
// scales multiply a font's point size. Fields are declared in the order of their
// initializers, so aggregate initialization follows that order.

namespace MarkdownEngine {

struct MarkerStyle {
    double hiddenMarkerFontSize = 0.1;
    double inlineCodeMarkerAlpha = 0.45;
    double findMatchHighlightAlpha = 0.75;
    bool revealsMarkersOnActiveLine = true;

    // The empty braces take every field from its initializer, so a default is changed there and
    // nowhere else. The other records do the same.
    static MarkerStyle default_() { return {}; }
    // A new field joins the comparison by itself. Doubles compare exactly, and a NaN in a field
    // makes a record unequal even to its own copy.
    friend bool operator==(const MarkerStyle&, const MarkerStyle&) = default;
};

struct CodeBlockStyle {
    // A 15 point font gives code of 13.8 points.
    double fontSizeScale = 0.92;
    double paragraphSpacing = 0.35; // half of it is the spacing before
    double horizontalIndent = 12;
    double cornerRadius = 6;
    std::optional<QString> fontName; // none: the monospaced system font

    static CodeBlockStyle default_() { return {}; }
    friend bool operator==(const CodeBlockStyle&, const CodeBlockStyle&) = default;
};

struct InlineCodeStyle {
    double fontSizeScale = 0.92;
    double horizontalPadding = 3;
    double cornerRadius = 4;
    // An absent name and an empty one compare as different, though neither names a font.
    std::optional<QString> fontName;

    static InlineCodeStyle default_() { return {}; }
    friend bool operator==(const InlineCodeStyle&, const InlineCodeStyle&) = default;
};

// A field added here joins the comparison by itself but must be added to fingerprint by hand, or
// two tables that differ only in it would share a fingerprint.
struct TableStyle {
    double cellHorizontalPadding = 12;
    double cellVerticalPadding = 6;
    bool showsOuterBorder = true;
    bool showsColumnRules = true;
    double ruleAlpha = 0.45;
    // Absent is not the same as 0: the fingerprint shows it as -1, which no opacity from 0 to 1
    // can produce.
    std::optional<double> headerRuleAlpha = 0.7;
    double headerFillAlpha = 0.06;

    // "12.000,6.000,0.450,0.700,0.060truetrue" for the default; an absent header rule alpha shows -1.000.
    QString fingerprint() const;

    static TableStyle default_() { return {}; }
    friend bool operator==(const TableStyle&, const TableStyle&) = default;
};

struct ListStyle {
    bool helpersEnabled = true;
    bool autoClosePairsEnabled = true;
    double indentPerLevel = 24;
    int maximumNestingLevel = 6;
    double extraLineHeight = 2;
    // At a body size of 15 this is 3 points.
    std::optional<double> itemSpacingLines = 0.2; // a factor of the body size

    static ListStyle default_() { return {}; }
    friend bool operator==(const ListStyle&, const ListStyle&) = default;
};

struct TaskCheckboxStyle {
    QString uncheckedSymbolName = QStringLiteral("square");
    QString checkedSymbolName = QStringLiteral("checkmark.square.fill");

    static TaskCheckboxStyle default_() { return {}; }
    friend bool operator==(const TaskCheckboxStyle&, const TaskCheckboxStyle&) = default;
};

// Both lists are indexed by level, the first element being level 1, and may have different
// lengths. A list of 2.0 and 1.5 gives 1.5 to level 2 and to every deeper level.
struct HeadingStyle {
    static QList<double> defaultFontMultipliers();
    static QList<double> defaultTopSpacingEm();

    // At a body size of 15, level 1 is 28.5 points and level 6 stays at 15.
    QList<double> fontMultipliers = defaultFontMultipliers(); // 1.9, 1.55, 1.3, 1.16, 1.06, 1.0
    QList<double> topSpacingEm = defaultTopSpacingEm();       // 1.3, 1.15, 1.0, 0.9, 0.8, 0.7
    std::optional<QString> fontName;
    bool isBold = true;
    std::optional<double> bottomSpacingLines = 0.25;

    // 1 for an empty list; else the element at level - 1, clamped into the list.
    double fontMultiplier(int level) const;
    // 0 for an empty list; else clamped like fontMultiplier.
    double topSpacingEmFor(int level) const;

    static HeadingStyle default_() { return {}; }
    friend bool operator==(const HeadingStyle&, const HeadingStyle&) = default;
};

struct ImageEmbedStyle {
    double minimumWidth = 48;
    double fallbackMaxWidth = 620;
    double unreasonableMaxWidth = 4000;
    double paragraphSpacing = 0.5;
    double imageGap = 8;

    static ImageEmbedStyle default_() { return {}; }
    friend bool operator==(const ImageEmbedStyle&, const ImageEmbedStyle&) = default;
};

struct BlockLatexStyle {
    double paragraphSpacingBefore = 0.6;
    double paragraphSpacing = 0.6;
    double singleLetterPaddingBottom = 2;

    static BlockLatexStyle default_() { return {}; }
    friend bool operator==(const BlockLatexStyle&, const BlockLatexStyle&) = default;
};

struct InlineLatexStyle {
    double verticalPadding = 1;

    static InlineLatexStyle default_() { return {}; }
    friend bool operator==(const InlineLatexStyle&, const InlineLatexStyle&) = default;
};

struct BlockquoteStyle {
    double extraLineHeight = 4;
    // At 8 points a quote three deep is indented by 24.
    double calloutPadding = 8; // indent per quote depth

    static BlockquoteStyle default_() { return {}; }
    friend bool operator==(const BlockquoteStyle&, const BlockquoteStyle&) = default;
};

// Each mark is optional on its own. An unset mark and a character that has no mark both give none,
// so a caller of mark cannot tell them apart.
struct ThematicBreakStyle {
    struct Mark {
        QString text;
        double scale = 1;
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    // U+2014 is the em dash; at a font size of 20 its scale makes it 11 points.
    std::optional<Mark> dashMark = Mark{QString(QChar(0x2014)), 0.55};
    // U+2733 is the eight spoked asterisk, drawn at 15 points when the font size is 20.
    std::optional<Mark> asteriskMark = Mark{QString(QChar(0x2733)), 0.75};
    std::optional<Mark> underscoreMark = Mark{QStringLiteral("_"), 0.9};

    // "-", "*" and "_" give their marks; any other character none.
    std::optional<Mark> mark(QChar character) const;

    static ThematicBreakStyle default_() { return {}; }
    friend bool operator==(const ThematicBreakStyle&, const ThematicBreakStyle&) = default;
};

struct LinkStyle {
    double activeLinkAlpha = 1;
    double incompleteLinkAlpha = 1;
    double underlineAlpha = 0.35;

    static LinkStyle default_() { return {}; }
    friend bool operator==(const LinkStyle&, const LinkStyle&) = default;
};

// The line height comes from either the factor or the extra spacing, never from both. The metrics
// leave blankLineFactor out, so changing it does not alter their result.
struct ParagraphStyle {
    struct Metrics {
        double lineHeight = 0;
        double spacing = 0;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    double spacingFactor = 0.55;
    double lineHeightExtraSpacing = 4;
    // While this holds a value, lineHeightExtraSpacing has no effect on the metrics; reset it to
    // make the extra spacing count.
    std::optional<double> lineHeightFactor = 1.35; // none: the font size plus the extra spacing
    double blankLineFactor = 0.7;

    Metrics metrics(double pointSize) const;

    static ParagraphStyle default_() { return {}; }
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// View policies.

struct OverscrollPolicy {
    double percent = 0.35;
    // This limit is applied last, so it wins if minPoints is set above it.
    double maxPoints = 260;
    double minPoints = 56;
    double activationStartFraction = 0.35;
    double activationRangeFraction = 0.5;

    // The visible height times percent, raised to minPoints, then lowered to maxPoints.
    double bottomInset(double visibleHeight) const;
    // Unlike the bottom inset this has no lower or upper limit: a height of 800 gives 400, and a
    // height of 0 gives 0.
    double activationRange(double visibleHeight) const { return visibleHeight * activationRangeFraction; }

    static OverscrollPolicy default_() { return {}; }
    friend bool operator==(const OverscrollPolicy&, const OverscrollPolicy&) = default;
};

struct DragSelectionPolicy {
    double movementThreshold = 3;
    double edgeTriggerDistance = 28;
    // At 60 ticks a second, steps of 6 points add up to 360 points a second, so changing either
    // field changes the speed.
    double scrollStepPerTick = 6;
    double ticksPerSecond = 60;

    static DragSelectionPolicy default_() { return {}; }
    friend bool operator==(const DragSelectionPolicy&, const DragSelectionPolicy&) = default;
};

// In braces the order is top, leading, trailing, bottom, which is not the left, top, right, bottom
// of QMargins.
struct SafeAreaInsets {
    double top = 0;
    double leading = 0;
    double trailing = 0;
    double bottom = 0;

    static SafeAreaInsets default_() { return {}; }
    friend bool operator==(const SafeAreaInsets&, const SafeAreaInsets&) = default;
};

struct ScrollersPolicy {
    bool hasVerticalScroller = true;
    bool hasHorizontalScroller = false;
    bool autohidesScrollers = true;

    // Only the hiding is switched off, in a copy. A scroller the policy lacks is not added, so
    // hidden().alwaysVisible() still shows none.
    ScrollersPolicy alwaysVisible() const { return {hasVerticalScroller, hasHorizontalScroller, false}; }

    static ScrollersPolicy default_() { return {}; }
    static ScrollersPolicy hidden() { return {false, false, true}; }
    // Equal to the default policy as it stands, but spelled out, so it keeps its meaning if the
    // initializers change.
    static ScrollersPolicy vertical() { return {true, false, true}; }
    static ScrollersPolicy both() { return {true, true, true}; }
    friend bool operator==(const ScrollersPolicy&, const ScrollersPolicy&) = default;
};

struct TextInsets {
    double horizontal = 0;
    double vertical = 0;

    static TextInsets default_() { return {}; }
    friend bool operator==(const TextInsets&, const TextInsets&) = default;
};

struct SpellCheckingPolicy {
    bool continuousSpellChecking = false;
    bool grammarChecking = false;
    bool automaticSpellingCorrection = false;
    bool automaticQuoteSubstitution = false;

    static SpellCheckingPolicy default_() { return {}; }
    // The values go by position: a fifth switch would keep its initializer here until another true
    // is added.
    static SpellCheckingPolicy all() { return {true, true, true, true}; }
    friend bool operator==(const SpellCheckingPolicy&, const SpellCheckingPolicy&) = default;
};

enum class HeightBehavior { scrolls, fitsContent };

// Looks at the height behaviour alone; ScrollersPolicy::hasVerticalScroller is a separate setting
// that this does not consult.
inline bool wantsVerticalScroller(HeightBehavior behavior)
{
    return behavior == HeightBehavior::scrolls;
}

} // namespace MarkdownEngine
