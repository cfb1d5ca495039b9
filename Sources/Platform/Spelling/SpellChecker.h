#pragma once

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <expected>
#include <memory>

namespace Platform {

class GrammarChecker;

// Tells whether words are spelled right and how to spell them. One checker
// serves every editor of the process: the words ignored and learned in one
// note count in all of them. The dictionary is a subclass's (Hunspell in the
// application, a word list in tests); the lists of ignored and learned words
// and the cache of answers are kept here. Main thread only.
class SpellChecker : public QObject {
    Q_OBJECT
public:
    // Learned words are kept in personalWordList (one a line, UTF-8), read
    // now and written again at each word learned; an empty path keeps them
    // for the run only.
    explicit SpellChecker(FileURL personalWordList = FileURL(), QObject* parent = nullptr);
    ~SpellChecker() override;

    // The language words are checked in; typed quotes follow it too.
    virtual QLocale locale() const { return QLocale(QLocale::English, QLocale::UnitedStates); }
    // False while the dictionary is loading: nothing can be told wrong yet,
    // and wordsChanged follows once it can.
    virtual bool isReady() const { return true; }
    // Starts loading the dictionary when that has not begun; the first
    // editor that checks calls it, so a run that never checks loads nothing.
    virtual void prepare() { }

    // Known to the dictionary, learned or ignored. Answers are cached.
    bool isCorrect(QStringView word);
    // At most limit spellings for a misspelled word, the likeliest first.
    QStringList suggestions(const QString& word, int limit = 5);

    // Accepted until the application quits.
    void ignore(const QString& word);
    // Accepted from now on and at every later start. The word counts as
    // learned for this run even when the list cannot be written (or could
    // not be read at start-up); personalWordListFailed then says why.
    std::expected<void, FileSystemError> learn(const QString& word);
    const QSet<QString>& learnedWords() const { return m_learned; }
    const FileURL& personalWordList() const { return m_personalWordList; }

    // The grammar engine behind the same checker, asked by views that check
    // grammar; its verdicts announce wordsChanged too. None: grammar is
    // never marked.
    void setGrammarChecker(std::shared_ptr<GrammarChecker> checker);
    const std::shared_ptr<GrammarChecker>& grammarChecker() const { return m_grammar; }

signals:
    // What isCorrect answers may have changed: a word was learned or
    // ignored, or the dictionary became ready.
    void wordsChanged();
    // A learned word could not be kept for later starts: one English
    // sentence, for the window to show.
    void personalWordListFailed(const QString& description);

protected:
    // The dictionary's own answers (the default knows every word and has no
    // suggestions). Called only when isReady().
    virtual bool dictionaryContains(QStringView word);
    virtual QStringList dictionarySuggestions(const QString& word);
    // A learned word, also the ones read from the list, for dictionaries
    // that take words at run time (and derive their capitalised forms).
    virtual void dictionaryDidLearn(const QString& word);
    // The dictionary finished loading: hands it the learned words, drops
    // the cached answers and announces wordsChanged.
    void dictionaryDidLoad();

private:
    bool isListed(QStringView word) const;
    void readPersonalWordList();

    FileURL m_personalWordList;
    QString m_unreadableList; // why the list could not be read at start-up
    QSet<QString> m_ignored;
    QSet<QString> m_learned;
    QHash<QString, bool> m_answers;
    std::shared_ptr<GrammarChecker> m_grammar;
    QMetaObject::Connection m_grammarVerdicts;
};

} // namespace Platform
