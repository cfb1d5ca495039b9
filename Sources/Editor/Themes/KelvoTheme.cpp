/*
 * Answers colour, font and label questions about one theme file and turns it into what the editor,
 * the diagrams and the sidebar take. Reads go through string keys: `color` finds a stored field, a
 * callout or a colour derived from other fields, and `chromeColor` does the same for the window's
 * fields. The setters change the field and also keep the typed text in `file.rawTexts`. Unset
 * colours stay empty up to the conversions at the end, where `theme`, `diagramPalette` and
 * `sidebarStyle` put system colours in their place, while `patch` passes the gaps on.
 */
#include "Editor/Themes/KelvoTheme.h"

#include "Editor/Localized.h"
#include "Editor/Rendering/HighlightJSEngine.h"
#include "Editor/Themes/ThemeColor.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace Editor {

namespace {

using Platform::SystemColor;
using Platform::systemColor;

// What follows this prefix in a key is the callout's kind, used as it stands to look into
// `colors.callouts`.
const QString calloutPrefix = QStringLiteral("callout.");

// Editor colour keys that name a stored field, with their file keys.
struct StoredKey {
    // The name callers use, which may differ from the file's: "bodyText" here is "text" in the
    // file.
    const char16_t* key;
    const char16_t* fileKey; // member of "editor" ("background" of "editor.code" for codeBackground)
    std::optional<QColor> ThemeFile::Colors::*field;
};

// Both reading and writing go through this table. A derived key such as "marker" must stay out of
// it: `color` would stop at the field named here, and `setColor` would start to accept the key.
constexpr StoredKey storedKeys[] = {
    {u"background", u"background", &ThemeFile::Colors::background},
    {u"bodyText", u"text", &ThemeFile::Colors::text},
    {u"mutedText", u"muted text", &ThemeFile::Colors::mutedText},
    {u"disabledText", u"disabled text", &ThemeFile::Colors::disabledText},
    {u"headingMarker", u"heading marker", &ThemeFile::Colors::headingMarker},
    {u"link", u"link", &ThemeFile::Colors::link},
    {u"highlightColor", u"highlight", &ThemeFile::Colors::highlight},
    {u"findMatchHighlight", u"find match", &ThemeFile::Colors::findMatch},
    {u"strikethroughColor", u"strikethrough", &ThemeFile::Colors::strikethrough},
    {u"codeBackground", u"background", &ThemeFile::Colors::codeBackground},
};

// The match is exact, case included. Null means the key is a callout, a derived colour or unknown,
// and the caller has to tell which.
const StoredKey* storedKey(const QString& key)
{
    for (const StoredKey& stored : storedKeys)
        if (key == QStringView(stored.key))
            return &stored;
    return nullptr;
}

// Gives a pointer to a member, not a colour: it must be tested for null before it is applied to a
// `Chrome`, since null stands for an unknown key.
std::optional<QColor> ThemeFile::Chrome::*chromeField(const QString& key)
{
    for (const auto& member : ThemeFileKeys::window)
        if (key == QStringView(member.key))
            return member.field;
    return nullptr;
}

// Candidates may be optionals or plain colours, tried from left to right. A plain colour always
// counts as set, so it belongs last, as the fallback; if all are empty optionals, the result is an
// invalid QColor.
template <typename... Colors> QColor firstSet(const Colors&... colors)
{
    QColor result;
    bool found = false;
    const auto take = [&](const auto& candidate) {
        if (found)
            return;
        // Decided at compile time, because a plain QColor cannot be tested or dereferenced the way
        // an optional can.
        if constexpr (std::is_same_v<std::decay_t<decltype(candidate)>, QColor>) {
            result = candidate;
            found = true;
        } else if (candidate) {
            result = *candidate;
            found = true;
        }
    };
    (take(colors), ...);
    return result;
}

// The fallback for highlights: the alpha keeps the text beneath it readable, which the opaque
// system yellow would not do as well.
QColor yellowAt35()
{
    QColor yellow = systemColor(SystemColor::systemYellow);
    yellow.setAlphaF(0.35f);
    return yellow;
}

// A font name resolved for the editor: a family (none for a design keyword) and a design.
struct ResolvedFont {
    std::optional<QString> family;
    MarkdownEngine::MarkdownFont::Design design;
};

// Nothing comes back for an unset, blank or unresolvable name, and `applyTypography` then leaves
// its configuration alone. A design keyword gives a design without a family; any other name has to
// resolve to a family.
std::optional<ResolvedFont> resolveFont(const std::optional<QString>& name)
{
    using Design = MarkdownEngine::MarkdownFont::Design;
    if (!name)
        return std::nullopt;
    const QString trimmed = Platform::trimmedWhitespaceAndNewlines(*name).toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only the keyword test uses the lowercased name, so " Serif " is the serif keyword; the
    // family lookup below gets the trimmed name in its own spelling.
    const QString keyword = Platform::Unicode::lowercased(trimmed);
    if (keyword == u"system" || keyword == u"default" || keyword == u"system-sans" || keyword == u"sans")
        return ResolvedFont{std::nullopt, Design::system};
    if (keyword == u"system-serif" || keyword == u"serif")
        return ResolvedFont{std::nullopt, Design::serif};
    if (keyword == u"system-rounded" || keyword == u"rounded")
        return ResolvedFont{std::nullopt, Design::rounded};
    if (keyword == u"monospaced" || keyword == u"system-monospaced")
        return ResolvedFont{std::nullopt, Design::monospaced};
    // Linux names fonts by family; a family Debian lacks may have a stand-in.
    if (const auto family = MarkdownEngine::MarkdownFont::resolvedFamily(trimmed))
        return ResolvedFont{*family, Design::serif};
    return std::nullopt;
}

} // namespace

