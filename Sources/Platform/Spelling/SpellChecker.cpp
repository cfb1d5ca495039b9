#include "Platform/Spelling/SpellChecker.h"

#include "Platform/Core/Unicode.h"
#include "Platform/Spelling/GrammarChecker.h"

#include <QtCore/QDir>

#include <algorithm>

namespace Platform {

using namespace Unicode;

namespace {

// Answers kept before the cache starts over: a long note's distinct words
// several times over, a few megabytes at most.
constexpr qsizetype cachedAnswers = 1 << 16;
// A personal word list is a few thousand words; anything far larger is not
// one, and is neither read nor written over.
constexpr qint64 largestWordList = 8 << 20;

bool isWord(const QString& word)
{
    return !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) {
        return isWhitespaceOrNewline(c.unicode()) || c.category() == QChar::Other_Control;
    });
}

// "Word" for "WORD", so that a learned capitalised word also passes in capitals.
QString capitalised(QStringView upper)
{
    QString result = lowercased(upper);
    if (!result.isEmpty())
        result.replace(0, 1, uppercased(QStringView(result).left(1)));
    return result;
}

} // namespace

SpellChecker::SpellChecker(FileURL personalWordList, QObject* parent)
    : QObject(parent)
    , m_personalWordList(std::move(personalWordList))
{
    readPersonalWordList();
}

SpellChecker::~SpellChecker()
{
    QObject::disconnect(m_grammarVerdicts);
}

void SpellChecker::setGrammarChecker(std::shared_ptr<GrammarChecker> checker)
{
    QObject::disconnect(m_grammarVerdicts);
    m_grammar = std::move(checker);
    if (m_grammar)
        m_grammarVerdicts
            = connect(m_grammar.get(), &GrammarChecker::verdictsChanged, this, &SpellChecker::wordsChanged);
}

bool SpellChecker::dictionaryContains(QStringView)
{
    return true;
}

QStringList SpellChecker::dictionarySuggestions(const QString&)
{
    return {};
}

void SpellChecker::dictionaryDidLearn(const QString&) { }

void SpellChecker::dictionaryDidLoad()
{
    m_answers.clear();
    for (const QString& word : std::as_const(m_learned))
        dictionaryDidLearn(word);
    emit wordsChanged();
}

bool SpellChecker::isListed(QStringView word) const
{
    const auto listed = [this](const QString& form) { return m_ignored.contains(form) || m_learned.contains(form); };
    const QString exact = word.toString();
    if (listed(exact))
        return true;
    // A word learned in small letters passes capitalised and in capitals,
    // a capitalised one in capitals.
    const QString upper = uppercased(word);
    const QString lower = lowercased(word);
    if (lower != exact && (exact == capitalised(word) || exact == upper) && listed(lower))
        return true;
    return upper == exact && listed(capitalised(word));
}

bool SpellChecker::isCorrect(QStringView word)
{
    if (word.isEmpty() || !isReady())
        return true;
    const QString key = word.toString();
    if (const auto found = m_answers.constFind(key); found != m_answers.constEnd())
        return *found;
    const bool correct = isListed(word) || dictionaryContains(word);
    if (m_answers.size() >= cachedAnswers)
        m_answers.clear();
    m_answers.insert(key, correct);
    return correct;
}

QStringList SpellChecker::suggestions(const QString& word, int limit)
{
    if (!isReady() || limit <= 0)
        return {};
    QStringList result;
    for (const QString& suggestion : dictionarySuggestions(word)) {
        if (suggestion != word && !result.contains(suggestion))
            result.append(suggestion);
        if (result.size() == limit)
            break;
    }
    return result;
}

void SpellChecker::ignore(const QString& word)
{
    if (!isWord(word) || m_ignored.contains(word))
        return;
    m_ignored.insert(word);
    m_answers.clear();
    emit wordsChanged();
}

std::expected<void, FileSystemError> SpellChecker::learn(const QString& word)
{
    if (!isWord(word) || m_learned.contains(word))
        return {};
    m_learned.insert(word);
    m_answers.clear();
    if (isReady())
        dictionaryDidLearn(word);
    emit wordsChanged();
    const auto say = [&](const QString& description) {
        emit personalWordListFailed(
            QStringLiteral("%1 “%2” is learned until Kelvo quits.").arg(description, word));
    };
    if (m_personalWordList.isEmpty()) {
        // A list that could not be read at start-up is not written over.
        if (!m_unreadableList.isEmpty())
            say(m_unreadableList);
        return {};
    }
    QStringList words(m_learned.begin(), m_learned.end());
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return compareByCodePoint(a, b) < 0; });
    const QByteArray bytes = words.join(QLatin1Char('\n')).append(QLatin1Char('\n')).toUtf8();
    QDir().mkpath(m_personalWordList.deletingLastPathComponent().path());
    if (const auto written = FileSystem::writeAtomically(m_personalWordList, bytes, {.ownFile = true}); !written) {
        say(written.error().localizedDescription());
        return std::unexpected(written.error());
    }
    return {};
}

void SpellChecker::readPersonalWordList()
{
    if (m_personalWordList.isEmpty())
        return;
    // Read as settings are: never blocking on a pipe, never a device, and
    // never more than a word list can be.
    const auto bytes = FileSystem::readFile(m_personalWordList, largestWordList + 1);
    if (!bytes && bytes.error().code == FileSystemError::Code::notFound)
        return;
    if (!bytes || bytes->size() > largestWordList) {
        // Unreadable: learning keeps its words for the run, never writing
        // over a file it could not read.
        m_unreadableList = bytes ? QStringLiteral("The personal word list “%1” is larger than %2 MB.")
                                       .arg(m_personalWordList.lastPathComponent())
                                       .arg(largestWordList >> 20)
                                 : bytes.error().localizedDescription();
        qWarning("Kelvo: %s; learned words last until Kelvo quits", qPrintable(m_unreadableList));
        m_personalWordList = FileURL();
        return;
    }
    const QString text = QString::fromUtf8(*bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString word = line.trimmed().toString();
        if (isWord(word))
            m_learned.insert(word);
    }
}

} // namespace Platform
