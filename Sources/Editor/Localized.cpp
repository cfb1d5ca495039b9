/*
 * Turns English keys into interface texts and finds files and folders in the resource bundle. The
 * first text lookup runs a chain of steps once: the bundle is searched for near the program, the
 * wanted languages are matched against its .lproj folders, and the JSON table found there is split
 * into general texts and texts for a count of one. The results stay in function-local statics, so
 * a changed language setting shows only after a restart. Texts with arguments then pass through a
 * small printf-style formatter. The overloads that take a bundle path work on that folder and do
 * not touch the shared state.
 */
#include <Editor/Localized.h>

#include <Platform/Core/FolderNames.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include <cmath>

namespace Editor {

namespace {

const QString bundleName = QStringLiteral("Kelvo_Editor.bundle");
const QString tableName = QStringLiteral("Localizable.json");

QStringList bundleCandidates()
{
    // The bundle sits in share/kelvo beside bin/, in the build tree and after
    // install alike; the program's own folder is the last resort.
    const QString programFolder = QCoreApplication::applicationDirPath();
    QStringList candidates;
    if (!programFolder.isEmpty()) {
        candidates << QDir::cleanPath(programFolder + QStringLiteral("/../share/kelvo"));
        candidates << programFolder;
    }
    return candidates;
}

const QString& moduleBundle()
{
    // Initialised on first use, not at program start, because the search needs the application's
    // folder. qFatal ends the program, so the dereference below is reached only with a found
    // bundle.
    static const QString bundle = [] {
        const auto found = Localized::findBundle(bundleCandidates());
        if (!found)
            qFatal("unable to find bundle named Kelvo_Editor");
        return *found;
    }();
    return bundle;
}

// Declared early because strings() calls it and its definition needs helpers that come later.
QHash<QString, QString> loadSingulars(const QString& folderPath);

// A key with both forms sits in both hashes: its "other" text in table, its "one" text in
// singulars. A plain text entry is in table only.
struct Strings {
    Localized::Resolution resolution;
    QHash<QString, QString> table;
    QHash<QString, QString> singulars;
};

const Strings& strings()
{
    static const Strings value = [] {
        Strings result;
        // The resolution has to come first: both loaders read from the folder it names.
        result.resolution = Localized::resolve(Localized::wantedLanguages(), moduleBundle());
        result.table = Localized::loadTable(result.resolution.tableFolder);
        result.singulars = loadSingulars(result.resolution.tableFolder);
        return result;
    }();
    return value;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// cleanPath drops doubled and trailing slashes, so an empty name yields the folder itself. url()
// relies on this when it looks in the bundle's root.
QString joined(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// A number argument in the form a numeric conversion wants.
QString integerText(const QVariant& value, bool isUnsigned)
{
    bool ok = false;
    // A text such as "-5" has no unsigned reading, so it falls through to the signed one and still
    // prints as -5.
    if (isUnsigned) {
        const qulonglong number = value.toULongLong(&ok);
        if (ok)
            return QString::number(number);
    }
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return QString::number(number);
    // Reached by texts that are no whole number: "3.7" fails above, reads as 3.7 here and is cut
    // to 3. Infinity and NaN have no integer value, so they are written as text instead of being
    // cast.
    const double real = value.toDouble(&ok);
    if (ok && std::isfinite(real))
        return QString::number(static_cast<qlonglong>(real));
    return value.toString();
}

QString realText(const QVariant& value, int precision, QChar conversion)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    const char form = conversion == u'e' || conversion == u'E'   ? 'e'
                      : conversion == u'g' || conversion == u'G' ? 'g'
                                                                 : 'f';
    // Uses the default locale's decimal mark but strips its digit grouping, as printf would print
    // none: 1234.5 with one decimal is "1234,5" in German, not "1.234,5". Six decimals are
    // printf's default when no precision is given.
    return QLocale().toString(number, form, precision < 0 ? 6 : precision).remove(QLocale().groupSeparator());
}

// The table of a language folder; a bundle without one of its own reads its
// first localization's, as the platform does.
QJsonObject tableObject(const QString& folderPath)
{
    QString path = joined(folderPath, tableName);
    if (!exists(path)) {
        // When resolve() finds no fitting language, folderPath is the bundle itself, and this
        // picks a language folder inside it.
        const QStringList languages = Localized::localizations(folderPath);
        if (languages.isEmpty())
            return {};
        path = joined(folderPath, languages.first() + QStringLiteral(".lproj/") + tableName);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Broken JSON, or JSON whose top level is no object, ends as an empty object. Each lookup then
    // falls back to its key.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A count of one, given as a number (a text "1" is no count).
bool isNumberOne(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong() == 1;
    default:
        return false;
    }
}

// A table entry may be an object {"one": …, "other": …}: the "one" form
// serves a count of one ("1 backlink"), the "other" form every other count.
QHash<QString, QString> loadSingulars(const QString& folderPath)
{
    QHash<QString, QString> singulars;
    const QJsonObject object = tableObject(folderPath);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A plain text entry becomes an empty object through toObject(), so it has no "one" and is
        // skipped.
        if (const QJsonValue one = it.value().toObject().value(QStringLiteral("one")); one.isString())
            singulars.insert(it.key(), one.toString());
    }
    return singulars;
}

} // namespace

// Walks the format once from left to right, copying plain characters and replacing each specifier
// as it is met. Inserted arguments are never scanned again, so a "%" inside an argument stays as
// it is.
QString Localized::format(const QString& format, const QVariantList& arguments)
{
    QString result;
    result.reserve(format.size() + 16 * arguments.size());
    qsizetype next = 0; // the next argument for specifiers without a position
    const qsizetype count = format.size();
    qsizetype index = 0;
    while (index < count) {
        const QChar character = format.at(index);
        if (character != u'%') {
            result += character;
            ++index;
            continue;
        }
        // Kept so that a specifier that cannot be filled can be copied exactly as written.
        const qsizetype start = index++;
        if (index < count && format.at(index) == u'%') {
            result += u'%';
            ++index;
            continue;
        }
        // %[n$][flags][width][.precision][length]conversion
        qsizetype cursor = index;
        // Leading digits may be a position or a width, so they are read with a separate cursor,
        // and only a following "$" moves index. In "%2$@" position becomes 2; in "%5d" it is reset
        // to 0 and the 5 is read again as a width. The limit of 1000 keeps the number from
        // overflowing on long digit runs.
        int position = 0;
        while (cursor < count && format.at(cursor).isDigit() && position < 1000)
            position = position * 10 + format.at(cursor++).digitValue();
        if (cursor < count && format.at(cursor) == u'$' && position > 0)
            index = cursor + 1;
        else
            position = 0;
        // Flags and width are read past but not applied: "%05d" with 7 gives "7".
        while (index < count && QStringView(u"-+ #0'").contains(format.at(index)))
            ++index;
        while (index < count && format.at(index).isDigit())
            ++index;
        // -1 means no precision was written, while a lone "." means 0, as in printf. Digits stop
        // being added once the value reaches 100, and the rest are skipped so that they are not
        // taken for the conversion.
        int precision = -1;
        if (index < count && format.at(index) == u'.') {
            ++index;
            precision = 0;
            while (index < count && format.at(index).isDigit() && precision < 100)
                precision = precision * 10 + format.at(index++).digitValue();
            while (index < count && format.at(index).isDigit())
                ++index;
        }
        // Length modifiers carry no information here, since a QVariant knows its own type; "%lld"
        // and "%d" behave alike.
        while (index < count && QStringView(u"hlqLzjt").contains(format.at(index)))
            ++index;
        // The text ended inside a specifier, as in "100%". The unfinished piece is copied and the
        // loop ends.
        if (index >= count) {
            result += QStringView(format).mid(start);
            break;
        }
        const QChar conversion = format.at(index++);
        const QStringView written = QStringView(format).mid(start, index - start);
        // Written positions count from 1. They leave next alone, so in "%2$@ %@" the second
        // specifier takes the first argument.
        const qsizetype argumentIndex = position > 0 ? position - 1 : next++;
        if (argumentIndex < 0 || argumentIndex >= arguments.size()) {
            result += written;
            continue;
        }
        const QVariant& argument = arguments.at(argumentIndex);
        switch (conversion.unicode()) {
        case u'@':
        case u's':
        case u'S':
            result += argument.toString();
            break;
        case u'd':
        case u'i':
            result += integerText(argument, false);
            break;
        case u'u':
            result += integerText(argument, true);
            break;
        case u'x':
        case u'X': {
            bool ok = false;
            // 255 gives "ff", or "FF" for "%X", with no "0x" in front. An argument that is no
            // number is written as text.
            const qulonglong number = argument.toULongLong(&ok);
            QString text = ok ? QString::number(number, 16) : argument.toString();
            result += conversion == u'X' ? text.toUpper() : text;
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            result += realText(argument, precision, conversion);
            break;
        case u'c':
        case u'C': {
            const QString text = argument.toString();
            bool ok = false;
            const uint code = argument.toUInt(&ok);
            // A number is taken as a code point, so 65 gives "A", while the text "65" gives its
            // first character, "6". Surrogates and values above 0x10FFFF are no characters and
            // take the text path too.
            if (argument.typeId() != QMetaType::QString && ok && code <= 0x10FFFF && !QChar::isSurrogate(code))
                result += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            else
                result += text.left(1);
            break;
        }
        default:
            // Not a conversion we know: keep it as written and give the
            // argument back to the next specifier.
            result += written;
            // Example: in "50% of %d" the piece "% o" reads as a specifier with a space flag. It
            // is kept, its argument is returned, and "%d" still gets the first one, so 8 gives
            // "50% of 8".
            if (position == 0)
                --next;
            break;
        }
    }
    return result;
}

// Only the first argument decides between singular and general form, so the count has to come
// first. A key without a "one" form goes on to the general table, and a key missing there is
// itself the text. Without arguments the text is returned unformatted, so "%%" would stay doubled.
QString Localized::string(const QString& key, const QVariantList& arguments)
{
    if (!arguments.isEmpty() && isNumberOne(arguments.first())) {
        const auto& singulars = strings().singulars;
        if (const auto one = singulars.constFind(key); one != singulars.cend())
            return format(*one, arguments);
    }
    const auto& table = strings().table;
    const auto found = table.constFind(key);
    const QString text = found == table.cend() ? key : *found;
    return arguments.isEmpty() ? text : format(text, arguments);
}

QStringList Localized::storedLanguages()
{
    return Platform::UserDefaults::standard()->stringList(QStringLiteral("AppleLanguages")).value_or(QStringList());
}

// Order is priority: resolve() takes the first language that fits, so repeated entries do no harm.
QStringList Localized::wantedLanguages()
{
    QStringList wanted = storedLanguages();
    wanted << QLocale::system().uiLanguages();
    return wanted;
}

QString Localized::language()
{
    return strings().resolution.language;
}

QString Localized::resources()
{
    return moduleBundle();
}

std::optional<QString> Localized::url(const QString& name)
{
    return url(moduleBundle(), name);
}

std::optional<QString> Localized::folder(const QString& name)
{
    return folder(moduleBundle(), name);
}

std::optional<QString> Localized::findBundle(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        // An empty candidate would be joined to a path at the root of the file system.
        if (candidate.isEmpty())
            continue;
        const QString path = joined(candidate, bundleName);
        if (isFolder(path))
            return path;
    }
    return std::nullopt;
}

QStringList Localized::localizations(const QString& bundlePath)
{
    QStringList result;
    const QStringList entries
        = Platform::FileSystem::namesEndingWith(bundlePath, u".lproj", QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        result << entry.chopped(6);
    return result;
}

// The wanted order outranks the bundle's order. A language fits if either name begins with the
// other: "en-US" finds "en", and "zh" finds "zh-Hans". The comparison is case-sensitive.
Localized::Resolution Localized::resolve(const QStringList& wanted, const QString& bundlePath)
{
    const QStringList available = localizations(bundlePath);
    for (QString language : wanted) {
        language.replace(u'_', u'-');
        // Every name starts with an empty text, so an empty entry would match the first
        // localization.
        if (language.isEmpty())
            continue;
        for (const QString& candidate : available) {
            if (!language.startsWith(candidate) && !candidate.startsWith(language))
                continue;
            const QString folderPath = joined(bundlePath, candidate + QStringLiteral(".lproj"));
            if (isFolder(folderPath))
                return {candidate, folderPath};
            break; // only the first fitting localization is tried for a wanted language
        }
    }
    // Nothing fitted: the bundle itself becomes the table folder, and tableObject() looks there
    // first and then in the first localization, the one named here.
    return {available.isEmpty() ? QStringLiteral("en") : available.first(), bundlePath};
}

// Flattens both kinds of entry into one text per key. An entry with neither a text nor an "other"
// text is left out, so string() shows its key.
QHash<QString, QString> Localized::loadTable(const QString& folderPath)
{
    QHash<QString, QString> table;
    const QJsonObject object = tableObject(folderPath);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
        else if (const QJsonValue other = it.value().toObject().value(QStringLiteral("other")); other.isString())
            table.insert(it.key(), other.toString());
    }
    return table;
}

std::optional<QString> Localized::url(const QString& bundlePath, const QString& name)
{
    // An empty name would join to the bundle folder, which exists, and be returned as if it were a
    // hit.
    if (name.isEmpty())
        return std::nullopt;
    // Our bundle is its own resource folder.
    for (const QString& path : {joined(bundlePath, name), joined(bundlePath, QStringLiteral("Resources/") + name)}) {
        if (exists(path))
            return path;
    }
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString file = parts.takeLast();
    const QString subfolder = parts.join(u'/');
    const QStringList pieces = file.split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    // The second search keeps only the first and last dot-separated pieces:
    // "Mermaid/mermaid.min.js" is looked for as "mermaid.js" in Mermaid, then Resources/Mermaid,
    // then the bundle's root. Unlike the direct tries above, it accepts files only.
    const QString resourceName = pieces.size() >= 2 ? pieces.first() + u'.' + pieces.last() : pieces.first();
    QStringList folders;
    if (!subfolder.isEmpty())
        folders << subfolder;
    folders << QStringLiteral("Resources/") + subfolder << QString();
    for (const QString& inside : folders) {
        const QString path = joined(joined(bundlePath, inside), resourceName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> Localized::folder(const QString& bundlePath, const QString& name)
{
    // Unlike url(), a plain file of this name does not count.
    for (const QString& path : {joined(bundlePath, name), joined(bundlePath, QStringLiteral("Resources/") + name)}) {
        if (isFolder(path))
            return path;
    }
    if (const auto keep = url(bundlePath, name + QStringLiteral("/.keep")))
        return QFileInfo(*keep).absolutePath();
    return std::nullopt;
}

QString localizedTitle(MarkdownEngine::MarkdownCallout callout)
{
    // There is no default branch, so compilers can warn when a new kind lacks a title. A value
    // outside the enum gives an empty text.
    switch (callout) {
    case MarkdownEngine::MarkdownCallout::note:
        return Localized::string(QStringLiteral("Note"));
    case MarkdownEngine::MarkdownCallout::tip:
        return Localized::string(QStringLiteral("Tip"));
    case MarkdownEngine::MarkdownCallout::important:
        return Localized::string(QStringLiteral("Important"));
    case MarkdownEngine::MarkdownCallout::warning:
        return Localized::string(QStringLiteral("Warning"));
    case MarkdownEngine::MarkdownCallout::caution:
        return Localized::string(QStringLiteral("Caution"));
    }
    return {};
}

} // namespace Editor