// Only a user's theme has a file location; any other origin gives nothing.
std::optional<Platform::FileURL> KelvoTheme::Origin::url() const
{
    if (const auto* user = std::get_if<User>(&value))
        return user->url;
    return std::nullopt;
}

// `fontRoleFromRawValue` compares against these strings, so a change here changes what it accepts
// too.
QString KelvoTheme::rawValue(FontRole role)
{
    switch (role) {
    case FontRole::heading:
        return QStringLiteral("heading");
    case FontRole::text:
        return QStringLiteral("text");
    case FontRole::code:
        return QStringLiteral("code");
    }
    // Reached only by a value outside the enum. The switch has no default case, so a compiler can
    // warn when a new role is not handled.
    return {};
}

// Goes through the roles and compares with `rawValue`, so the two directions cannot drift apart.
// Case counts: "Code" gives nothing.
std::optional<KelvoTheme::FontRole> KelvoTheme::fontRoleFromRawValue(QStringView text)
{
    for (const FontRole role : allFontRoles)
        if (text == rawValue(role))
            return role;
    return std::nullopt;
}

QString KelvoTheme::label(FontRole role)
{
    switch (role) {
    case FontRole::heading:
        return Localized::string(QStringLiteral("Heading Font"));
    case FontRole::text:
        return Localized::string(QStringLiteral("Text Font"));
    case FontRole::code:
        return Localized::string(QStringLiteral("Code Font"));
    }
    return {};
}

KelvoTheme::KelvoTheme(QString id, ThemeFile file, Origin origin, std::optional<QString> problem)
    : id(std::move(id))
    , file(std::move(file))
    , origin(std::move(origin))
    , problem(std::move(problem))
{
}

// Stands in for a file that could not be used: a `ThemeFile` made from the id alone, with the
// user's URL and the problem kept beside it.
KelvoTheme KelvoTheme::unreadable(const QString& id, const QString& problem, const Platform::FileURL& url)
{
    return KelvoTheme(id, ThemeFile(id), Origin::user(url), problem);
}

