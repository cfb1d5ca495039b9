#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/QuickOpenRanking.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace Kelvo {

// The quick-open panel: hidden until shown; while shown, the notes its owner
// lists ranked by name against the typed query, at most 40, one of them
// highlighted. It knows no workspace: the owner sets the two closures.
//
// Every write of a published field is announced, equal values too, each by
// `aboutToChange` and then the field's own signal, in the order the
// operations below give. Main thread only.
class QuickOpenModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    using Match = Editor::QuickOpenRanking::Match;
    static constexpr qsizetype limit = 40;

    explicit QuickOpenModel(QObject* parent = nullptr);

    std::function<QList<Editor::WorkspaceFile>()> listFiles;
    std::function<void(const Editor::WorkspaceFile&)> openFile;

    bool isVisible() const { return m_isVisible; }
    const QString& query() const { return m_query; }
    const QList<Match>& matches() const { return m_matches; }
    int selection() const { return m_selection; }
    const QList<Editor::WorkspaceFile>& files() const { return m_ranking.files(); }
    bool loading() const { return m_loading; }

    // Publishes the text and re-ranks when it differs from the last.
    void setQuery(const QString& query);
    // A row of the panel, just before it is opened; a negative index counts as 0.
    void setSelection(int selection);

    // Shows the panel over a fresh list of notes; the last query stays.
    void show();
    // Hides the panel and empties its lists; the query stays. Announces
    // nothing when already hidden and empty.
    void close();
    // While shown: lists the notes again and re-ranks.
    void refresh();
    // Moves the highlight by a signed step, wrapping at both ends.
    void move(int step);
    std::optional<Match> highlighted() const;
    // Hides the panel, then opens the highlighted note; nothing without one.
    void open();

signals:
    void aboutToChange();
    void isVisibleChanged();
    void queryChanged();
    void matchesChanged();
    void selectionChanged();
    void filesChanged();
    void loadingChanged();

private:
    void rerank();
    void publishVisible(bool visible);
    void publishMatches(QList<Match> matches);
    void publishSelection(int selection);
    void publishFiles(QList<Editor::WorkspaceFile> files);
    void publishLoading(bool loading);

    bool m_isVisible = false;
    QString m_query;
    QList<Match> m_matches;
    int m_selection = 0;
    // The fetched notes, prepared once for ranking keystroke after keystroke.
    Editor::QuickOpenRanking::Index m_ranking;
    bool m_loading = false;
};

} // namespace Kelvo
