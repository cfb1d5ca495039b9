#pragma once

#include "Kelvo/Sidebar/SidebarActions.h"

#include <Editor/Model/Workspace.h>
#include <Editor/Search/FolderSearchModel.h>
#include <Editor/Tags/TagIndex.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/Scheduler.h>

#include <QtWidgets/QWidget>

#include <QtCore/QPointer>

#include <optional>

class QAbstractButton;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace Kelvo {

struct EditorHandle;
class FolderSearchBox;
class FolderSearchResults;
class RenameSheet;
class StorageLocationMenu;
class StorageLocationPicker;
class SidebarTreeView;
class SyncConflictSheet;
class TagSidebarView;
class OpenDocuments;
class PendingSyncConflict;
class SidebarState;
class WorkspaceIconButton;

// What the sidebar shows and follows, handed over by the shell: the
// workspace, the open notes, its own fields, the pending sync conflict, the
// tags, folder search, the themes, the live editor (a click in the tree
// leaves it the keys or gives them to it), and the clock of its delays.
struct SidebarModels {
    Editor::Workspace& workspace;
    const OpenDocuments& open;
    SidebarState& sidebar;
    PendingSyncConflict& conflict;
    Editor::TagIndex& tags;
    Editor::FolderSearchModel& folderSearch;
    Editor::ThemeLibrary& themes;
    EditorHandle& editor;
    Platform::Scheduler& scheduler;
};

// The left column of the main window: the storage picker, the workspace
// header with the folder actions, the files/tags switch, the folder search
// or the file tree (or the tag sidebar), and the footer with the note
// count, the storage menu and "Reveal Active Note"; an empty state while no
// folder is open. It owns the new-folder sheet and presents the pending
// sync conflict, once the keys have paused: a sheet raised mid-word would
// take the rest of the word. Everything it changes goes through its actions.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    SidebarView(const SidebarModels& models, SidebarActions actions, QWidget* parent = nullptr);
    ~SidebarView() override;

    const SidebarActions& actions() const { return m_actions; }

    SidebarTreeView& tree() const { return *m_tree; }
    FolderSearchBox& searchBox() const { return *m_searchBox; }
    // Made when a search first shows; none before.
    FolderSearchResults* searchResults() const { return m_results; }
    TagSidebarView* tagSidebar() const { return m_tags; }
    StorageLocationPicker& storagePicker() const { return *m_picker; }
    StorageLocationMenu& storageMenu() const { return *m_storageMenu; }
    SyncConflictSheet* conflictSheet() const;

    // What the column shows now, for tests and the state dump.
    enum class Content { emptyState, tree, searchResults, tags };
    Content content() const;
    QString noteCountText() const;
    WorkspaceIconButton& revealButton() const { return *m_revealButton; }
    WorkspaceIconButton& headerButton(const QString& title) const;
    QMenu& folderActionsMenu() const { return *m_folderActions; }

    // The new-folder sheet: shown while a proposed name is held.
    void requestNewFolder(const std::optional<Platform::FileURL>& folder, const QString& proposedName);
    const std::optional<QString>& newFolderName() const { return m_newFolderName; }
    const std::optional<Platform::FileURL>& pendingFolder() const { return m_pendingFolder; }
    RenameSheet* newFolderSheet() const { return m_newFolderSheet; }
    // Makes the folder the sheet names; the sheet closes itself once a name
    // is taken.
    void commitNewFolder(const QString& name);

    void revealActiveNote();

    // While a folder named at launch waits for its scan (after the
    // window's first paint), the column shows nothing rather than
    // "No Folder" and its button.
    void setAwaitingFolder(bool awaiting);

    // Seconds without a key in the window before a conflict is raised.
    static constexpr double conflictTypingPause = 1.0;

    QSize sizeHint() const override { return {240, 600}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

signals:
    // The main window shows its rename sheet for the item.
    void renameRequested(const Platform::FileURL& url, const QString& proposedName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeEmptyState();
    QWidget* makeModePicker();
    void refresh();
    void refreshTheme();
    void presentConflict();
    void closeNewFolderSheet();

    SidebarModels m_models;
    SidebarActions m_actions;
    Editor::KelvoTheme m_theme;
    std::optional<QString> m_newFolderName;
    std::optional<Platform::FileURL> m_pendingFolder;

    StorageLocationPicker* m_picker = nullptr;
    QStackedWidget* m_root = nullptr;  // empty state or the folder's column
    QStackedWidget* m_mode = nullptr;  // files or tags
    QStackedWidget* m_files = nullptr; // tree or search results
    SidebarTreeView* m_tree = nullptr;
    FolderSearchBox* m_searchBox = nullptr;
    FolderSearchResults* m_results = nullptr;
    TagSidebarView* m_tags = nullptr;
    QWidget* m_tagsHolder = nullptr;
    QLabel* m_folderName = nullptr;
    QLabel* m_folderSymbol = nullptr;
    QLabel* m_noteCount = nullptr;
    StorageLocationMenu* m_storageMenu = nullptr;
    WorkspaceIconButton* m_revealButton = nullptr;
    QList<WorkspaceIconButton*> m_headerButtons;
    QMenu* m_folderActions = nullptr;
    QToolButton* m_moreButton = nullptr;
    QList<QAbstractButton*> m_modeButtons;
    QWidget* m_cloudLinks = nullptr;
    RenameSheet* m_newFolderSheet = nullptr;
    QPointer<SyncConflictSheet> m_conflictSheet;
    // When the window last took a key press, on the scheduler's clock.
    std::optional<Platform::Scheduler::Duration> m_lastKey;
    Platform::Cancellable m_conflictWait;
};

} // namespace Kelvo
