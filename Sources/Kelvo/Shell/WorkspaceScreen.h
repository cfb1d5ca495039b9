#pragma once

#include "Kelvo/Shell/RenameSheet.h"

#include <Editor/Model/WorkspaceFile.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QSplitter;

namespace Kelvo {

class AppState;
class EditorArea;
class OwnSideColumn;
class SidebarView;
class WorkspaceToolbar;
enum class ExportKind;

// The main window's content: the sidebar and detail columns, the window's
// drop target and rename sheet, and the wiring that carries out what the
// menu bar, the delegate and the automation channel ask of the window.
// Keeps only presentation state; everything else lives in the state.
class WorkspaceScreen final : public QWidget {
    Q_OBJECT

public:
    enum class Columns {
        all, // sidebar and detail
        detailOnly,
    };

    WorkspaceScreen(AppState& state, QWidget* parent = nullptr);
    ~WorkspaceScreen() override;

    AppState& state() const { return m_state; }

    // The columns, as the window first shows.
    void start();
    // The session's folder, the launch arguments, then the links queued
    // before the window; after the window's first paint.
    void openLaunchItems();
    // What the first screen never shows (quick open, the template picker,
    // the side column's local graph) is made after the window's first
    // paint, once: it would only delay it.
    void completeAfterFirstPaint();
    bool isComplete() const { return m_completed; }
    // Whether the launch arguments name a folder to open as the workspace.
    static bool launchNamesFolder();

    Columns columns() const { return m_columns; }
    // What the user's show or hide of the sidebar does: the sidebar setting
    // follows, except in focus mode, where the sidebar stays hidden.
    void setColumns(Columns columns);
    // The sidebar shows exactly when the setting is on and focus mode off.
    static Columns columnsFor(bool showsSidebar, bool focusMode);

    // Shows the rename sheet for the item with the text in its field.
    void beginRename(const Platform::FileURL& target, const QString& text);
    // Asks the name of a note about to be made from the template (the same
    // sheet, titled for it), then makes it.
    void beginNamingNote(const Editor::WorkspaceFile& templateFile);
    const std::optional<Platform::FileURL>& renameTarget() const { return m_renameTarget; }
    const QString& renameText() const { return m_renameText; }
    RenameSheet* renameSheet() const { return m_renameSheet; }

    QSplitter& splitter() const { return *m_splitter; }
    SidebarView& sidebar() const { return *m_sidebar; }
    QWidget& detail() const { return *m_detail; }
    EditorArea& editorArea() const { return *m_editorArea; }
    // The side column of outline and backlinks beside the editor area.
    OwnSideColumn& sideColumn() const { return *m_sideColumn; }
    // Made with the screen; the window shows it in its toolbar area.
    WorkspaceToolbar& toolbar() const { return *m_toolbar; }
    bool isDroppingFiles() const { return m_isDroppingFiles; }

    // Asks for a workspace folder when the application starts with none;
    // none: no question.
    std::function<std::optional<Platform::FileURL>()> chooseFolder;
    // Opens or brings forward the settings window; none while there is no
    // settings window to open.
    std::function<void()> openSettings;

    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 520;
    static constexpr int sidebarMinimumWidth = 200;
    static constexpr int sidebarIdealWidth = 240;
    static constexpr int sidebarMaximumWidth = 360;
    // The user default that keeps the sidebar's width (points).
    static inline const QString sidebarWidthKey = QStringLiteral("sidebarWidth");

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void wire();
    // Animated: the settings' own changes, with the navigation motion.
    void applyColumns(Columns columns, bool animated = false);
    void runExport(std::optional<ExportKind> kind);
    void runPrint();
    void renameOpenNote();
    void setDroppingFiles(bool dropping);

    AppState& m_state;
    QSplitter* m_splitter;
    SidebarView* m_sidebar;
    QWidget* m_detail;
    EditorArea* m_editorArea;
    OwnSideColumn* m_sideColumn;
    WorkspaceToolbar* m_toolbar;
    Columns m_columns = Columns::all;
    bool m_applyingColumns = false;
    std::optional<Platform::FileURL> m_renameTarget;
    QString m_renameText;
    QPointer<RenameSheet> m_renameSheet;
    bool m_isDroppingFiles = false;
    bool m_completed = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Kelvo
