#pragma once

#include <Highlighter/WordSet.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace Highlighter {

// One language of the catalog: what the code scanner needs to colour it.
// A value; two records are equal when their ids are.
class SyntaxLanguage {
public:
    // Which scanning loop colours the language.
    enum class Dialect { code, html, css, diff, latex };

    struct BlockComment {
        QString open;
        QString close;
        friend bool operator==(const BlockComment&, const BlockComment&) = default;
    };

    SyntaxLanguage(QString id, QString displayName, const QStringList& keywords, const QStringList& builtins,
                   QStringList lineComments, QList<BlockComment> blockComments, QList<QChar> quotes, bool escapes,
                   bool keyValuePairs, Dialect dialect, QList<QChar> attributePrefixes, bool caseSensitive);

    const QString& id() const { return m_id; }
    const QString& displayName() const { return m_displayName; }
    const QSet<QString>& keywords() const { return m_keywords; }
    const QSet<QString>& builtins() const { return m_builtins; }
    const QStringList& lineComments() const { return m_lineComments; }
    const QList<BlockComment>& blockComments() const { return m_blockComments; }
    // Carried as data only: the string rule uses a fixed set of quotes.
    const QList<QChar>& quotes() const { return m_quotes; }
    bool escapes() const { return m_escapes; }
    bool keyValuePairs() const { return m_keyValuePairs; }
    Dialect dialect() const { return m_dialect; }
    const QList<QChar>& attributePrefixes() const { return m_attributePrefixes; }
    bool caseSensitive() const { return m_caseSensitive; }

    // The sets as the scanner matches them: lower-cased once here for a
    // language that ignores case, so no lookup lower-cases a set again.
    const WordSet& keywordLookup() const { return m_lookups->keywords; }
    const WordSet& builtinLookup() const { return m_lookups->builtins; }

    friend bool operator==(const SyntaxLanguage& a, const SyntaxLanguage& b) { return a.m_id == b.m_id; }

private:
    struct Lookups {
        WordSet keywords;
        WordSet builtins;
    };

    QString m_id;
    QString m_displayName;
    QSet<QString> m_keywords;
    QSet<QString> m_builtins;
    QStringList m_lineComments;
    QList<BlockComment> m_blockComments;
    QList<QChar> m_quotes;
    bool m_escapes;
    bool m_keyValuePairs;
    Dialect m_dialect;
    QList<QChar> m_attributePrefixes;
    bool m_caseSensitive;
    std::shared_ptr<const Lookups> m_lookups;
};

} // namespace Highlighter
