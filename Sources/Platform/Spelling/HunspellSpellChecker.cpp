#include "Platform/Spelling/HunspellSpellChecker.h"

#include "Platform/Core/BackgroundPool.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/FolderNames.h"
#include "Platform/Core/HeapMemory.h"
#include "Platform/Core/MainQueue.h"

#include <hunspell.hxx>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Platform {

namespace {

bool hasDictionary(const QString& folder, const QString& name)
{
    const QString base = folder + QLatin1Char('/') + name;
    return QFileInfo(base + QStringLiteral(".aff")).isFile() && QFileInfo(base + QStringLiteral(".dic")).isFile();
}

// The dictionaries the folders hold, by name ("en_US"), in a stable order.
QStringList installedDictionaries(const QStringList& folders)
{
    QStringList names;
    for (const QString& folder : folders) {
        const QStringList affixes = FileSystem::namesEndingWith(folder, u".aff", QDir::Files);
        for (const QString& affix : affixes) {
            const QString name = affix.chopped(4);
            if (!names.contains(name) && hasDictionary(folder, name))
                names.append(name);
        }
    }
    return names;
}

std::optional<FileURL> located(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders)
        if (hasDictionary(folder, name))
            return FileURL(folder + QLatin1Char('/') + name);
    return std::nullopt;
}

} // namespace

QStringList HunspellSpellChecker::dictionaryFolders()
{
    return {QStringLiteral("/usr/share/hunspell")};
}

std::optional<FileURL> HunspellSpellChecker::dictionaryFor(const QStringList& languages, const QStringList& folders)
{
    const QStringList installed = installedDictionaries(folders);
    const auto pick = [&](const QString& wanted) -> std::optional<FileURL> {
        // "de-AT" and "de_AT" name the same dictionary; "de" any German one,
        // Germany's first.
        QString name = wanted;
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
        if (language.isEmpty() || language == u"c")
            return std::nullopt;
        if (installed.contains(name))
            return located(folders, name);
        const QString home = language + QLatin1Char('_') + language.toUpper();
        if (installed.contains(home))
            return located(folders, home);
        for (const QString& candidate : installed)
            if (candidate.startsWith(language + QLatin1Char('_')) || candidate == language)
                return located(folders, candidate);
        return std::nullopt;
    };
    for (const QString& language : languages)
        if (std::optional<FileURL> found = pick(language))
            return found;
    if (std::optional<FileURL> english = pick(QStringLiteral("en_US")))
        return english;
    return std::nullopt;
}

