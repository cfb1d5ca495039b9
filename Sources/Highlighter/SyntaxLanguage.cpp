/*
 * Builds a language record: the words are kept as given for callers to read, and a second time in
 * the form used for matching.
 */
#include <Highlighter/SyntaxLanguage.h>

namespace Highlighter {

namespace {

// Expects a word looked up in the result to be folded the same way: for a language that ignores
// case, "SELECT" is stored as "select".
QStringList matchForm(const QStringList& words, bool caseSensitive)
{
    if (caseSensitive)
        return words;
    QStringList lowered;
    lowered.reserve(words.size());
    for (const QString& word : words)
        lowered.append(word.toLower());
    return lowered;
}

} // namespace

// The lookups sit behind a shared pointer to const, so copying a record shares them instead of
// building them again.
SyntaxLanguage::SyntaxLanguage(QString id, QString displayName, const QStringList& keywords,
                               const QStringList& builtins, QStringList lineComments, QList<BlockComment> blockComments,
                               QList<QChar> quotes, bool escapes, bool keyValuePairs, Dialect dialect,
                               QList<QChar> attributePrefixes, bool caseSensitive)
    : m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_keywords(keywords.begin(), keywords.end())
    , m_builtins(builtins.begin(), builtins.end())
    , m_lineComments(std::move(lineComments))
    , m_blockComments(std::move(blockComments))
    , m_quotes(std::move(quotes))
    , m_escapes(escapes)
    , m_keyValuePairs(keyValuePairs)
    , m_dialect(dialect)
    , m_attributePrefixes(std::move(attributePrefixes))
    , m_caseSensitive(caseSensitive)
    , m_lookups(std::make_shared<const Lookups>(
          Lookups{WordSet(matchForm(keywords, caseSensitive)), WordSet(matchForm(builtins, caseSensitive))}))
{
}

} // namespace Highlighter
