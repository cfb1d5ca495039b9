#pragma once

#include <Platform/Spelling/GrammarChecker.h>

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <memory>

namespace Platform {

class SerialQueue;

// Grammar by link-grammar: a sentence it cannot link reads as wrong, and the
// words its best reading leaves out (its null words) are the ones marked.
// The English dictionary takes about three seconds to read and a sentence
// up to a second to parse, so both happen on a thread of the checker's own,
// the dictionary on the first sentence asked about; verdicts are kept for
// the run.
class LinkGrammarChecker final : public GrammarChecker {
    Q_OBJECT
public:
    // Sentences of more words than this get no verdict's marks: parsing
    // time grows steeply with length, and a long sentence's null words say
    // little.
    static constexpr int longestSentence = 40;

    // Whether link-grammar's dictionary for the language ("en") is installed.
    static bool isInstalled(const QString& language = QStringLiteral("en"));

    explicit LinkGrammarChecker(QString language = QStringLiteral("en"), QObject* parent = nullptr);
    ~LinkGrammarChecker() override;

    std::optional<Verdict> verdict(const QString& sentence) override;
    // Judges on the calling thread, reading the dictionary first if need be.
    Verdict judgeNow(const QString& sentence);

private:
    struct Engine;
    void store(const QString& sentence, const Verdict& verdict);

    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<SerialQueue> m_queue;
    QHash<QString, Verdict> m_verdicts;
    QSet<QString> m_pending;
    bool m_announcing = false;
};

} // namespace Platform
