#pragma once

#include "Kelvo/Sidebar/SidebarActions.h"
#include "Kelvo/Sidebar/SidebarDrop.h"
#include "Kelvo/State/SidebarReveal.h"

#include <Editor/Model/Workspace.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QPoint>
#include <QtWidgets/QListView>

#include <optional>

class QMenu;
class QVariantAnimation;

namespace Kelvo {

class OpenDocuments;
class SidebarState;
struct EditorHandle;
class SidebarTreeModel;

// The file tree: a list of uniform 30-point rows over the flattened tree,
// painted by one delegate. It opens notes, expands folders, offers each
// row's context menu, starts drags and takes drops, and scrolls to an item
// whenever the sidebar state publishes a new reveal request. Selection is the
// workspace's; the list's own current index is only the keyboard focus.
class SidebarTreeView final : public QListView {
    Q_OBJECT

public:
    // The parts of a row a click can land on.
    enum class Part { none, chevron, accessory, label };

    SidebarTreeView(Editor::Workspace& workspace, const OpenDocuments& open, SidebarState& sidebar,
                    Editor::ThemeLibrary& themes, EditorHandle& editor, const SidebarActions& actions,
                    QWidget* parent = nullptr);
    ~SidebarTreeView() override;

    SidebarTreeModel& treeModel() const { return *m_model; }
    void setActions(const SidebarActions& actions) { m_actions = actions; }

    // The text of the empty list: "No Notes Yet" without a filter, else "No Results".
    QString emptyText() const;
    std::optional<int> hoveredRow() const { return m_hoveredRow; }
    Part partAt(int row, const QPoint& viewportPoint) const;

    // Activating a row as a click does it (the keys stay in the tree), or as
    // Return does it (a note's editor takes the keys).
    void activateRow(int row, bool focusesEditor = false);
    void setFolderExpanded(int row, bool expanded);

    // The row's context menu (the caller owns it).
    QMenu* contextMenu(int row);

    // Where a drag over the viewport point would land, and what it hands on.
    struct DropTarget {
        std::optional<int> row; // none: the strip below the last row
        std::optional<SidebarDropZone> zone;
    };
    std::optional<DropTarget> dropTarget(const QPoint& viewportPoint) const;
    SidebarDropRequest dropRequest(const DropTarget& target, QList<Platform::FileURL> urls) const;
    // Where the marker of a drag over the tree stands now; none between drags.
    const std::optional<DropTarget>& dropFeedback() const { return m_dropFeedback; }
    // The drop itself; false when it offers no URLs or lands nowhere.
    bool performDrop(const QPoint& viewportPoint, const QMimeData& data);

    // Brings the revealed item's row to the middle of the list on the next
    // turn of the main queue; nothing when no row has that identity.
    void scrollToReveal(const std::optional<SidebarReveal>& reveal);

signals:
    void renameRequested(const Platform::FileURL& url, const QString& proposedName);
    void newFolderRequested(const Platform::FileURL& folder, const QString& proposedName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void updateGeometries() override;

private:
    class Delegate;

    void setHoveredRow(std::optional<int> row);
    void startDrag(int row);
    void openNote(int row, bool focusesEditor);
    void focusEditor();
    void clearDropFeedback();
    void scrollNow(const QString& id);

    Editor::Workspace& m_workspace;
    const OpenDocuments& m_open;
    SidebarState& m_sidebar;
    Editor::ThemeLibrary& m_themes;
    EditorHandle& m_editor;
    SidebarActions m_actions;
    SidebarTreeModel* m_model;
    Delegate* m_delegate;
    std::optional<int> m_hoveredRow;
    std::optional<QPoint> m_pressPoint;
    std::optional<int> m_pressRow;
    std::optional<DropTarget> m_dropFeedback;
    QVariantAnimation* m_scrollAnimation = nullptr;
    bool m_shownOnce = false;
    Editor::KelvoTheme m_theme;

    friend class Delegate;
};

} // namespace Kelvo
