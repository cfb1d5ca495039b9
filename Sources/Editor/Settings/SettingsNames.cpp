/*
 * Translates the settings' enumerations to and from their stored texts, and gives their labels,
 * fonts and measures. Font choices share one table indexed by the enumeration's value. Widths,
 * spacings and languages use switches, and their fromRawValue() searches for the text that
 * rawValue() gives, so reading and writing cannot drift apart. The language choice is special: it
 * is worked out from the first entry of a list in user defaults and is lossy for tags outside the
 * three offered languages.
 */
#include "Editor/Settings/SettingsNames.h"

#include "Editor/Localized.h"

#include <cmath>

namespace Editor {

namespace {

using Design = MarkdownEngine::MarkdownFont::Design;

// One font choice. The design serves on its own when there is no family, and as the fallback when
// the family cannot be resolved. A label with localizedLabel false is shown as written.
struct FontRow {
    EditorFontKind kind;
    const char16_t* stored;
    const char16_t* label;
    bool localizedLabel;
    const char16_t* family; // null for the design choices
    Design design;
};

// Families Debian lacks resolve through MarkdownFont's stand-in table.
constexpr FontRow fontRows[] = {
    {EditorFontKind::theme, u"theme", u"Follow Theme", true, nullptr, Design::serif},
    {EditorFontKind::system, u"system", u"Default", true, nullptr, Design::system},
    {EditorFontKind::serif, u"system-serif", u"Serif", true, nullptr, Design::serif},
    {EditorFontKind::rounded, u"system-rounded", u"Rounded", true, nullptr, Design::rounded},
    {EditorFontKind::monospaced, u"monospaced", u"Monospaced", true, nullptr, Design::monospaced},
    {EditorFontKind::pingFang, u"pingfang-sc", u"PingFang SC", true, u"PingFang SC", Design::system},
    {EditorFontKind::songti, u"songti-sc", u"Songti SC", true, u"Songti SC", Design::serif},
    {EditorFontKind::kaiti, u"kaiti-sc", u"Kaiti SC", true, u"Kaiti SC", Design::serif},
    {EditorFontKind::heiti, u"heiti-sc", u"Heiti SC", true, u"Heiti SC", Design::system},
    {EditorFontKind::hiragino, u"hiragino-sans", u"Hiragino Sans", false, u"Hiragino Sans", Design::system},
    {EditorFontKind::georgia, u"georgia", u"Georgia", false, u"Georgia", Design::serif},
    {EditorFontKind::iowan, u"iowan-old-style", u"Iowan Old Style", false, u"Iowan Old Style", Design::serif},
    {EditorFontKind::menlo, u"menlo", u"Menlo", false, u"Menlo", Design::monospaced},
};

// Finds the row by position with no bounds check, so the table must keep the order of the
// enumeration: serif has the value 2 and must be the third row. A new choice needs its row in the
// same place.
const FontRow& row(EditorFontKind kind)
{
    return fontRows[int(kind)];
}

// Copies up to the terminating zero, so the table can hold plain literals.
QString text(const char16_t* value)
{
    return QString::fromUtf16(value);
}

} // namespace

namespace EditorFontKinds {

QString rawValue(EditorFontKind kind)
{
    return text(row(kind).stored);
}

// Matches whole texts with case: "system-serif" is found, "Serif" is not. Aliases are left to
// fromStored().
std::optional<EditorFontKind> fromRawValue(QStringView value)
{
    for (const FontRow& candidate : fontRows)
        if (value == QStringView(candidate.stored))
            return candidate.kind;
    return std::nullopt;
}

EditorFontKind fromStored(const std::optional<QString>& value)
{
    // Nothing stored means serif, not the theme's font.
    if (!value)
        return EditorFontKind::serif;
    if (const auto kind = fromRawValue(*value))
        return *kind;
    // The aliases come after the table, so an exact stored text wins. "system-monospaced" is in no
    // row and is caught below, while "monospaced" has already matched its row.
    if (*value == u"default" || *value == u"system-sans" || *value == u"sans")
        return EditorFontKind::system;
    if (*value == u"serif")
        return EditorFontKind::serif;
    if (*value == u"rounded")
        return EditorFontKind::rounded;
    if (*value == u"system-monospaced")
        return EditorFontKind::monospaced;
    return EditorFontKind::serif;
}

QString label(EditorFontKind kind)
{
    const FontRow& entry = row(kind);
    return entry.localizedLabel ? Localized::string(text(entry.label)) : text(entry.label);
}

// None marks a design choice; isAvailable() and font() both rely on that to skip the family
// lookup.
std::optional<QString> familyName(EditorFontKind kind)
{
    if (!row(kind).family)
        return std::nullopt;
    return text(row(kind).family);
}

Design design(EditorFontKind kind)
{
    return row(kind).design;
}

bool isAvailable(EditorFontKind kind)
{
    const auto family = familyName(kind);
    // Design choices count as available without a lookup.
    return !family || MarkdownEngine::MarkdownFont::resolvedFamily(*family).has_value();
}

// Gives a font in every case: an unresolved family falls through to the row's design, so menlo
// becomes the monospaced design and songti the serif one.
QFont font(EditorFontKind kind, double size, QFont::Weight weight)
{
    if (const auto family = familyName(kind))
        if (MarkdownEngine::MarkdownFont::resolvedFamily(*family))
            return MarkdownEngine::MarkdownFont::named(*family, size, weight);
    return MarkdownEngine::MarkdownFont::font(design(kind), size, weight);
}

QString postScriptName(EditorFontKind kind)
{
    switch (kind) {
    case EditorFontKind::theme:
    case EditorFontKind::system:
        return {};
    case EditorFontKind::serif:
        return MarkdownEngine::MarkdownFont::systemSerif();
    case EditorFontKind::rounded:
        return MarkdownEngine::MarkdownFont::systemRounded();
    case EditorFontKind::monospaced:
        return MarkdownEngine::MarkdownFont::systemMonospaced();
    default:
        // Covers the eight named families. It asks the finished font, so for an unresolved family
        // this is the name of the fallback and not the one in the table.
        return font(kind, 15).family();
    }
}

} // namespace EditorFontKinds

namespace LineWidths {

QString rawValue(LineWidth width)
{
    switch (width) {
    case LineWidth::narrow:
        return QStringLiteral("narrow");
    case LineWidth::medium:
        return QStringLiteral("medium");
    case LineWidth::wide:
        return QStringLiteral("wide");
    }
    // Reached only by a value outside the enumeration. With no default in the switch, compilers
    // can warn when a new case is left out.
    return {};
}

std::optional<LineWidth> fromRawValue(QStringView value)
{
    // A case missing from allCases could be written but not read back.
    for (const LineWidth width : allCases)
        if (value == rawValue(width))
            return width;
    return std::nullopt;
}

QString label(LineWidth width)
{
    switch (width) {
    case LineWidth::narrow:
        return Localized::string(QStringLiteral("Narrow"));
    case LineWidth::medium:
        return Localized::string(QStringLiteral("Medium"));
    case LineWidth::wide:
        return Localized::string(QStringLiteral("Wide"));
    }
    return {};
}

std::optional<double> contentWidth(LineWidth width)
{
    switch (width) {
    case LineWidth::narrow:
        return 640.0;
    case LineWidth::medium:
        return 820.0;
    case LineWidth::wide:
        // Wide has no column width at all, and the overload below passes that none on.
        return std::nullopt;
    }
    return std::nullopt;
}

// Medium at size 18 has the scale 18 / 15 = 1.2 and gives 820 * 1.2 = 984. At size 10 the scale
// 0.67 is raised to 0.8, giving 656; narrow at size 40 is held at 2.0, giving 1280.
std::optional<double> contentWidth(LineWidth width, double fontSize)
{
    const auto base = contentWidth(width);
    if (!base)
        return std::nullopt;
    double scale = fontSize / 15.0;
    // Written as a negation so that a size that is not a number also ends at 0.8: each comparison
    // with NaN is false, and a plain "scale < 0.8" would let it through.
    if (!(scale > 0.8))
        scale = 0.8;
    if (scale > 2.0)
        scale = 2.0;
    // Keeps the column a whole number: narrow at size 16 is 682.67 and becomes 683.
    return std::round(*base * scale);
}

} // namespace LineWidths

namespace LineSpacings {

QString rawValue(LineSpacing spacing)
{
    switch (spacing) {
    case LineSpacing::compact:
        return QStringLiteral("compact");
    case LineSpacing::standard:
        return QStringLiteral("standard");
    case LineSpacing::relaxed:
        return QStringLiteral("relaxed");
    }
    return {};
}

std::optional<LineSpacing> fromRawValue(QStringView value)
{
    // Only the exact lower-case texts match; the caller decides what none falls back to.
    for (const LineSpacing spacing : allCases)
        if (value == rawValue(spacing))
            return spacing;
    return std::nullopt;
}

QString label(LineSpacing spacing)
{
    switch (spacing) {
    case LineSpacing::compact:
        return Localized::string(QStringLiteral("Compact"));
    case LineSpacing::standard:
        return Localized::string(QStringLiteral("Standard"));
    case LineSpacing::relaxed:
        return Localized::string(QStringLiteral("Relaxed"));
    }
    return {};
}

double factor(LineSpacing spacing)
{
    switch (spacing) {
    case LineSpacing::compact:
        return 1.3;
    case LineSpacing::standard:
        return 1.5;
    case LineSpacing::relaxed:
        return 1.75;
    }
    // The same as standard, for a value outside the enumeration.
    return 1.5;
}

} // namespace LineSpacings

namespace AppLanguages {

namespace {
// Holds a list of language tags in order of preference, not a single text.
const QString languagesKey = QStringLiteral("AppleLanguages");
}

// Apart from "system", these texts double as the language tags that apply() stores, so changing
// one changes what goes into the list.
QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::english:
        return QStringLiteral("en");
    case AppLanguage::japanese:
        return QStringLiteral("ja");
    case AppLanguage::chinese:
        return QStringLiteral("zh-Hans");
    }
    return {};
}

