#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <expected>
#include <map>
#include <optional>

namespace Editor {

// One theme as kept in a JSON file: name, note, a named palette ("base"),
// appearance, editor colours, window colours and fonts. Every colour text is
// kept as its author wrote it in `rawTexts` ("section.key" to text) and the
// writer prefers it to the parsed colour, so a file read and written again
// keeps its palette references, short forms and letter case.
struct ThemeFile {
    enum class Appearance { light, dark };

    // Exactly "light" or "dark".
    static std::optional<Appearance> appearanceFromRawValue(QStringView text);
    static QString rawValue(Appearance appearance);

    struct Colors {
        std::optional<QColor> background;
        std::optional<QColor> text;
        std::optional<QColor> mutedText;
        std::optional<QColor> disabledText;
        std::optional<QColor> headingMarker;
        std::optional<QColor> link;
        std::optional<QColor> highlight;
        std::optional<QColor> findMatch;
        std::optional<QColor> strikethrough;
        std::optional<QColor> codeBackground;
        std::map<QString, QColor> callouts; // lower-case kind ("note", …) to colour
        friend bool operator==(const Colors&, const Colors&) = default;
    };

    struct Chrome {
        std::optional<QColor> background;
        std::optional<QColor> sidebar;
        std::optional<QColor> selection;
        std::optional<QColor> selectionMarker;
        std::optional<QColor> text;
        std::optional<QColor> secondaryText;
        std::optional<QColor> hairline;
        std::optional<QColor> surface;
        std::optional<QColor> control;
        std::optional<QColor> accent;
        std::optional<QColor> field;
        std::optional<double> radius; // points
        friend bool operator==(const Chrome&, const Chrome&) = default;
    };

    struct ParseError {
        enum class Kind { badColor, badReference, badAppearance, notJSON, missingName, tooLarge };
        Kind kind = Kind::notJSON;
        QString key;   // badColor, badReference
        QString value; // badColor, badReference; the appearance text for badAppearance

        QString localizedDescription() const;
        friend bool operator==(const ParseError&, const ParseError&) = default;
    };

    QString name;
    std::optional<QString> note;
    std::optional<Appearance> appearance;
    Colors colors;
    Chrome chrome;
    std::optional<QString> headingFont;
    bool headingIsBold = false;
    std::optional<QString> syntaxTheme;
    std::optional<QString> textFont;
    std::optional<QString> codeFont;
    std::map<QString, QString> base;     // palette name to colour text, as written
    std::map<QString, QString> rawTexts; // "editor.link" to text, as written

    ThemeFile() = default;
    explicit ThemeFile(QString name)
        : name(std::move(name))
    {
    }

    // A theme is a few KB: a larger file is refused (tooLarge) before it is
    // parsed, and readers never read more than this and a byte.
    static constexpr qsizetype maximumSize = 1024 * 1024;

    // Only a JSON object at the top level; anything else is notJSON.
    static std::expected<ThemeFile, ParseError> parse(const QByteArray& data);
    static std::expected<ThemeFile, ParseError> parse(const QJsonObject& object);

    // A colour text; palette references are not resolved here.
    static std::optional<QColor> color(QStringView text);

    QJsonObject json() const;
    // json() pretty-printed (QJsonObject keeps keys sorted; "/" is never escaped).
    QByteArray data() const;

    // What would be written for one colour: its raw text, else the canonical
    // text of the colour held for that section and key, else none.
    std::optional<QString> text(const QString& section, const QString& key) const;

    friend bool operator==(const ThemeFile&, const ThemeFile&) = default;
};

// The editor and window members of a theme file and the fields they fill, in
// reading and writing order. Shared by the reader, the writer and the theme model.
namespace ThemeFileKeys {

struct ColorMember {
    const char16_t* key;
    std::optional<QColor> ThemeFile::Colors::*field;
};
struct ChromeMember {
    const char16_t* key;
    std::optional<QColor> ThemeFile::Chrome::*field;
};

inline constexpr ColorMember editor[] = {
    {u"background", &ThemeFile::Colors::background},        {u"text", &ThemeFile::Colors::text},
    {u"muted text", &ThemeFile::Colors::mutedText},         {u"disabled text", &ThemeFile::Colors::disabledText},
    {u"heading marker", &ThemeFile::Colors::headingMarker}, {u"link", &ThemeFile::Colors::link},
    {u"highlight", &ThemeFile::Colors::highlight},          {u"find match", &ThemeFile::Colors::findMatch},
    {u"strikethrough", &ThemeFile::Colors::strikethrough},
};

inline constexpr ChromeMember window[] = {
    {u"background", &ThemeFile::Chrome::background},
    {u"sidebar", &ThemeFile::Chrome::sidebar},
    {u"selection", &ThemeFile::Chrome::selection},
    {u"selection marker", &ThemeFile::Chrome::selectionMarker},
    {u"text", &ThemeFile::Chrome::text},
    {u"secondary text", &ThemeFile::Chrome::secondaryText},
    {u"line", &ThemeFile::Chrome::hairline},
    {u"surface", &ThemeFile::Chrome::surface},
    {u"control", &ThemeFile::Chrome::control},
    {u"accent", &ThemeFile::Chrome::accent},
    {u"field", &ThemeFile::Chrome::field},
};

// "section" + "." + "key"
inline QString rawKey(QStringView section, QStringView key)
{
    return section.toString() + u'.' + key.toString();
}

} // namespace ThemeFileKeys

} // namespace Editor
