#pragma once

#include <MarkdownEngine/MarkdownCallout.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <optional>

namespace Editor {

// User-visible texts, keyed by their English text, looked up in the string
// tables of the resource bundle "Kelvo_Editor.bundle" (one folder
// "<language>.lproj" with a "Localizable.json" object per language). The
// bundle and the language are decided once per run.
class Localized {
public:
    // The text to show for an English key. With arguments the looked-up text
    // is a printf-style format ("%@", "%d", "%1$@", …) filled by format().
    static QString string(const QString& key, const QVariantList& arguments = {});

    // The resolved interface language ("en", "ja", "zh-Hans", …).
    static QString language();

    // The module bundle's folder.
    static QString resources();

    // A file of the bundle by relative name ("Mermaid/mermaid.html"), or none.
    static std::optional<QString> url(const QString& name);

    // A folder of the bundle by relative name ("Highlighter/themes"), or none.
    static std::optional<QString> folder(const QString& name);

    // Fills a printf-style format. Never crashes on mismatched arguments: a
    // specifier without its argument stays as written, surplus arguments are
    // ignored, and any argument is turned into text for "%@" or into a
    // number for the numeric conversions.
    static QString format(const QString& format, const QVariantList& arguments);

    // The pieces of the one-time set-up, open for tests.
    struct Resolution {
        QString language;
        QString tableFolder; // the language folder, or the bundle itself
    };
    // The languages chosen in the settings (the user default "AppleLanguages").
    static QStringList storedLanguages();
    // The languages asked for: the settings' choice first, then the system's.
    static QStringList wantedLanguages();
    static QStringList localizations(const QString& bundlePath);
    static Resolution resolve(const QStringList& wanted, const QString& bundlePath);
    static QHash<QString, QString> loadTable(const QString& folder);
    static std::optional<QString> findBundle(const QStringList& candidates);
    static std::optional<QString> url(const QString& bundlePath, const QString& name);
    static std::optional<QString> folder(const QString& bundlePath, const QString& name);
};

// The title of a callout kind in the interface language ("Note", "Tip", …).
QString localizedTitle(MarkdownEngine::MarkdownCallout callout);

namespace KelvoEditor {
inline constexpr char16_t version[] = u"1.0";
}

} // namespace Editor