// Every key the editor side reads, derived ones included. The order is also the order of
// `missingKeys`. The list is built on the first call, and the reference stays valid afterwards.
const QStringList& KelvoTheme::colorKeys()
{
    static const QStringList keys{
        u"background"_qs,
        u"bodyText"_qs,
        u"mutedText"_qs,
        u"disabledText"_qs,
        u"headingMarker"_qs,
        u"marker"_qs,
        u"link"_qs,
        u"incompleteLink"_qs,
        u"findMatchHighlight"_qs,
        u"findCurrentMatchHighlight"_qs,
        u"latexLightModeText"_qs,
        u"latexDarkModeText"_qs,
        u"strikethroughColor"_qs,
        u"highlightColor"_qs,
        u"codeBackground"_qs,
        u"quoteBar"_qs,
        u"callout.note"_qs,
        u"callout.tip"_qs,
        u"callout.important"_qs,
        u"callout.warning"_qs,
        u"callout.caution"_qs,
    };
    return keys;
}

// The keys `setColor` can store: the ten of `storedKeys` and the five callouts. The six left out,
// such as "marker" and "quoteBar", are derived in `color` and change with their sources.
const QStringList& KelvoTheme::editableKeys()
{
    static const QStringList keys{
        u"background"_qs,        u"bodyText"_qs,           u"mutedText"_qs,
        u"disabledText"_qs,      u"headingMarker"_qs,      u"link"_qs,
        u"highlightColor"_qs,    u"findMatchHighlight"_qs, u"strikethroughColor"_qs,
        u"codeBackground"_qs,    u"callout.note"_qs,       u"callout.tip"_qs,
        u"callout.important"_qs, u"callout.warning"_qs,    u"callout.caution"_qs,
    };
    return keys;
}

// Holds one label for each entry of `colorKeys`, so a key added there needs one here. The labels
// are plain English and are not passed through `Localized::string`, unlike those of `label`.
const std::map<QString, QString>& KelvoTheme::colorLabels()
{
    static const std::map<QString, QString> labels{
        {u"background"_qs, u"Background"_qs},
        {u"bodyText"_qs, u"Text"_qs},
        {u"mutedText"_qs, u"Secondary Text"_qs},
        {u"disabledText"_qs, u"Disabled"_qs},
        {u"headingMarker"_qs, u"Heading Marker"_qs},
        {u"marker"_qs, u"Syntax Marker"_qs},
        {u"link"_qs, u"Link"_qs},
        {u"incompleteLink"_qs, u"Unresolved Link"_qs},
        {u"findMatchHighlight"_qs, u"Find Match"_qs},
        {u"findCurrentMatchHighlight"_qs, u"Current Find Match"_qs},
        {u"latexLightModeText"_qs, u"Math on Light"_qs},
        {u"latexDarkModeText"_qs, u"Math on Dark"_qs},
        {u"strikethroughColor"_qs, u"Strikethrough"_qs},
        {u"highlightColor"_qs, u"Highlight"_qs},
        {u"codeBackground"_qs, u"Code Background"_qs},
        {u"quoteBar"_qs, u"Quote Bar"_qs},
        {u"callout.note"_qs, u"Note Callout"_qs},
        {u"callout.tip"_qs, u"Tip Callout"_qs},
        {u"callout.important"_qs, u"Important Callout"_qs},
        {u"callout.warning"_qs, u"Warning Callout"_qs},
        {u"callout.caution"_qs, u"Caution Callout"_qs},
    };
    return labels;
}

const QStringList& KelvoTheme::chromeKeys()
{
    // Built from the table `chromeField` searches, so each key listed here is one that
    // `chromeColor` and `setChromeColor` know.
    static const QStringList keys = [] {
        QStringList result;
        for (const auto& member : ThemeFileKeys::window)
            result << QString::fromUtf16(member.key);
        return result;
    }();
    return keys;
}

