/*
 * Reads theme JSON into a ThemeFile, stopping at the first error so that a caller gets a whole
 * theme or none. The byte overload checks size and syntax, then hands the object to the other
 * overload. The palette is read before the colours, because the Resolver looks up "$name" texts in
 * it. Apart from the name, a missing section or a member of the wrong type counts as unset, while
 * a colour text that cannot be resolved refuses the file. The texts as written are recorded last,
 * beside the parsed colours.
 */
#include "Editor/Themes/ThemeFile.h"

#include "Editor/Localized.h"
#include "Editor/Themes/ThemeColor.h"

#include <MarkdownEngine/MarkdownCallout.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>

namespace Editor {

namespace {

using Error = ThemeFile::ParseError;

Error makeError(Error::Kind kind, QString key = {}, QString value = {})
{
    return Error{kind, std::move(key), std::move(value)};
}

// Spaces, tabs and other space separators; line breaks stay.
QString trimmedBlanks(const QString& text)
{
    return Platform::trimmed(text, Platform::Unicode::isWhitespace).toString();
}

// A missing section and one of another type both become an empty object, so the lookups that
// follow find nothing and leave their fields unset.
QJsonObject objectMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

// An empty string counts as present; only an absent member or another type gives none.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Resolves colour texts against the named palette, one level deep.
class Resolver {
public:
    // Keeps a reference, not a copy: the palette must outlive the Resolver.
    explicit Resolver(const std::map<QString, QString>& palette)
        : m_palette(palette)
    {
    }

    // The result has two levels: an error refuses the theme, while a value holding nullopt only
    // means that the colour is not set. Callers test the outer one before they read the inner one.
    std::expected<std::optional<QColor>, Error> resolve(const QJsonObject& object, const QString& key) const
    {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return std::nullopt; // absent or of another type: unset, no error
        return resolveText(key, value.toString());
    }

    std::expected<std::optional<QColor>, Error> resolveText(const QString& key, const QString& text) const
    {
        if (text.startsWith(u'$')) {
            // Both "$accent" and "$base.accent" look up the palette name "accent".
            QString name = text.sliced(1);
            if (name.startsWith(u"base."))
                name = name.sliced(5);
            const auto entry = m_palette.find(name);
            // An entry that is itself a reference is refused, which rules out cycles without
            // tracking visited names: with a = "$b", the text "$a" is a badReference even when b
            // is a colour.
            if (entry == m_palette.end() || entry->second == text || entry->second.startsWith(u'$'))
                return std::unexpected(makeError(Error::Kind::badReference, key, text));
            const auto color = ThemeFile::color(entry->second);
            // The error carries the palette's text, not the reference, so the message shows the
            // text that is wrong.
            if (!color)
                return std::unexpected(makeError(Error::Kind::badColor, key, entry->second));
            return color;
        }
        const auto color = ThemeFile::color(text);
        if (!color)
            return std::unexpected(makeError(Error::Kind::badColor, key, text));
        return color;
    }

private:
    const std::map<QString, QString>& m_palette;
};

// The callout kind a member key names, in lower case, or none.
std::optional<QString> calloutKind(const QString& key)
{
    const QString lowered = Platform::Unicode::lowercased(key);
    for (const auto callout : MarkdownEngine::MarkdownCallouts::allCases) {
        // Both sides are lowered, so "NOTE" and "Note" give the same kind, in the form that
        // colors.callouts uses as its key.
        const QString kind = Platform::Unicode::lowercased(MarkdownEngine::MarkdownCallouts::rawValue(callout));
        if (kind == lowered)
            return kind;
    }
    return std::nullopt;
}

void recordRawTexts(std::map<QString, QString>& rawTexts, const QJsonObject& object, QStringView section,
                    bool lowerCaseKeys = false)
{
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member.value().isString())
            continue;
        // Callout keys are lowered to match the keys of colors.callouts, by which the writer looks
        // the texts up.
        const QString key = lowerCaseKeys ? Platform::Unicode::lowercased(member.key()) : member.key();
        rawTexts[ThemeFileKeys::rawKey(section, key)] = member.value().toString();
    }
}

} // namespace

std::optional<ThemeFile::Appearance> ThemeFile::appearanceFromRawValue(QStringView text)
{
    if (text == u"light")
        return Appearance::light;
    if (text == u"dark")
        return Appearance::dark;
    return std::nullopt;
}