HunspellSpellChecker::HunspellSpellChecker(FileURL dictionary, FileURL personalWordList, QObject* parent)
    : SpellChecker(std::move(personalWordList), parent)
    , m_dictionary(std::move(dictionary))
    , m_locale(m_dictionary.lastPathComponent())
{
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A line of an affix file that starts with the keyword as a word of its own.
bool hasKeyword(QByteArrayView line, QByteArrayView keyword)
{
    return line.startsWith(keyword) && line.size() > keyword.size() && isBlank(line[keyword.size()]);
}

// Calls take(start, line) for each line, its end of line left out.
template<typename Take>
void forEachLine(QByteArrayView text, Take take)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (!take(start, text.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

// The whitespace-separated fields of a line.
QList<QByteArrayView> fields(QByteArrayView line)
{
    QList<QByteArrayView> result;
    qsizetype at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const qsizetype start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        if (at > start)
            result.append(line.sliced(start, at - start));
    }
    return result;
}

// A file in memory that Hunspell opens by name; closed when it goes.
class MemoryFile {
public:
    explicit MemoryFile(const QByteArray& bytes)
        : m_descriptor(memfd_create("kelvo-dictionary", MFD_CLOEXEC))
    {
        for (qsizetype written = 0; m_descriptor >= 0 && written < bytes.size();) {
            const ssize_t count = ::write(m_descriptor, bytes.constData() + written, size_t(bytes.size() - written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                ::close(std::exchange(m_descriptor, -1));
                break;
            }
            written += count;
        }
        // Without /proc the name reaches nothing, and Hunspell would read
        // an empty dictionary without a word of complaint.
        if (m_descriptor >= 0 && ::access(name().constData(), R_OK) != 0)
            ::close(std::exchange(m_descriptor, -1));
    }
    ~MemoryFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    QByteArray name() const { return "/proc/self/fd/" + QByteArray::number(m_descriptor); }

private:
    int m_descriptor;
};

std::shared_ptr<Hunspell> readDictionary(const FileURL& dictionary)
{
    const FileURL affix(dictionary.path() + QStringLiteral(".aff"));
    const FileURL words(dictionary.path() + QStringLiteral(".dic"));
    if (!QFileInfo(affix.path()).isFile() || !QFileInfo(words.path()).isFile())
        return nullptr;
    // The files are read and rewritten here, and the rewrite handed over
    // from memory; the files as they are when any of that fails.
    std::optional<HunspellSpellChecker::Files> shared;
    if (auto affixBytes = FileSystem::readFile(affix)) {
        if (auto wordBytes = FileSystem::readFile(words))
            shared = HunspellSpellChecker::withSharedFlags({std::move(*affixBytes), std::move(*wordBytes)});
    }
    if (shared) {
        const MemoryFile sharedAffix(std::exchange(shared->affix, {}));
        const MemoryFile sharedWords(std::exchange(shared->words, {}));
        if (sharedAffix.isOpen() && sharedWords.isOpen())
            return std::make_shared<Hunspell>(sharedAffix.name().constData(), sharedWords.name().constData());
    }
    return std::make_shared<Hunspell>(affix.systemPath().constData(), words.systemPath().constData());
}

} // namespace

std::optional<HunspellSpellChecker::Files> HunspellSpellChecker::withSharedFlags(const Files& dictionary)
{
    // The table goes before the first affix rule: Hunspell reads its flag
    // settings from the lines above, and may stop reading there.
    qsizetype tableAt = -1;
    bool rewritable = true;
    forEachLine(dictionary.affix, [&](qsizetype start, QByteArrayView line) {
        if (start == 0 && line.startsWith("\xEF\xBB\xBF"))
            line = line.sliced(3);
        const bool rule = hasKeyword(line, "PFX") || hasKeyword(line, "SFX");
        if (rule && tableAt < 0)
            tableAt = start;
        // An alias table already; flags set below the rules; flags that
        // affix rules pass on (they would be read as alias numbers too).
        if (hasKeyword(line, "AF") || (hasKeyword(line, "FLAG") && tableAt >= 0))
            rewritable = false;
        if (rule) {
            const QList<QByteArrayView> parts = fields(line);
            rewritable = rewritable && !(parts.size() >= 4 && parts[3].contains('/'));
        }
        return rewritable;
    });
    if (!rewritable)
        return std::nullopt;

    // Each set's alias as written after a word ("/12"), made once: tens of
    // thousands of words share a few thousand sets.
    QHash<QByteArrayView, QByteArray> aliases;
    QList<QByteArrayView> sets;
    QByteArray words;
    words.reserve(dictionary.words.size());
    forEachLine(dictionary.words, [&](qsizetype start, QByteArrayView line) {
        const qsizetype slash = line.indexOf('/');
        // The first line counts the words; a line without flags stays as it is.
        if (start == 0 || slash < 0) {
            words.append(line).append('\n');
            return true;
        }
        // Escaped slashes, a slash that starts the word, and the blanks
        // before morphological fields are read by rules the rewrite would
        // have to copy exactly.
        const QByteArrayView flags = line.sliced(slash + 1);
        if (slash == 0 || flags.contains('/') || line.contains('\\')
            || std::any_of(line.begin(), line.end(), isBlank)) {
            rewritable = false;
            return false;
        }
        words.append(line.first(slash));
        if (!flags.isEmpty()) {
            auto found = aliases.constFind(flags);
            if (found == aliases.constEnd()) {
                sets.append(flags);
                found = aliases.insert(flags, '/' + QByteArray::number(sets.size()));
            }
            words.append(*found);
        }
        words.append('\n');
        return true;
    });
    if (!rewritable || sets.isEmpty())
        return std::nullopt;

    QByteArray affix = dictionary.affix;
    if (tableAt < 0) {
        tableAt = affix.size();
        if (!affix.isEmpty() && !affix.endsWith('\n')) {
            affix.append('\n');
            ++tableAt;
        }
    }
    QByteArray table = "AF " + QByteArray::number(sets.size()) + '\n';
    for (QByteArrayView set : std::as_const(sets))
        table.append("AF ").append(set).append('\n');
    affix.insert(tableAt, table);
    return Files{std::move(affix), std::move(words)};
}

void HunspellSpellChecker::prepare()
{
    if (m_hunspell || m_loading || m_failed)
        return;
    m_loading = true;
    // Only the posted work touches the checker, on the main thread, and
    // only while it still exists.
    const QPointer<HunspellSpellChecker> weak(this);
    Background::start([weak, dictionary = m_dictionary] {
        std::shared_ptr<Hunspell> hunspell = readDictionary(dictionary);
        // Reading freed the files and their rewrite among the dictionary's
        // words, a few megabytes the heap would keep resident.
        HeapMemory::releaseFree();
        MainQueue::async([weak, hunspell] {
            if (weak)
                weak->install(hunspell);
        });
    });
}

bool HunspellSpellChecker::loadNow()
{
    if (!m_hunspell && !m_failed)
        install(readDictionary(m_dictionary));
    return m_hunspell != nullptr;
}

void HunspellSpellChecker::install(std::shared_ptr<Hunspell> hunspell)
{
    m_loading = false;
    if (m_hunspell)
        return;
    if (hunspell) {
        const QByteArray encoding = QByteArray::fromStdString(hunspell->get_dict_encoding());
        m_encoder = QStringEncoder(encoding.constData());
        m_decoder = QStringDecoder(encoding.constData());
        if (!m_encoder.isValid() || !m_decoder.isValid()) {
            qWarning("Kelvo: the dictionary %s is in %s, which cannot be read: spelling is not checked",
                     qPrintable(m_dictionary.path()), encoding.constData());
            hunspell.reset();
        }
    } else {
        qWarning("Kelvo: the dictionary %s cannot be read: spelling is not checked", qPrintable(m_dictionary.path()));
    }
    if (!hunspell) {
        m_failed = true;
        return;
    }
    m_hunspell = std::move(hunspell);
    dictionaryDidLoad();
}

std::string HunspellSpellChecker::encoded(QStringView word)
{
    const QByteArray bytes = m_encoder.encode(word);
    // A word the dictionary's encoding cannot hold comes out with question
    // marks: it is not in the dictionary either way.
    return bytes.toStdString();
}

bool HunspellSpellChecker::dictionaryContains(QStringView word)
{
    m_encoder.resetState();
    const std::string bytes = encoded(word);
    if (m_encoder.hasError())
        return false;
    return m_hunspell->spell(bytes);
}

QStringList HunspellSpellChecker::dictionarySuggestions(const QString& word)
{
    m_encoder.resetState();
    const std::string bytes = encoded(word);
    if (m_encoder.hasError())
        return {};
    QStringList result;
    for (const std::string& suggestion : m_hunspell->suggest(bytes)) {
        m_decoder.resetState();
        result.append(QString(m_decoder.decode(QByteArrayView(suggestion.data(), qsizetype(suggestion.size())))));
    }
    return result;
}

void HunspellSpellChecker::dictionaryDidLearn(const QString& word)
{
    m_encoder.resetState();
    const std::string bytes = encoded(word);
    if (!m_encoder.hasError())
        m_hunspell->add(bytes);
}

} // namespace Platform
