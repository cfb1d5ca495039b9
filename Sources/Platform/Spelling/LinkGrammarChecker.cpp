#include "Platform/Spelling/LinkGrammarChecker.h"

#include "Platform/Core/MainQueue.h"
#include "Platform/Core/SerialQueue.h"

#include <link-grammar/link-includes.h>

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <atomic>
#include <mutex>

namespace Platform {

namespace {

// The engine reports on standard error by default: a sentence it cannot
// read is an answer here, not an error.
void quiet(lg_errinfo*, void*) { }

constexpr int secondsPerSentence = 1;
constexpr qsizetype keptVerdicts = 20000;

} // namespace

struct LinkGrammarChecker::Engine {
    explicit Engine(QString language)
        : language(std::move(language))
    {
    }
    ~Engine()
    {
        if (options)
            parse_options_delete(options);
        if (dictionary)
            dictionary_delete(dictionary);
    }

    const QString language;
    std::atomic<bool> stopping = false;
    // The queue's thread and judgeNow's caller share the dictionary.
    std::mutex lock;
    Dictionary dictionary = nullptr;
    Parse_Options options = nullptr;
    bool failed = false;

    bool load()
    {
        if (dictionary || failed)
            return dictionary != nullptr;
        lg_error_set_handler(quiet, nullptr);
        dictionary = dictionary_create_lang(language.toUtf8().constData());
        if (!dictionary) {
            failed = true;
            qWarning("Kelvo: link-grammar's dictionary for \"%s\" cannot be read: grammar is not checked",
                     qPrintable(language));
            return false;
        }
        options = parse_options_create();
        parse_options_set_verbosity(options, 0);
        parse_options_set_linkage_limit(options, 50);
        parse_options_set_max_parse_time(options, secondsPerSentence);
        parse_options_set_spell_guess(options, 0);
        return true;
    }

    Verdict judge(const QString& text)
    {
        std::lock_guard guard(lock);
        Verdict verdict{{}, true};
        if (!load())
            return verdict;
        lg_error_set_handler(quiet, nullptr);
        const QByteArray bytes = text.toUtf8();
        Sentence sentence = sentence_create(bytes.constData(), dictionary);
        if (!sentence)
            return verdict;
        // The walls at both ends count as words.
        if (sentence_split(sentence, options) == 0 && sentence_length(sentence) <= longestSentence + 2) {
            parse_options_set_min_null_count(options, 0);
            parse_options_set_max_null_count(options, 0);
            int found = sentence_parse(sentence, options);
            if (found == 0 && !parse_options_timer_expired(options)) {
                parse_options_set_min_null_count(options, 1);
                parse_options_set_max_null_count(options, sentence_length(sentence));
                found = sentence_parse(sentence, options);
            }
            if (found > 0 && !parse_options_timer_expired(options))
                verdict = read(text, sentence);
        }
        sentence_delete(sentence);
        return verdict;
    }

    // The best reading's words: those no link reaches are the null words.
    Verdict read(const QString& text, Sentence sentence)
    {
        Verdict verdict;
        Linkage linkage = linkage_create(0, sentence, options);
        if (!linkage)
            return {{}, true};
        const size_t words = size_t(linkage_get_num_words(linkage));
        std::vector<bool> linked(words, false);
        const size_t links = size_t(linkage_get_num_links(linkage));
        for (size_t link = 0; link < links; ++link) {
            linked[size_t(linkage_get_link_lword(linkage, link))] = true;
            linked[size_t(linkage_get_link_rword(linkage, link))] = true;
        }
        // The engine counts characters (code points); the text's ranges are
        // UTF-16 units.
        std::vector<qsizetype> unitAt;
        for (qsizetype unit = 0; unit < text.size(); ++unit)
            if (!text[unit].isLowSurrogate())
                unitAt.push_back(unit);
        unitAt.push_back(text.size());
        const auto unit = [&](qsizetype character) {
            return unitAt[size_t(std::clamp<qsizetype>(character, 0, qsizetype(unitAt.size()) - 1))];
        };
        for (size_t word = 0; word < words; ++word) {
            const QString name = QString::fromUtf8(linkage_get_word(linkage, word));
            if (name.endsWith(QLatin1String("-WALL")))
                continue;
            if (linked[word]) {
                verdict.hasVerb = verdict.hasVerb || name.contains(QLatin1String(".v"));
                continue;
            }
            const qsizetype start = unit(linkage_get_word_char_start(linkage, word));
            const qsizetype end = unit(linkage_get_word_char_end(linkage, word));
            const QStringView shown = QStringView(text).sliced(start, std::max<qsizetype>(end - start, 0));
            if (std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); }))
                verdict.unlinkedWords.push_back(TextRange::fromBounds(start, end));
        }
        linkage_delete(linkage);
        return verdict;
    }
};

bool LinkGrammarChecker::isInstalled(const QString& language)
{
    return QFileInfo(QStringLiteral("/usr/share/link-grammar/") + language + QStringLiteral("/4.0.dict")).isFile();
}

LinkGrammarChecker::LinkGrammarChecker(QString language, QObject* parent)
    : GrammarChecker(parent)
    , m_engine(std::make_shared<Engine>(std::move(language)))
{
}

LinkGrammarChecker::~LinkGrammarChecker()
{
    // What is queued is dropped; a sentence being parsed finishes first.
    m_engine->stopping = true;
    m_queue.reset();
}

std::optional<GrammarChecker::Verdict> LinkGrammarChecker::verdict(const QString& sentence)
{
    if (const auto found = m_verdicts.constFind(sentence); found != m_verdicts.constEnd())
        return *found;
    if (m_pending.contains(sentence))
        return std::nullopt;
    m_pending.insert(sentence);
    // Its thread starts with the first sentence: a run without grammar
    // checking has none.
    if (!m_queue)
        m_queue = std::make_unique<SerialQueue>(QStringLiteral("Kelvo.grammar"));
    const QPointer<LinkGrammarChecker> weak(this);
    m_queue->async([engine = m_engine, weak, sentence] {
        if (engine->stopping)
            return;
        const Verdict verdict = engine->judge(sentence);
        MainQueue::async([weak, sentence, verdict] {
            if (weak)
                weak->store(sentence, verdict);
        });
    });
    return std::nullopt;
}

GrammarChecker::Verdict LinkGrammarChecker::judgeNow(const QString& sentence)
{
    return m_engine->judge(sentence);
}

void LinkGrammarChecker::store(const QString& sentence, const Verdict& verdict)
{
    m_pending.remove(sentence);
    if (m_verdicts.size() >= keptVerdicts)
        m_verdicts.clear();
    m_verdicts.insert(sentence, verdict);
    // One announcement for the verdicts of a turn.
    if (m_announcing)
        return;
    m_announcing = true;
    MainQueue::async(this, [this] {
        m_announcing = false;
        emit verdictsChanged();
    });
}

} // namespace Platform