std::optional<AppLanguage> fromRawValue(QStringView value)
{
    for (const AppLanguage language : allCases)
        if (value == rawValue(language))
            return language;
    return std::nullopt;
}

// Language names stand in their own language and are not localized, so users can find theirs
// whatever language the window is in.
QString label(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return Localized::string(QStringLiteral("System"));
    case AppLanguage::english:
        return QStringLiteral("English");
    case AppLanguage::japanese:
        return QStringLiteral("日本語");
    case AppLanguage::chinese:
        return QStringLiteral("简体中文");
    }
    return {};
}

std::optional<QString> tag(AppLanguage language)
{
    // "system" is no language tag; none tells apply() to remove the key.
    if (language == AppLanguage::system)
        return std::nullopt;
    return rawValue(language);
}

AppLanguage current(const Platform::UserDefaults& defaults)
{
    const auto languages = defaults.stringList(languagesKey);
    // first() must not be called on an empty list, so that case counts as no choice.
    if (!languages || languages->isEmpty())
        return AppLanguage::system;
    const QString& first = languages->first();
    // Compares the start only, so regional tags count: "en-GB" gives english, and "zh-Hant" gives
    // chinese although that choice stores "zh-Hans". Later entries are ignored: "fr" followed by
    // "en" gives system.
    if (first.startsWith(u"zh"))
        return AppLanguage::chinese;
    if (first.startsWith(u"ja"))
        return AppLanguage::japanese;
    if (first.startsWith(u"en"))
        return AppLanguage::english;
    return AppLanguage::system;
}

// Replaces the whole list, so further languages that stood in it are lost. The entry stored is one
// that current() reads back as the same choice.
void apply(AppLanguage language, Platform::UserDefaults& defaults)
{
    if (const auto languageTag = tag(language))
        defaults.set(languagesKey, QStringList{*languageTag});
    else
        defaults.remove(languagesKey);
}

} // namespace AppLanguages

namespace SettingsKey {

const QStringList& all()
{
    // Built once, on the first call. It is kept by hand, so a new key in SettingsKey must be added
    // here too; "AppleLanguages" and the keys private to EditorSettings are not in it.
    static const QStringList keys{theme,
                                  font,
                                  fontSize,
                                  lineWidth,
                                  lineSpacing,
                                  stylesBarVisible,
                                  wordCountVisible,
                                  outlineVisible,
                                  typewriterMode,
                                  focusMode,
                                  spellChecking,
                                  canCheckForUpdates,
                                  defaultFolderPath,
                                  defaultFolderSeeded};
    return keys;
}

} // namespace SettingsKey

} // namespace Editor
