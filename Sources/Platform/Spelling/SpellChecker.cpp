#include "Platform/Spelling/SpellChecker.h"

#include "Platform/Core/Unicode.h"
#include "Platform/Spelling/GrammarChecker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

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
    if (m_personalWordList.isEmpty())
        return {};
    QStringList words(m_learned.begin(), m_learned.end());
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return compareByCodePoint(a, b) < 0; });
    const QByteArray bytes = words.join(QLatin1Char('\n')).append(QLatin1Char('\n')).toUtf8();
    QDir().mkpath(m_personalWordList.deletingLastPathComponent().path());
    return FileSystem::writeAtomically(m_personalWordList, bytes);
}

void SpellChecker::readPersonalWordList()
{
    if (m_personalWordList.isEmpty())
        return;
    QFile file(m_personalWordList.path());
    if (!file.exists())
        return;
    if (file.size() > largestWordList || !file.open(QIODevice::ReadOnly)) {
        // Unreadable: learning keeps its words for the run, never writing
        // over a file it could not read.
        qWarning("Kelvo: the personal word list %s cannot be read; learned words last until Kelvo quits",
                 qPrintable(m_personalWordList.path()));
        m_personalWordList = FileURL();
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString word = line.trimmed().toString();
        if (isWord(word))
            m_learned.insert(word);
    }
}

} // namespace Platform
