#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/QuickOpenRanking.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace Kelvo {

// What the quick-open panel and the template picker share: hidden until
// shown; while shown, the files the owner lists ranked by name against the
// typed query, at most 40, one of them highlighted.
//
// Every write of a published field is announced, equal values too, each by
// `aboutToChange` and then the field's own signal, in the order the
// operations give. Main thread only.
class RankedFileListModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    using Match = Editor::QuickOpenRanking::Match;
    static constexpr qsizetype limit = 40;

    std::function<QList<Editor::WorkspaceFile>()> listFiles;

    bool isVisible() const { return m_isVisible; }
    const QString& query() const { return m_query; }
    const QList<Match>& matches() const { return m_matches; }
    int selection() const { return m_selection; }
    const QList<Editor::WorkspaceFile>& files() const { return m_ranking.files(); }

    // Publishes the text and re-ranks when it differs from the last.
    void setQuery(const QString& query);
    // A row of the list, just before it is chosen; a negative index counts as 0.
    void setSelection(int selection);

    // Hides the list and empties it; the query stays. Announces nothing when
    // already hidden and empty.
    void close();
    // Moves the highlight by a signed step, wrapping at both ends.
    void move(int step);
    std::optional<Match> highlighted() const;

signals:
    void aboutToChange();
    void isVisibleChanged();
    void queryChanged();
    void matchesChanged();
    void selectionChanged();
    void filesChanged();

protected:
    explicit RankedFileListModel(QObject* parent)
        : QObject(parent)
    {
    }

    void rerank();
    void publishVisible(bool visible);
    void publishSelection(int selection);
    // The owner's files as they are now, prepared for ranking.
    void publishListedFiles();

private:
    void publishMatches(QList<Match> matches);
    void publishFiles(QList<Editor::WorkspaceFile> files);

    bool m_isVisible = false;
    QString m_query;
    QList<Match> m_matches;
    int m_selection = 0;
    // The listed files, prepared once for ranking keystroke after keystroke.
    Editor::QuickOpenRanking::Index m_ranking;
};

} // namespace Kelvo
