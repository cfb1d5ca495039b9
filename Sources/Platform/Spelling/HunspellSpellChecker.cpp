#include "Platform/Spelling/HunspellSpellChecker.h"

#include "Platform/Core/BackgroundPool.h"
#include "Platform/Core/MainQueue.h"

#include <hunspell.hxx>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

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
        const QStringList affixes = QDir(folder).entryList({QStringLiteral("*.aff")}, QDir::Files, QDir::Name);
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

std::shared_ptr<Hunspell> readDictionary(const FileURL& dictionary)
{
    const QByteArray affix = QFile::encodeName(dictionary.path() + QStringLiteral(".aff"));
    const QByteArray words = QFile::encodeName(dictionary.path() + QStringLiteral(".dic"));
    if (!QFileInfo(QString::fromLocal8Bit(affix)).isFile() || !QFileInfo(QString::fromLocal8Bit(words)).isFile())
        return nullptr;
    return std::make_shared<Hunspell>(affix.constData(), words.constData());
}

} // namespace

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
