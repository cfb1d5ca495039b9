#pragma once

#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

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
};

} // namespace Editor