// Written by hand, unlike `chromeKeys`: a member added to the window table gets no label until it
// is added here. The keys are the file's own, spaces included.
const std::map<QString, QString>& KelvoTheme::chromeLabels()
{
    static const std::map<QString, QString> labels{
        {u"background"_qs, u"Window Background"_qs},
        {u"sidebar"_qs, u"Sidebar"_qs},
        {u"selection"_qs, u"Selection"_qs},
        {u"selection marker"_qs, u"Selection Marker"_qs},
        {u"text"_qs, u"Window Text"_qs},
        {u"secondary text"_qs, u"Secondary Text"_qs},
        {u"line"_qs, u"Hairline"_qs},
        {u"surface"_qs, u"Surface"_qs},
        {u"control"_qs, u"Control"_qs},
        {u"accent"_qs, u"Accent"_qs},
        {u"field"_qs, u"Field"_qs},
    };
    return labels;
}

bool KelvoTheme::isChromeKey(const QString& key)
{
    return chromeField(key) != nullptr;
}

// The file's name serves as the lookup text for the translation, as the fixed labels do in
// `label`.
QString KelvoTheme::displayName() const
{
    return Localized::string(file.name);
}

// An empty result has several causes: no syntax theme chosen, no application object, a call from
// another thread, or a theme the engine does not find. Callers cannot tell them apart.
std::optional<QColor> KelvoTheme::syntaxBackground() const
{
    // The highlight.js engine's theme cache belongs to the main thread.
    if (!file.syntaxTheme || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return std::nullopt;
    if (const SyntaxTheme* theme = HighlightJSEngine::shared().theme(*file.syntaxTheme))
        return theme->background;
    return std::nullopt;
}

std::optional<QString> KelvoTheme::font(FontRole role) const
{
    switch (role) {
    case FontRole::heading:
        return file.headingFont;
    case FontRole::text:
        return file.textFont;
    case FontRole::code:
        return file.codeFont;
    }
    return std::nullopt;
}

// Depends only on whether the theme is dark; no colour of the file changes it.
QColor KelvoTheme::tagColor() const
{
    return MarkdownEngine::MarkdownEditorTheme::defaultTag(isDark());
}

// Looks among stored fields first, then callouts, then derived colours. Empty means that the key
// is unknown or that the colour and its sources are unset; no system colour is filled in, except
// as the starting point of the current find match.
std::optional<QColor> KelvoTheme::color(const QString& key) const
{
    const ThemeFile::Colors& colors = file.colors;
    // A stored key ends the search here even when its field is unset, so the empty optional
    // reaches the caller.
    if (const StoredKey* stored = storedKey(key))
        return colors.*stored->field;
    if (key.startsWith(calloutPrefix)) {
        // "callout.tip" looks up "tip". The map is searched with `find` because the theme is const
        // and a lookup must not add an entry.
        const auto found = colors.callouts.find(key.sliced(calloutPrefix.size()));
        if (found == colors.callouts.end())
            return std::nullopt;
        return found->second;
    }
    if (key == u"marker")
        return colors.headingMarker;
    if (key == u"incompleteLink") {
        // An unresolved link borrows the caution callout's colour. Without one it looks like any
        // other link, and it is empty only when the link colour is unset as well.
        if (const auto caution = colors.callouts.find(QStringLiteral("caution")); caution != colors.callouts.end())
            return caution->second;
        return colors.link;
    }
    // Starts from system yellow when no find match colour is set, so there is always a colour to
    // saturate. `theme` relies on this: it dereferences this key's value without testing it.
    if (key == u"findCurrentMatchHighlight")
        return ThemeColor::saturated(colors.findMatch.value_or(systemColor(SystemColor::systemYellow)), 1.35);
    // Both math keys give the one text colour, whatever the theme's appearance; they differ only
    // in the fallbacks `theme` chooses, black and white.
    if (key == u"latexLightModeText" || key == u"latexDarkModeText")
        return colors.text;
    // The one editor key that takes a window colour first: the hairline, then the heading marker.
    if (key == u"quoteBar")
        return file.chrome.hairline ? file.chrome.hairline : colors.headingMarker;
    return std::nullopt;
}

// Black also stands for an unset or unknown key. Where that difference matters, use `color` or
// `missingKeys`.
QString KelvoTheme::hex(const QString& key) const
{
    const auto value = color(key);
    return value ? ThemeColor::hexString(*value) : QStringLiteral("#000000");
}

// Unset keys are left out rather than written as black, and derived colours are included under
// their own keys.
std::map<QString, QString> KelvoTheme::colors() const
{
    std::map<QString, QString> result;
    for (const QString& key : colorKeys())
        if (const auto value = color(key))
            result[key] = ThemeColor::hexString(*value);
    return result;
}

// A derived key is missing when its sources are: with no text colour set, "bodyText",
// "latexLightModeText" and "latexDarkModeText" are all listed.
QStringList KelvoTheme::missingKeys() const
{
    QStringList result;
    for (const QString& key : colorKeys())
        if (!color(key))
            result << key;
    return result;
}

// Empty both for an unknown key and for a known one that is unset; `isChromeKey` tells the two
// apart.
std::optional<QColor> KelvoTheme::chromeColor(const QString& key) const
{
    const auto field = chromeField(key);
    if (!field)
        return std::nullopt;
    return file.chrome.*field;
}

std::optional<QString> KelvoTheme::chromeHex(const QString& key) const
{
    const auto value = chromeColor(key);
    if (!value)
        return std::nullopt;
    return ThemeColor::hexString(*value);
}

void KelvoTheme::setColor(const QString& text, const QString& key)
{
    const std::optional<QColor> value = ThemeFile::color(text);
    if (key.startsWith(calloutPrefix)) {
        const QString kind = key.sliced(calloutPrefix.size());
        // The kind is not checked against the known callouts, so any text after the prefix gets an
        // entry.
        file.rawTexts[ThemeFileKeys::rawKey(u"editor.callouts", kind)] = text;
        if (value)
            file.colors.callouts[kind] = *value;
        return;
    }
    const StoredKey* stored = storedKey(key);
    // Derived and unknown keys end here, before anything is written, so they leave no raw text
    // behind.
    if (!stored)
        return;
    // Two stored keys share the file key "background". The section keeps them apart; without it,
    // setting the code background would replace the raw text of the page background.
    const QStringView section = key == u"codeBackground" ? QStringView(u"editor.code") : QStringView(u"editor");
    file.rawTexts[ThemeFileKeys::rawKey(section, stored->fileKey)] = text;
    // Assigned even when empty: text that gives no colour clears the field, while the raw text
    // above still holds what was typed.
    file.colors.*stored->field = value;
}

// Window keys are the file's own keys, so the key goes into the raw text's name unchanged. An
// unknown key changes nothing.
void KelvoTheme::setChromeColor(const QString& text, const QString& key)
{
    const auto field = chromeField(key);
    if (!field)
        return;
    file.rawTexts[ThemeFileKeys::rawKey(u"window", key)] = text;
    file.chrome.*field = ThemeFile::color(text);
}

// Empty text counts as no note, so this setter does not leave a present but empty note in the
// file.
void KelvoTheme::setNote(const std::optional<QString>& note)
{
    if (!note || note->isEmpty())
        file.note.reset();
    else
        file.note = note;
}

void KelvoTheme::setSyntaxTheme(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        file.syntaxTheme.reset();
    else
        file.syntaxTheme = name;
}

// A blank name removes the role's font. Any other is stored as typed, spaces around it included,
// because `resolveFont` trims it on use.
void KelvoTheme::setFont(const std::optional<QString>& name, FontRole role)
{
    std::optional<QString> stored;
    if (name && !Platform::trimmedWhitespace(*name).isEmpty())
        stored = name;
    switch (role) {
    case FontRole::heading:
        file.headingFont = stored;
        break;
    case FontRole::text:
        file.textFont = stored;
        break;
    case FontRole::code:
        file.codeFont = stored;
        break;
    }
}

// Gives a complete editor theme: whatever `color` leaves empty is filled from the system colours,
// which suits callers that cannot work with gaps. `patch` is the counterpart that keeps them.
MarkdownEngine::MarkdownEditorTheme KelvoTheme::theme() const
{
    const auto or_ = [this](const char16_t* key, SystemColor fallback) {
        const auto value = color(QString::fromUtf16(key));
        return value ? *value : systemColor(fallback);
    };
    // The find match and the highlight are painted behind text, so their fallback is the
    // translucent yellow and not a system colour at full strength.
    const auto orYellow = [this](const char16_t* key) {
        const auto value = color(QString::fromUtf16(key));
        return value ? *value : yellowAt35();
    };
    // The colours are told apart by position alone. Two swapped arguments would still compile, so
    // the order must follow the parameters of `make`.
    return MarkdownEngine::MarkdownEditorTheme::make(
        isDark(), or_(u"background", SystemColor::textBackground), or_(u"bodyText", SystemColor::label),
        or_(u"mutedText", SystemColor::secondaryLabel), or_(u"disabledText", SystemColor::tertiaryLabel),
        or_(u"headingMarker", SystemColor::tertiaryLabel), or_(u"marker", SystemColor::tertiaryLabel),
        or_(u"link", SystemColor::link), or_(u"incompleteLink", SystemColor::systemRed),
        orYellow(u"findMatchHighlight"), *color(QStringLiteral("findCurrentMatchHighlight")),
        or_(u"latexLightModeText", SystemColor::black), or_(u"latexDarkModeText", SystemColor::white),
        or_(u"strikethroughColor", SystemColor::secondaryLabel), orYellow(u"highlightColor"),
        or_(u"codeBackground", SystemColor::quaternaryLabel), or_(u"quoteBar", SystemColor::tertiaryLabel),
        patch().calloutColors, std::nullopt);
}

// Carries only what the theme sets or can derive; an unset colour stays empty, which leaves the
// choice to whoever applies the patch. The two math text colours are not passed on here.
MarkdownEngine::ThemePatch KelvoTheme::patch() const
{
    MarkdownEngine::ThemePatch patch;
    patch.background = color(QStringLiteral("background"));
    patch.bodyText = color(QStringLiteral("bodyText"));
    patch.mutedText = color(QStringLiteral("mutedText"));
    patch.disabledText = color(QStringLiteral("disabledText"));
    patch.headingMarker = color(QStringLiteral("headingMarker"));
    patch.marker = color(QStringLiteral("marker"));
    patch.link = color(QStringLiteral("link"));
    patch.incompleteLink = color(QStringLiteral("incompleteLink"));
    patch.findMatchHighlight = color(QStringLiteral("findMatchHighlight"));
    patch.findCurrentMatchHighlight = color(QStringLiteral("findCurrentMatchHighlight"));
    patch.strikethroughColor = color(QStringLiteral("strikethroughColor"));
    patch.highlightColor = color(QStringLiteral("highlightColor"));
    patch.codeBackground = color(QStringLiteral("codeBackground"));
    patch.quoteBar = color(QStringLiteral("quoteBar"));
    for (const auto callout : MarkdownEngine::MarkdownCallouts::allCases) {
        // Callouts are looked up under lowercased names, so a kind stored with a capital letter is
        // not found. Stored kinds that match no known callout are left out of the patch.
        const QString kind = Platform::Unicode::lowercased(MarkdownEngine::MarkdownCallouts::rawValue(callout));
        if (const auto found = file.colors.callouts.find(kind); found != file.colors.callouts.end())
            patch.calloutColors[callout] = found->second;
    }
    return patch;
}

// Each role is changed only when its font resolves, so the configuration should hold its defaults
// beforehand. `bodySize` is read here and not set, so it has to be in place before the call.
void KelvoTheme::applyTypography(MarkdownEngine::MarkdownEditorConfiguration& configuration) const
{
    if (const auto text = resolveFont(file.textFont)) {
        // The body accepts a design of its own, so the family may stay empty. For "serif" the name
        // is cleared and the design does the work.
        configuration.bodyFontName = text->family;
        configuration.bodyFontDesign = text->design;
    }
    if (const auto heading = resolveFont(file.headingFont)) {
        // Headings take only a name, so a design keyword is turned into a real family by making a
        // font of that design and asking for its family.
        configuration.headings.fontName
            = heading->family ? *heading->family
                              : MarkdownEngine::MarkdownFont::font(heading->design, configuration.bodySize).family();
        // Boldness goes with the heading font: when that font is unset or unresolved, the file's
        // setting is not applied.
        configuration.headings.isBold = file.headingIsBold;
    }
    // One name serves both code blocks and inline code, so the two stay in the same family.
    if (const auto code = resolveFont(file.codeFont)) {
        const QString name = code->family
                                 ? *code->family
                                 : MarkdownEngine::MarkdownFont::font(code->design, configuration.bodySize).family();
        configuration.codeBlock.fontName = name;
        configuration.inlineCode.fontName = name;
    }
}

// Mixes editor and window colours, falls back to system ones, and hands them all over as hex
// strings.
DiagramPalette KelvoTheme::diagramPalette() const
{
    const ThemeFile::Colors& colors = file.colors;
    const ThemeFile::Chrome& chrome = file.chrome;
    const QColor background = colors.background.value_or(systemColor(SystemColor::textBackground));
    const QColor text = colors.text.value_or(systemColor(SystemColor::label));
    const QColor secondary = colors.mutedText.value_or(systemColor(SystemColor::secondaryLabel));
    // Without a surface colour, boxes get the background moved 0.05 of the way toward the text, so
    // they stand out a little on light and dark pages alike. If blending gives nothing, the plain
    // background is used.
    const QColor fill
        = chrome.surface ? *chrome.surface : ThemeColor::blended(background, 0.05, text).value_or(background);
    const QColor border = chrome.hairline.value_or(secondary);
    // Edges and arrows carry the diagram's meaning: drawn in the hairline
    // colour (made to be barely seen) they all but vanish on a light page,
    // so they take the muted text colour.
    const QColor line = secondary;
    // Falls back to the fill already worked out, so with neither a code background nor a surface
    // it is the blended colour too.
    const QColor soft = colors.codeBackground.value_or(fill);
    // The window's accent wins, then the editor's link colour. The system accent is a plain colour
    // and ends the search, so the result is always set.
    const QColor accent = firstSet(chrome.accent, colors.link, systemColor(SystemColor::controlAccent));
    using ThemeColor::hexString;
    // Filled by position, so the order must match the members of `DiagramPalette`; most of them
    // are strings, and a swap would go unnoticed.
    return DiagramPalette{isDark(),         hexString(background), hexString(text), hexString(secondary),
                          hexString(fill),  hexString(border),     hexString(line), hexString(soft),
                          hexString(accent)};
}

// Uses window colours only: an unset accent goes straight to the system's, without trying the link
// colour as `diagramPalette` does. The selection marker has no fallback and may reach the sidebar
// empty.
SidebarStyle KelvoTheme::sidebarStyle() const
{
    const ThemeFile::Chrome& chrome = file.chrome;
    return SidebarStyle{chrome.selection.value_or(systemColor(SystemColor::selectedContentBackground)),
                        chrome.selectionMarker,
                        chrome.text.value_or(systemColor(SystemColor::label)),
                        chrome.secondaryText.value_or(systemColor(SystemColor::secondaryLabel)),
                        chrome.accent.value_or(systemColor(SystemColor::controlAccent)),
                        chrome.radius.value_or(6.0)};
}

} // namespace Editor
