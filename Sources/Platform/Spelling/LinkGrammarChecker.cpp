/*
 * Answers from a cache of verdicts and sends sentences it has not met to a background queue.
 * verdict() returns nothing for such a sentence; the queue's thread judges it, and the result goes
 * back through the main queue to store(), which caches it and announces the change so that callers
 * ask again. judgeNow() skips cache and queue, and shares only the engine and its lock.
 */
#include "Platform/Spelling/LinkGrammarChecker.h"

#include "Platform/Core/MainQueue.h"
#include "Platform/Core/SerialQueue.h"
#include "Platform/Spelling/GrammarEngine.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <atomic>
#include <mutex>

namespace Platform {

namespace {

constexpr qsizetype keptVerdicts = 20000;

} // namespace

// Held by shared pointer: each queued task keeps its own reference, so the engine outlives the
// checker if need be.
struct LinkGrammarChecker::Engine {
    explicit Engine(QString language)
        : language(std::move(language))
    {
    }

    const QString language;
    // Atomic because the queue's thread reads it without taking the lock.
    std::atomic<bool> stopping = false;
    // The queue's thread and judgeNow's caller share the dictionary.
    std::mutex lock;
    std::unique_ptr<GrammarEngine> parser;
    bool failed = false;

    Verdict judge(const QString& text)
    {
        // Also covers making the parser, so two threads cannot both create one.
        std::lock_guard guard(lock);
        if (!parser && !failed) {
            parser = GrammarEngine::make(language);
            failed = !parser;
        }
        return parser ? parser->judge(text) : Verdict{{}, true};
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
    // Already queued: asking again before the verdict arrives must not parse the sentence twice.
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
    // A full cache is dropped whole; sentences still in use are judged again when asked about.
    if (m_verdicts.size() >= keptVerdicts)
        m_verdicts.clear();
    m_verdicts.insert(sentence, verdict);
    // One announcement for the verdicts of a turn.
    if (m_announcing)
        return;
    m_announcing = true;
    MainQueue::async(this, [this] {
        // Cleared before the signal, so a verdict stored from a handler schedules an announcement
        // of its own.
        m_announcing = false;
        emit verdictsChanged();
    });
}

} // namespace Platform
