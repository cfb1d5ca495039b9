#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/QuickOpenRanking.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace Kelvo {

// The template picker: hidden until shown for a new note or an insertion;
// while shown, the templates its owner lists ranked by name against the
// typed query, at most 40, one highlighted. It knows no files: the owner
// sets the two closures, and `choose` reads `purpose` to know what to do.
//
// Every write of a published field is announced, equal values too, each by
// `aboutToChange` and then the field's own signal, in the order the
// operations below give. Main thread only.
class TemplatePickerModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    enum class Purpose {
        newNote,
        insert,
    };
    using Match = Editor::QuickOpenRanking::Match;
    static constexpr qsizetype limit = 40;

    explicit TemplatePickerModel(QObject* parent = nullptr);

    std::function<QList<Editor::WorkspaceFile>()> listFiles;
    std::function<void(const Editor::WorkspaceFile&)> choose;

    bool isVisible() const { return m_isVisible; }
    Purpose purpose() const { return m_purpose; }
    const QString& query() const { return m_query; }
    const QList<Match>& matches() const { return m_matches; }
    int selection() const { return m_selection; }
    const QList<Editor::WorkspaceFile>& files() const { return m_ranking.files(); }

    // Publishes the text and re-ranks when it differs from the last.
    void setQuery(const QString& query);
    // A row of the panel, just before it is committed; a negative index counts as 0.
    void setSelection(int selection);

    // Shows the picker for the purpose with an empty query over the
    // templates as they are now.
    void show(Purpose purpose);
    // Hides the picker and empties its lists; the purpose and the query stay.
    // Announces nothing when already hidden and empty.
    void close();
    // Moves the highlight by a signed step, wrapping at both ends.
    void move(int step);
    std::optional<Match> highlighted() const;
    // Hides the picker, then hands the highlighted template to `choose`;
    // nothing without one.
    void commit();

signals:
    void aboutToChange();
    void isVisibleChanged();
    void purposeChanged();
    void queryChanged();
    void matchesChanged();
    void selectionChanged();
    void filesChanged();

private:
    void rerank();
    void publishVisible(bool visible);
    void publishPurpose(Purpose purpose);
    void publishMatches(QList<Match> matches);
    void publishSelection(int selection);
    void publishFiles(QList<Editor::WorkspaceFile> files);

    bool m_isVisible = false;
    Purpose m_purpose = Purpose::newNote;
    QString m_query;
    QList<Match> m_matches;
    int m_selection = 0;
    Editor::QuickOpenRanking::Index m_ranking;
};

} // namespace Kelvo
