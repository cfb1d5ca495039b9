#pragma once

#include <Platform/Spelling/SpellChecker.h>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace KelvoTest {

// A spell checker over a fixed word list (compared in small letters) with
// canned suggestions: what the checking around it does, without a dictionary.
class WordListSpellChecker final : public Platform::SpellChecker {
public:
    explicit WordListSpellChecker(const QStringList& words, QHash<QString, QStringList> guesses = {},
                                  Platform::FileURL personalWordList = {})
        : SpellChecker(std::move(personalWordList))
        , m_words(words.begin(), words.end())
        , m_guesses(std::move(guesses))
    {
    }

    // How often the dictionary itself was asked (answers are cached above it).
    int lookups = 0;

protected:
    bool dictionaryContains(QStringView word) override
    {
        ++lookups;
        return m_words.contains(word.toString().toLower());
    }
    QStringList dictionarySuggestions(const QString& word) override { return m_guesses.value(word); }

private:
    QSet<QString> m_words;
    QHash<QString, QStringList> m_guesses;
};

} // namespace KelvoTest
