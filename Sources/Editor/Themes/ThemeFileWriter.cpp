/*
 * Builds the JSON of a theme from its fields. For each colour json asks text, which prefers the
 * text recorded at reading and falls back to the held colour in canonical form. Code that changes
 * a colour must therefore also replace or remove its entry in rawTexts, or the old text is
 * written. Empty sections are left out, and data only formats what json returns.
 */
#include "Editor/Themes/ThemeFile.h"

#include "Editor/Themes/ThemeColor.h"

#include <QtCore/QJsonDocument>

namespace Editor {

namespace {

std::optional<QString> rawText(const ThemeFile& file, QStringView section, QStringView key)
{
    const auto found = file.rawTexts.find(ThemeFileKeys::rawKey(section, key));
    if (found == file.rawTexts.end())
        return std::nullopt;
    return found->second;
}

std::optional<QString> canonical(const std::optional<QColor>& color)
{
    if (!color)
        return std::nullopt;
    return ThemeColor::hexString(*color);
}

void insert(QJsonObject& object, const QString& key, const std::optional<QString>& text)
{
    if (text)
        object.insert(key, *text);
}

} // namespace

std::optional<QString> ThemeFile::text(const QString& section, const QString& key) const
{
    if (auto raw = rawText(*this, section, key))
        return raw;
    if (section == u"editor") {
        for (const auto& member : ThemeFileKeys::editor)
            if (key == QStringView(member.key))
                return canonical(colors.*member.field);
    } else if (section == u"editor.code") {
        if (key == u"background")
            return canonical(colors.codeBackground);
    } else if (section == u"editor.callouts") {
        // The keys of this map are in lower case, so "Note" finds nothing here.
        if (const auto found = colors.callouts.find(key); found != colors.callouts.end())
            return ThemeColor::hexString(found->second);
    } else if (section == u"window") {
        for (const auto& member : ThemeFileKeys::window)
            if (key == QStringView(member.key))
                return canonical(chrome.*member.field);
    }
    // An unknown section or key ends here, and so does a palette name without a raw text, since
    // base is not searched.
    return std::nullopt;
}

QJsonObject ThemeFile::json() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    if (note)
        object.insert(QStringLiteral("note"), *note);
    if (appearance)
        object.insert(QStringLiteral("appearance"), rawValue(*appearance));
    if (!base.empty()) {
        QJsonObject palette;
        // Taken from base itself, not from rawTexts, so an entry changed in base is what gets
        // written.
        for (const auto& [key, value] : base)
            palette.insert(key, value);
        object.insert(QStringLiteral("base"), palette);
    }

    QJsonObject editor;
    // A raw text is enough here: a member whose colour is unset is still written while rawTexts
    // holds its key.
    for (const auto& member : ThemeFileKeys::editor) {
        const QString key = QString::fromUtf16(member.key);
        insert(editor, key, text(QStringLiteral("editor"), key));
    }
    QJsonObject code;
    insert(code, QStringLiteral("background"), text(QStringLiteral("editor.code"), QStringLiteral("background")));
    insert(code, QStringLiteral("syntax theme"), syntaxTheme);
    if (!code.isEmpty())
        editor.insert(QStringLiteral("code"), code);
    QJsonObject callouts;
    // The map of colours decides which kinds appear, so removing a colour drops its kind even when
    // its raw text remains.
    for (const auto& [kind, color] : colors.callouts)
        insert(callouts, kind, text(QStringLiteral("editor.callouts"), kind));
    if (!callouts.isEmpty())
        editor.insert(QStringLiteral("callouts"), callouts);
    if (!editor.isEmpty())
        object.insert(QStringLiteral("editor"), editor);

    QJsonObject window;
    for (const auto& member : ThemeFileKeys::window) {
        const QString key = QString::fromUtf16(member.key);
        insert(window, key, text(QStringLiteral("window"), key));
    }
    if (chrome.radius)
        window.insert(QStringLiteral("radius"), *chrome.radius);
    if (!window.isEmpty())
        object.insert(QStringLiteral("window"), window);

    QJsonObject fonts;
    insert(fonts, QStringLiteral("heading"), headingFont);
    insert(fonts, QStringLiteral("text"), textFont);
    insert(fonts, QStringLiteral("code"), codeFont);
    // Left out when not bold, because a missing weight reads back as not bold.
    if (headingIsBold)
        fonts.insert(QStringLiteral("heading weight"), QStringLiteral("bold"));
    if (!fonts.isEmpty())
        object.insert(QStringLiteral("fonts"), fonts);
    return object;
}

QByteArray ThemeFile::data() const
{
    return QJsonDocument(json()).toJson(QJsonDocument::Indented);
}

} // namespace Editor
