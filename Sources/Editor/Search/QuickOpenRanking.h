#pragma once

#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace Editor {

// Ranks notes by how their names match what is typed into a picker: the
// whole name, its start, a run inside it, or its letters in order with
// gaps. Positions count user-perceived characters (grapheme clusters);
// characters compare by canonical equivalence after lowercasing, with no
// folding of accents or widths. Pure; safe on any thread.
class QuickOpenRanking {
public:
    struct Match {
        WorkspaceFile file;
        qint64 score = 0;
        QList<qint64> nameHits; // ascending character positions in file.name

        QString id() const { return file.id(); }
    };
    struct Score {
        qint64 score = 0;
        QList<qint64> hits;
    };

    // The query is trimmed; an empty one lists the first `limit` notes by
    // relative path, with score 0 and no hits.
    static QList<Match> rank(const QList<WorkspaceFile>& files, const QString& query, qsizetype limit);
    // One name against a query as given (not trimmed); none when it does
    // not match.
    static std::optional<Score> score(const QString& name, const QString& query);

    // Characters: each grapheme cluster in NFC, so that equal texts are
    // canonically equivalent characters.
    using Characters = QList<QString>;
    static std::optional<qint64> substringStart(const Characters& name, const Characters& query);
    static std::optional<QList<qint64>> subsequenceHits(const Characters& name, const Characters& query);
    static bool isWordStart(const Characters& characters, qint64 position);

    // A list of notes prepared for ranking against one query after another
    // (a picker's keystrokes over thousands of notes): each name is cut into
    // characters once, on first need, instead of once per query, and plain
    // ASCII names are compared unit by unit. Gives exactly what `rank` gives
    // for the same files. Copies share the prepared names; one thread at a
    // time.
    class Index {
    public:
        Index();
        explicit Index(QList<WorkspaceFile> files);
        const QList<WorkspaceFile>& files() const { return m_files; }
        QList<Match> rank(const QString& query, qsizetype limit) const;

    private:
        struct Prepared;
        QList<WorkspaceFile> m_files;
        std::shared_ptr<Prepared> m_prepared;
    };
};

} // namespace Editor
