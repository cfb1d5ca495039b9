#pragma once

#include "Kelvo/Sidebar/SidebarActions.h"
#include "Kelvo/Sidebar/Tags/TagTree.h"

#include <Editor/Tags/TagIndex.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QAbstractListModel>
#include <QtWidgets/QWidget>

class QLabel;
class QListView;
class QMenu;

namespace Kelvo {

class OpenDocuments;
class SidebarState;

// The notes of the selected tag: a header with the tag's full name and the
// count, then one row per note (name, folder, modification date); a click
// opens the note, the row of the open note is highlighted.
class TagNotesList final : public QWidget {
    Q_OBJECT

public:
    TagNotesList(const OpenDocuments& open, const SidebarActions& actions, QWidget* parent = nullptr);

    void present(const QString& tag, const QList<Editor::WorkspaceFile>& notes, const Editor::TagIndex::Dates& dates,
                 const Editor::KelvoTheme& theme);
    const QString& tag() const { return m_tag; }
    const QList<Editor::WorkspaceFile>& notes() const { return m_notes; }
    QString countText() const;
    bool showsEmptyText() const;
    QString dateText(int row) const; // "" without a date
    bool isActive(int row) const;
    void click(int row);
    QMenu* contextMenu(int row);
    QListView& list() const { return *m_list; }

private:
    class Model;
    class Delegate;

    const OpenDocuments& m_open;
    SidebarActions m_actions;
    QString m_tag;
    QList<Editor::WorkspaceFile> m_notes;
    Editor::TagIndex::Dates m_dates;
    Editor::KelvoTheme m_theme;
    QWidget* m_header;
    QLabel* m_empty;
    QListView* m_list;
    Model* m_model;
};

// The sidebar's tags mode: the nested tag tree with counts, a row while a
// rescan runs, an empty state without tags, and under the tree the notes
// of the selected tag. The selected tag is the sidebar state's; which tags
// are open is this view's own and lives as long as it does.
class TagSidebarView final : public QWidget {
    Q_OBJECT

public:
    TagSidebarView(const OpenDocuments& open, SidebarState& sidebar, Editor::TagIndex& tags,
                   Editor::ThemeLibrary& themes, const SidebarActions& actions, QWidget* parent = nullptr);

    const QSet<QString>& expanded() const { return m_expanded; }
    const QList<TagTreeEntry>& rows() const { return m_rows; }
    std::optional<QString> selected() const;
    bool showsEmptyState() const;
    bool showsScanningRow() const;
    TagNotesList* notesList() const;
    QListView& tree() const { return *m_tree; }

    void toggle(const QString& tag);
    void select(const QString& tag);
    // Where a click at a point of a row lands: the chevron toggles, the rest selects.
    void click(int row, bool onChevron);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Model;
    class Delegate;
    void rebuild();
    void namesChanged();

    SidebarState& m_sidebar;
    Editor::TagIndex& m_tags;
    Editor::ThemeLibrary& m_themes;
    SidebarActions m_actions;
    QSet<QString> m_expanded;
    QList<TagTreeEntry> m_rows;
    Editor::KelvoTheme m_theme;
    bool m_shownOnce = false;
    QWidget* m_emptyState;
    QWidget* m_treeRegion;
    QWidget* m_scanning;
    QListView* m_tree;
    Model* m_model;
    QWidget* m_divider;
    TagNotesList* m_notes;
};

} // namespace Kelvo
