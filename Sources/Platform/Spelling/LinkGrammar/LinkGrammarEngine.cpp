// link-grammar, in a module of its own (see GrammarEngine): the program
// reaches it only through the engines this makes.
#include <Platform/Spelling/GrammarEngine.h>
#include <Platform/Spelling/LinkGrammarChecker.h>

#include <link-grammar/link-includes.h>

#include <algorithm>
#include <vector>

namespace Platform {

namespace {

// The engine reports on standard error by default: a sentence it cannot
// read is an answer here, not an error.
void quiet(lg_errinfo*, void*)
{
}

constexpr int secondsPerSentence = 1;

// link-grammar behind the program's interface. The checker's lock is held
// around every call.
class LinkGrammarEngine final : public GrammarEngine {
public:
    using Verdict = GrammarChecker::Verdict;

    explicit LinkGrammarEngine(QString language)
        : language(std::move(language))
    {
    }
    ~LinkGrammarEngine() override
    {
        // Both stay null when no sentence was judged or the dictionary could not be read, so each
        // is tested before it is deleted.
        if (options)
            parse_options_delete(options);
        if (dictionary)
            dictionary_delete(dictionary);
    }

    Verdict judge(const QString& text) override
    {
        // The answer of every path that gets no reading: an unreadable dictionary, a sentence that
        // cannot be created or split, one that is too long, or a parse out of time. It lists no
        // unlinked words, so nothing is marked.
        Verdict verdict{{}, true};
        if (!load())
            return verdict;
        // Set again for each sentence because load() returns before its own call once the
        // dictionary is in place.
        lg_error_set_handler(quiet, nullptr);
        const QByteArray bytes = text.toUtf8();
        Sentence sentence = sentence_create(bytes.constData(), dictionary);
        if (!sentence)
            return verdict;
        // The walls at both ends count as words.
        if (sentence_split(sentence, options) == 0
            && sentence_length(sentence) <= LinkGrammarChecker::longestSentence + 2) {
            // The first pass allows no null words, so it finds something only when the whole
            // sentence links.
            parse_options_set_min_null_count(options, 0);
            parse_options_set_max_null_count(options, 0);
            int found = sentence_parse(sentence, options);
            // Zero linkages from a parse that ran out of time prove nothing, so the second pass
            // runs only after a search that finished. It allows from one null word up to all of
            // them.
            if (found == 0 && !parse_options_timer_expired(options)) {
                parse_options_set_min_null_count(options, 1);
                parse_options_set_max_null_count(options, sentence_length(sentence));
                found = sentence_parse(sentence, options);
            }
            if (found > 0 && !parse_options_timer_expired(options))
                verdict = read(text, sentence);
        }
        // read() has deleted its linkage by now; the sentence must outlive it.
        sentence_delete(sentence);
        return verdict;
    }

private:
    const QString language;
    Dictionary dictionary = nullptr;
    Parse_Options options = nullptr;
    // Remembers a failed read, so that later sentences neither try the dictionary again nor repeat
    // the warning.
    bool failed = false;

    bool load()
    {
        // A dictionary in place implies options too: they are created right after it, under the
        // same lock.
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
        // Unknown words are not replaced by guesses; the parser judges the text as typed.
        parse_options_set_spell_guess(options, 0);
        return true;
    }

    // The best reading's words: those no link reaches are the null words.
    Verdict read(const QString& text, Sentence sentence)
    {
        Verdict verdict;
        Linkage linkage = linkage_create(0, sentence, options);
        if (!linkage)
            return {{}, true};
        // The count includes the walls, which the loop below skips by name.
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
        // Gives each code point the index of its first unit, skipping low surrogates. For "a", an
        // emoji outside the BMP and "b", the entries are 0, 1, 3 and, from the line after the
        // loop, 4: character 2, the "b", starts at unit 3.
        for (qsizetype unit = 0; unit < text.size(); ++unit)
            if (!text[unit].isLowSurrogate())
                unitAt.push_back(unit);
        // An end position equal to the character count maps to the end of the text. This entry
        // also keeps the list from being empty, which the clamp below relies on.
        unitAt.push_back(text.size());
        const auto unit = [&](qsizetype character) {
            return unitAt[size_t(std::clamp<qsizetype>(character, 0, qsizetype(unitAt.size()) - 1))];
        };
        for (size_t word = 0; word < words; ++word) {
            const QString name = QString::fromUtf8(linkage_get_word(linkage, word));
            if (name.endsWith(QLatin1String("-WALL")))
                continue;
            if (linked[word]) {
                // Dictionary words carry a subscript, as in "run.v"; a longer one such as ".v-d"
                // matches as well. Only linked words count as the verb.
                verdict.hasVerb = verdict.hasVerb || name.contains(QLatin1String(".v"));
                continue;
            }
            const qsizetype start = unit(linkage_get_word_char_start(linkage, word));
            const qsizetype end = unit(linkage_get_word_char_end(linkage, word));
            const QStringView shown = QStringView(text).sliced(start, std::max<qsizetype>(end - start, 0));
            // A null word without a letter, such as a comma or a number, is not marked. The test
            // reads the source text, since the engine may decorate the names of null words.
            if (std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); }))
                verdict.unlinkedWords.push_back(TextRange::fromBounds(start, end));
        }
        linkage_delete(linkage);
        return verdict;
    }
};

} // namespace

} // namespace Platform

// C linkage keeps the symbol's name unmangled, so it can be looked up by name. The caller owns the
// engine. It is returned even when the dictionary is missing, as that is read at the first
// judge().
extern "C" __attribute__((visibility("default"))) Platform::GrammarEngine*
kelvoMakeGrammarEngine(const QString& language)
{
    return new Platform::LinkGrammarEngine(language);
}