QString ThemeFile::rawValue(Appearance appearance)
{
    return appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString ThemeFile::ParseError::localizedDescription() const
{
    switch (kind) {
    case Kind::badColor:
        return Localized::string(QStringLiteral("“%@” isn’t a color: %@"), {key, value});
    case Kind::badReference:
        return Localized::string(QStringLiteral("“%@” refers to nothing, or to itself: %@"), {key, value});
    case Kind::badAppearance:
        return Localized::string(QStringLiteral("“appearance” must be “light” or “dark”, not “%@”."), {value});
    case Kind::notJSON:
        return Localized::string(QStringLiteral("The file isn’t a JSON object."));
    case Kind::missingName:
        return Localized::string(QStringLiteral("The theme has no “name”."));
    case Kind::tooLarge:
        return Localized::string(QStringLiteral("The file is larger than %@ MB, too large for a theme."),
                                 {QString::number(maximumSize >> 20)});
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

std::optional<QColor> ThemeFile::color(QStringView text)
{
    return ThemeColor::fromHexString(text);
}

std::expected<ThemeFile, ThemeFile::ParseError> ThemeFile::parse(const QByteArray& data)
{
    if (data.size() > maximumSize)
        return std::unexpected(makeError(Error::Kind::tooLarge));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(makeError(Error::Kind::notJSON));
    return parse(document.object());
}

std::expected<ThemeFile, ThemeFile::ParseError> ThemeFile::parse(const QJsonObject& object)
{
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    // A name of another type or of blanks alone ends up empty and is refused like a missing one.
    const QString name = nameValue.isString() ? trimmedBlanks(nameValue.toString()) : QString();
    if (name.isEmpty())
        return std::unexpected(makeError(Error::Kind::missingName));
    ThemeFile file(name);

    file.note = stringMember(object, QStringLiteral("note"));

    const QJsonObject base = objectMember(object, QStringLiteral("base"));
    for (auto member = base.begin(); member != base.end(); ++member)
        if (member.value().isString())
            file.base[member.key()] = member.value().toString();

    if (const auto appearance = stringMember(object, QStringLiteral("appearance"))) {
        // Lowered first, so "Dark" is accepted; the error keeps the text as written.
        file.appearance = appearanceFromRawValue(Platform::Unicode::lowercased(*appearance));
        if (!file.appearance)
            return std::unexpected(makeError(Error::Kind::badAppearance, {}, *appearance));
    }

    // The Resolver refers to file.base, which is complete by now; a colour resolved earlier would
    // miss its palette entry.
    const Resolver resolver(file.base);
    const QJsonObject editor = objectMember(object, QStringLiteral("editor"));
    for (const auto& member : ThemeFileKeys::editor) {
        auto color = resolver.resolve(editor, QString::fromUtf16(member.key));
        if (!color)
            return std::unexpected(color.error());
        file.colors.*member.field = *color;
    }
    const QJsonObject code = objectMember(editor, QStringLiteral("code"));
    auto codeBackground = resolver.resolve(code, QStringLiteral("background"));
    if (!codeBackground)
        return std::unexpected(codeBackground.error());
    file.colors.codeBackground = *codeBackground;
    file.syntaxTheme = stringMember(code, QStringLiteral("syntax theme"));

    const QJsonObject callouts = objectMember(editor, QStringLiteral("callouts"));
    for (auto member = callouts.begin(); member != callouts.end(); ++member) {
        const auto kind = calloutKind(member.key());
        // An unknown kind is skipped before its colour is resolved, so a bad text there is no
        // error.
        if (!kind)
            continue;
        auto color = resolver.resolve(callouts, member.key());
        if (!color)
            return std::unexpected(color.error());
        // Keys that differ only in case share one entry, and the later in key order decides: a
        // number under "note" removes the colour set by "Note".
        if (*color)
            file.colors.callouts[*kind] = **color;
        else
            file.colors.callouts.erase(*kind);
    }

    const QJsonObject window = objectMember(object, QStringLiteral("window"));
    for (const auto& member : ThemeFileKeys::window) {
        auto color = resolver.resolve(window, QString::fromUtf16(member.key));
        if (!color)
            return std::unexpected(color.error());
        file.chrome.*member.field = *color;
    }
    // Only a JSON number counts and it is kept as given; the text "6" leaves the radius unset.
    if (const QJsonValue radius = window.value(QStringLiteral("radius")); radius.isDouble())
        file.chrome.radius = radius.toDouble();

    const QJsonObject fonts = objectMember(object, QStringLiteral("fonts"));
    file.headingFont = stringMember(fonts, QStringLiteral("heading"));
    file.textFont = stringMember(fonts, QStringLiteral("text"));
    file.codeFont = stringMember(fonts, QStringLiteral("code"));
    if (const auto weight = stringMember(fonts, QStringLiteral("heading weight")))
        file.headingIsBold = Platform::Unicode::lowercased(*weight) == u"bold";

    // This also records string members that no field takes, such as unknown keys. The section
    // names must match those that ThemeFile::text asks for.
    recordRawTexts(file.rawTexts, base, u"base");
    recordRawTexts(file.rawTexts, editor, u"editor");
    recordRawTexts(file.rawTexts, code, u"editor.code");
    recordRawTexts(file.rawTexts, callouts, u"editor.callouts", true);
    recordRawTexts(file.rawTexts, window, u"window");
    return file;
}

} // namespace Editor
