/*
 * Turns a folder of JSON theme files into KelvoTheme values and keeps the built-in set. load()
 * lists the files, sorts them and passes each to read(), which parses through make(). A file that
 * fails stays in the result as a theme with its problem set. builtIn() runs load() once, on first
 * use, and the lookups search that list, so references from first() stay valid until the program's
 * statics are destroyed.
 */
#include "Editor/Themes/ThemeCatalog.h"

#include "Editor/Localized.h"
#include "Editor/Model/FileReading.h"
#include <Editor/Model/KelvoPaths.h>

#include <Platform/Core/Unicode.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace Editor::ThemeCatalog {

namespace {

KelvoTheme fallback(bool isDark)
{
    ThemeFile file(isDark ? QStringLiteral("Kelvo Dark") : QStringLiteral("Kelvo Light"));
    file.note = Localized::string(QStringLiteral("Built-in fallback colours."));
    file.appearance = isDark ? ThemeFile::Appearance::dark : ThemeFile::Appearance::light;
    return KelvoTheme(isDark ? QStringLiteral("kelvo-dark") : QStringLiteral("kelvo-light"), file,
                      KelvoTheme::Origin::builtIn());
}

qsizetype housePlace(const QString& id)
{
    // An id outside the house order gets the list's size, 8, and so sorts after "cyber-neon" at 7.
    const qsizetype place = houseOrder().indexOf(id);
    return place < 0 ? houseOrder().size() : place;
}

} // namespace

const QStringList& houseOrder()
{
    static const QStringList order{u"kinari"_qs,          u"sumi"_qs,         u"minimal-light"_qs,
                                   u"minimal-dark"_qs,    u"writer-paper"_qs, u"programmer-light"_qs,
                                   u"programmer-dark"_qs, u"cyber-neon"_qs};
    return order;
}

std::vector<KelvoTheme> load(const std::optional<QString>& folder)
{
    QFileInfoList files = folder ? themeFiles(*folder) : QFileInfoList();
    // The listing arrives unsorted, so the order is decided here: "sumi.json" has place 1 and
    // precedes "aaa.json" with place 8. Names sharing a place are compared by file name.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const qsizetype placeA = housePlace(a.completeBaseName());
        const qsizetype placeB = housePlace(b.completeBaseName());
        if (placeA != placeB)
            return placeA < placeB;
        return Platform::Unicode::localizedStandardCompare(a.fileName(), b.fileName()) < 0;
    });

    std::vector<KelvoTheme> themes;
    for (const QFileInfo& info : files) {
        KelvoTheme theme = read(info);
        // make() marks each theme as the user's. Those that parsed are relabelled here, while
        // unreadable ones keep the user origin and thus their URL.
        if (!theme.problem)
            theme.origin = KelvoTheme::Origin::builtIn();
        themes.push_back(std::move(theme));
    }
    // Keeps the result from ever being empty, which first() relies on when it calls front().
    // Unreadable files count as themes, so a folder holding only those gets no fallback.
    if (themes.empty()) {
        themes.push_back(fallback(false));
        themes.push_back(fallback(true));
    }
    return themes;
}

const std::vector<KelvoTheme>& builtIn()
{
    static const std::vector<KelvoTheme> themes = [] {
        // Without the resource folder the user's themes folder stands in.
        auto folder = Localized::folder(QStringLiteral("BuiltIn"));
        if (!folder)
            folder = KelvoPaths::themes().path();
        return load(folder);
    }();
    return themes;
}

std::optional<KelvoTheme> theme(const QString& id)
{
    for (const KelvoTheme& candidate : builtIn())
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

const KelvoTheme& first(bool isDark)
{
    for (const KelvoTheme& candidate : builtIn())
        if (candidate.isDark() == isDark)
            return candidate;
    // With no theme of the wanted appearance, the first one is returned whatever its own
    // appearance is.
    return builtIn().front();
}

const KelvoTheme& kelvoLight()
{
    return first(false);
}

const KelvoTheme& kelvoDark()
{
    return first(true);
}

std::expected<KelvoTheme, ThemeError> make(const QString& id, const Platform::FileURL& url)
{
    // The bound is one byte above the maximum, so a file of exactly the maximum size still falls
    // below it.
    const auto bytes = readWholeFile(url, ThemeFile::maximumSize + 1);
    if (!bytes)
        return std::unexpected(ThemeError{bytes.error()});
    auto parsed = ThemeFile::parse(*bytes);
    if (!parsed)
        return std::unexpected(ThemeError{parsed.error()});
    return KelvoTheme(id, std::move(*parsed), KelvoTheme::Origin::user(url));
}

QFileInfoList themeFiles(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    files.removeIf([](const QFileInfo& entry) { return Platform::Unicode::lowercased(entry.suffix()) != u"json"; });
    return files;
}

KelvoTheme read(const QFileInfo& file)
{
    // Only the last suffix is dropped, so "my.theme.json" gets the id "my.theme", the same text
    // load() sorts by.
    const QString id = file.completeBaseName();
    const Platform::FileURL url(file.absoluteFilePath());
    auto theme = make(id, url);
    return theme ? std::move(*theme) : KelvoTheme::unreadable(id, theme.error().localizedDescription(), url);
}

} // namespace Editor::ThemeCatalog
