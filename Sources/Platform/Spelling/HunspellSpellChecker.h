#pragma once

#include <Platform/Spelling/SpellChecker.h>

#include <QtCore/QStringConverter>

#include <memory>
#include <optional>

class Hunspell;

namespace Platform {

// The spell checker over a Hunspell dictionary (the .aff and .dic pair under
// /usr/share/hunspell that the distribution's dictionary packages install).
// The dictionary takes a few hundred milliseconds to read: prepare() reads
// it on a background thread, and until it is in place every word passes.
class HunspellSpellChecker final : public SpellChecker {
    Q_OBJECT
public:
    // Where the distribution installs its dictionaries.
    static QStringList dictionaryFolders();
    // The dictionary (its path without the extension) for the first of the
    // languages ("de_DE", "de-AT", "de") that one of the folders holds
    // (the language's own country first, then any of its countries), else
    // for English (en_US first), else none.
    static std::optional<FileURL> dictionaryFor(const QStringList& languages, const QStringList& folders);

    HunspellSpellChecker(FileURL dictionary, FileURL personalWordList = FileURL(), QObject* parent = nullptr);
    ~HunspellSpellChecker() override;

    // The dictionary's language, from its name ("en_US").
    QLocale locale() const override { return m_locale; }
    bool isReady() const override { return m_hunspell != nullptr; }
    void prepare() override;
    // Reads the dictionary on this thread; false when it cannot be read.
    bool loadNow();
    // The dictionary could not be read or speaks an encoding Qt cannot convert.
    bool hasFailed() const { return m_failed; }

    // The same dictionary with each set of affix flags written once, in an
    // alias table, and its words naming their set by number: Hunspell then
    // shares one flag array among the words with the same set instead of
    // allocating one per word (about 1.5 of the 8 MB that English holds).
    // None when the pair already has an alias table or has lines whose
    // reading the rewrite could change (escaped slashes, morphology,
    // flags on affix rules): they are read as they are.
    struct Files {
        QByteArray affix;
        QByteArray words;
    };
    static std::optional<Files> withSharedFlags(const Files& dictionary);

protected:
    bool dictionaryContains(QStringView word) override;
    QStringList dictionarySuggestions(const QString& word) override;
    void dictionaryDidLearn(const QString& word) override;

private:
    // Takes a read dictionary (or none when reading failed).
    void install(std::shared_ptr<Hunspell> hunspell);
    std::string encoded(QStringView word);

    FileURL m_dictionary;
    QLocale m_locale;
    std::shared_ptr<Hunspell> m_hunspell;
    QStringEncoder m_encoder;
    QStringDecoder m_decoder;
    bool m_loading = false;
    bool m_failed = false;
};

} // namespace Platform
