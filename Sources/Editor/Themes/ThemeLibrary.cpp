#include "Editor/Themes/ThemeLibrary.h"

#include "Editor/Themes/ThemeCatalog.h"

#include <Editor/Model/KelvoPaths.h>
#include <Platform/Core/Unicode.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <sys/stat.h>

#include <algorithm>

namespace Editor {

namespace {

const QString jsonExtension = QStringLiteral(".json");

// The bytes of a theme file, or why they would not read back (a colour text
// that is no colour, a blank name): such a file is never written.
std::expected<QByteArray, ThemeError> checkedBytes(const ThemeFile& file)
{
    QByteArray bytes = file.data();
    if (const auto reread = ThemeFile::parse(bytes); !reread)
        return std::unexpected(ThemeError{reread.error()});
    return bytes;
}

// A theme's id, and its file's name without ".json", stays well inside the
// 255 bytes a file name may take, however long the theme's name.
constexpr qsizetype maximumIDBytes = 200;

// The id a name gives, numbered from 2 on: its slug, cut when longer than
// maximumIDBytes (UTF-8).
QString idFor(const QString& name, int number = 1)
{
    const QString numbered = number < 2 ? name : name + u' ' + QString::number(number);
    const QString id = ThemeLibrary::slug(numbered);
    if (id.size() <= maximumIDBytes / 3 || id.toUtf8().size() <= maximumIDBytes) // 3 bytes a unit at most
        return id;
    // The name's slug gives way, never the number: the number is what keeps
    // two imports of one long name apart. The cut keeps whole code points.
    const QString stem = ThemeLibrary::slug(name);
    QString cut = Platform::graphemesWithinUtf8(stem, maximumIDBytes - 12).toString(); // room for "-" and the number
    while (cut.endsWith(u'-'))
        cut.chop(1);
    return number < 2 ? cut : cut + u'-' + QString::number(number);
}

} // namespace

const QString ThemeLibrary::storageKey = QStringLiteral("editorTheme");

QString ThemeLibrary::unchosenID()
{
    return ThemeCatalog::kelvoLight().id;
}

ThemeLibrary::ThemeLibrary(std::shared_ptr<Platform::UserDefaults> defaults, std::optional<Platform::FileURL> directory,
                           QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    m_isAppFolder = !directory.has_value();
    m_directory = directory ? *directory : KelvoPaths::themes();
    makeFolderExist();
    reload();
    const QString stored = m_defaults->string(storageKey).value_or(QString());
    m_currentID = isValidChoice(stored) ? stored : ThemeCatalog::kelvoLight().id;
}

std::vector<KelvoTheme> ThemeLibrary::builtIn() const
{
    std::vector<KelvoTheme> result;
    std::copy_if(m_themes.begin(), m_themes.end(), std::back_inserter(result),
                 [](const KelvoTheme& theme) { return theme.isBuiltIn(); });
    return result;
}

std::vector<KelvoTheme> ThemeLibrary::userThemes() const
{
    std::vector<KelvoTheme> result;
    std::copy_if(m_themes.begin(), m_themes.end(), std::back_inserter(result),
                 [](const KelvoTheme& theme) { return !theme.isBuiltIn(); });
    return result;
}

std::optional<KelvoTheme> ThemeLibrary::theme(const QString& id) const
{
    for (const KelvoTheme& candidate : m_themes)
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

KelvoTheme ThemeLibrary::current() const
{
    return theme(m_currentID).value_or(ThemeCatalog::kelvoLight());
}

bool ThemeLibrary::isValidChoice(const QString& id) const
{
    if (id.isEmpty())
        return false;
    const auto found = theme(id);
    return found && !found->problem;
}

void ThemeLibrary::makeFolderExist() const
{
    if (m_isAppFolder)
        KelvoPaths::ensureDirectories();
    if (!QFileInfo::exists(m_directory.path()))
        QDir().mkpath(m_directory.path()); // a failure shows as an empty list
}

std::vector<KelvoTheme> ThemeLibrary::readUserThemes() const
{
    std::vector<KelvoTheme> themes;
    for (const QFileInfo& entry : ThemeCatalog::themeFiles(m_directory.path())) {
        // A link out of the folder is listed as refused, its target unread.
        const Platform::FileURL url(entry.absoluteFilePath());
        if (Platform::FileSystem::leadsOutside(url, m_directory))
            themes.push_back(KelvoTheme::unreadable(
                entry.completeBaseName(),
                ThemeError{ThemeError::LinkedOutside{entry.fileName()}}.localizedDescription(), url));
        else
            themes.push_back(ThemeCatalog::read(entry));
    }
    std::stable_sort(themes.begin(), themes.end(), [](const KelvoTheme& a, const KelvoTheme& b) {
        return Platform::Unicode::localizedStandardCompare(a.file.name, b.file.name) < 0;
    });
    return themes;
}

void ThemeLibrary::reload()
{
    makeFolderExist();
    std::vector<KelvoTheme> themes = ThemeCatalog::builtIn();
    std::vector<KelvoTheme> user = readUserThemes();
    // A broken file is listed, never chosen; the log says why once.
    for (const KelvoTheme& theme : user)
        if (const auto url = theme.origin.url(); theme.problem && url)
            if (const QString key = url->path() + u'\n' + *theme.problem; !m_loggedProblems.contains(key)) {
                m_loggedProblems.insert(key);
                qWarning("Kelvo: the theme file %s is not used: %s", qPrintable(url->path()),
                         qPrintable(*theme.problem));
            }
    themes.insert(themes.end(), std::make_move_iterator(user.begin()), std::make_move_iterator(user.end()));
    m_themes = std::move(themes);
    emit themesChanged();
    if (onChange)
        onChange();
}

void ThemeLibrary::select(const QString& id)
{
    if (id.isEmpty() || !theme(id))
        return;
    m_currentID = id;
    m_defaults->set(storageKey, id);
    emit currentIDChanged();
    emit changed();
    if (onChange)
        onChange();
}

void ThemeLibrary::selectDefault(bool forDarkAppearance)
{
    const QString stored = m_defaults->string(storageKey).value_or(QString());
    if (isValidChoice(stored)) {
        if (m_currentID != stored)
            select(stored);
        return;
    }
    if (current().isDark() == forDarkAppearance)
        return;
    select(ThemeCatalog::first(forDarkAppearance).id);
}

void ThemeLibrary::setLastError(const QString& description)
{
    m_lastError = description;
    emit lastErrorChanged();
}

void ThemeLibrary::write(const KelvoTheme& theme)
{
    makeFolderExist();
    const auto bytes = checkedBytes(theme.file);
    if (!bytes) {
        setLastError(bytes.error().localizedDescription());
        return;
    }
    const auto written = Platform::FileSystem::writeAtomically(m_directory.appending(theme.id + jsonExtension), *bytes,
                                                               {.ownFile = true});
    if (!written) {
        setLastError(written.error().localizedDescription());
        return;
    }
    // The error stands until a write succeeds.
    if (m_lastError) {
        m_lastError.reset();
        emit lastErrorChanged();
    }
}

KelvoTheme ThemeLibrary::save(KelvoTheme theme)
{
    // A theme that could not be read holds only placeholder colours: writing
    // it would replace the user's file (perhaps one typo away from working).
    if (theme.problem) {
        setLastError(*theme.problem);
        return theme;
    }
    const QString previousID = theme.id;
    if (theme.isBuiltIn()) {
        theme.id = slug(theme.id + QStringLiteral("-custom"));
        theme.file.name += QStringLiteral(" Custom");
    } else {
        theme.id = slug(theme.id);
    }
    theme.origin = KelvoTheme::Origin::user(m_directory.appending(theme.id + jsonExtension));
    write(theme);
    reload();
    if (m_currentID == previousID)
        select(theme.id);
    return theme;
}

bool ThemeLibrary::isTaken(const QString& id, const QString& name) const
{
    struct stat info;
    return theme(id).has_value()
           || ::lstat(m_directory.appending(id + jsonExtension).systemPath().constData(), &info) == 0
           || std::any_of(m_themes.begin(), m_themes.end(), [&](const KelvoTheme& t) {
                  return t.file.name.compare(name, Qt::CaseInsensitive) == 0;
              });
}

void ThemeLibrary::takeFreeIdentity(KelvoTheme& theme, const QString& idWord, const QString& nameWord) const
{
    const QString id = theme.id;
    const QString name = theme.file.name;
    for (int number = 1;; ++number) {
        const QString suffix = number == 1 ? QString() : QString::number(number);
        theme.id = slug(id + u'-' + idWord + (suffix.isEmpty() ? QString() : u'-' + suffix));
        theme.file.name = name + u' ' + nameWord + (suffix.isEmpty() ? QString() : u' ' + suffix);
        if (!isTaken(theme.id, theme.file.name))
            return;
    }
}

std::optional<KelvoTheme> ThemeLibrary::duplicate(const QString& id)
{
    auto copy = theme(id);
    if (!copy)
        return std::nullopt;
    // The next free id and name: a second copy never replaces the first,
    // which may have been renamed and edited since.
    takeFreeIdentity(*copy, QStringLiteral("copy"), QStringLiteral("Copy"));
    copy->origin = KelvoTheme::Origin::user(m_directory.appending(copy->id + jsonExtension));
    return save(std::move(*copy));
}

void ThemeLibrary::rename(const QString& id, const QString& name)
{
    auto renamed = theme(id);
    if (!renamed || renamed->isBuiltIn())
        return;
    const QString trimmed = Platform::trimmedWhitespace(name).toString();
    if (trimmed.isEmpty())
        return;
    renamed->file.name = trimmed;
    save(std::move(*renamed));
}

void ThemeLibrary::remove(const QString& id)
{
    const auto removed = theme(id);
    if (!removed || removed->isBuiltIn())
        return;
    // Only a file of that id in the themes folder: a broken built-in's
    // resource file is never touched. A failure (a file already gone) is ignored.
    (void)Platform::FileSystem::moveToTrash(m_directory.appending(id + jsonExtension));
    reload();
    if (m_currentID == id)
        select(ThemeCatalog::kelvoLight().id);
}

std::expected<KelvoTheme, ThemeError> ThemeLibrary::importTheme(const Platform::FileURL& url)
{
    auto read = ThemeCatalog::make(QString(), url);
    if (!read)
        return std::unexpected(read.error());
    // A name the library already shows gets the first free number ("Sumi 2"):
    // two themes never read alike in the list, and importing the same file
    // again adds a theme instead of quietly replacing the last import.
    const QString given = read->file.name;
    QString id = idFor(given);
    for (int number = 2; isTaken(id, read->file.name); ++number) {
        read->file.name = given + u' ' + QString::number(number);
        id = idFor(given, number);
    }
    KelvoTheme imported(id, std::move(read->file), KelvoTheme::Origin::user(m_directory.appending(id + jsonExtension)));
    return save(std::move(imported));
}

std::expected<void, ThemeError> ThemeLibrary::exportTheme(const QString& id, const Platform::FileURL& url)
{
    const auto exported = theme(id);
    if (!exported)
        return std::unexpected(ThemeError{ThemeError::UnknownTheme{id}});
    const auto bytes = checkedBytes(exported->file);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (const auto written = Platform::FileSystem::writeAtomically(url, *bytes); !written)
        return std::unexpected(ThemeError{written.error()});
    return {};
}

std::expected<Platform::FileURL, ThemeError> ThemeLibrary::exportToTemporaryFolder(const QString& id)
{
    const auto exported = theme(id);
    if (!exported)
        return std::unexpected(ThemeError{ThemeError::UnknownTheme{id}});
    // The per-user runtime folder, never the shared temporary folder.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = KelvoPaths::support().path();
    const Platform::FileURL folder = Platform::FileURL(runtime).appending(QStringLiteral("Kelvo Themes"));
    if (!QDir().mkpath(folder.path()))
        return std::unexpected(
            ThemeError{Platform::FileSystemError{Platform::FileSystemError::Code::ioError, 0, folder.path()}});
    const Platform::FileURL target = folder.appending(idFor(exported->file.name) + jsonExtension);
    const auto bytes = checkedBytes(exported->file);
    if (!bytes)
        return std::unexpected(bytes.error());
    // A file of Kelvo's own folder: a link found at its name is not followed.
    if (const auto written = Platform::FileSystem::writeAtomically(target, *bytes, {.ownFile = true}); !written)
        return std::unexpected(ThemeError{written.error()});
    return target;
}

QString ThemeLibrary::slug(const QString& text)
{
    const QString lowered = Platform::Unicode::lowercased(text);
    QString replaced;
    replaced.reserve(lowered.size());
    for (qsizetype index = 0; index < lowered.size();) {
        const char32_t c = Platform::Unicode::codePointAt(lowered, index);
        const qsizetype length = Platform::Unicode::utf16Length(c);
        if (Platform::Unicode::isLetter(c) || Platform::Unicode::isNumber(c))
            replaced += QStringView(lowered).sliced(index, length);
        else
            replaced += u'-';
        index += length;
    }
    const QString joined = replaced.split(u'-', Qt::SkipEmptyParts).join(u'-');
    // An id or file name must not be empty (".json" would be hidden and shared).
    return joined.isEmpty() ? QStringLiteral("theme") : joined;
}

} // namespace Editor
