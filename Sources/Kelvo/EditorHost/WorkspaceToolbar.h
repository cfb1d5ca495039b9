#pragma once

#include "Kelvo/Menus/KeyEquivalent.h"

#include <Editor/Model/Workspace.h>
#include <Editor/Settings/EditorSettings.h>
#include <Platform/Core/CoalescedCall.h>

#include <QtWidgets/QToolBar>

#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace Kelvo {

class FindController;
class OpenDocuments;
class QuickOpenModel;

// The main window's toolbar: the navigation items (home page, new note,
// quick open, today's note, graph) and the primary actions (find, the side
// column, the writing modes, settings). Each item fronts a state operation
// or a setting; titles, symbols, tints and enabled states follow the
// settings, the open notes, the folder and the graph's visibility, re-read
// at most once per turn after any of them changes. Main thread only.
class WorkspaceToolbar final : public QToolBar {
    Q_OBJECT
public:
    // What the items show and do (`toolbarParts` in ViewWiring.h).
    struct Parts {
        Editor::EditorSettings& settings;
        Editor::Workspace& workspace;
        const OpenDocuments& open;
        QuickOpenModel& quickOpen;
        FindController& find;
        std::function<void()> goHome;
        std::function<void()> newNote;
        std::function<void()> openTodaysNote;
        std::function<bool()> graphVisible;
        std::function<void(bool)> setGraphVisible;
        std::function<void()> showSettings;
    };

    explicit WorkspaceToolbar(Parts parts, QWidget* parent = nullptr);
    ~WorkspaceToolbar() override;

    // Re-reads everything now.
    void refresh();
    // Something the items show changed beyond the parts' own signals (the
    // graph's visibility): re-read on the next turn.
    void scheduleRefresh();

    // True when typewriter, focus or source mode is on.
    bool anyWritingMode() const;

    QAction* homeAction() const { return m_home; }
    QAction* newNoteAction() const { return m_newNote; }
    QAction* quickOpenAction() const { return m_quickOpen; }
    QAction* dailyNoteAction() const { return m_dailyNote; }
    QAction* graphAction() const { return m_graph; }
    QAction* findAction() const { return m_find; }
    // Left out of the toolbar (invisible) in focus mode.
    QAction* sideColumnAction() const { return m_sideColumn; }
    QAction* writingModeAction() const { return m_writingMode; }
    QMenu* writingModeMenu() const { return m_writingModes; }
    QAction* settingsAction() const { return m_settings; }

    // The symbol name an item shows now ("eye" or "eye.fill" for the
    // writing-mode menu), and whether it is drawn in the accent colour.
    static QString symbolOf(const QAction* action);
    static bool isAccented(const QAction* action);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The help text gains the shortcut, when there is one, in this platform's words.
    QAction* addItem(const QString& title, const QString& symbol, const QString& help, const QString& identifier,
                     const KeyEquivalent& key = KeyEquivalent::none());
    // Whether the action's icon changed.
    bool setSymbol(QAction* action, const QString& symbol, bool accented);

    Parts m_parts;
    QAction* m_home = nullptr;
    QAction* m_newNote = nullptr;
    QAction* m_quickOpen = nullptr;
    QAction* m_dailyNote = nullptr;
    QAction* m_graph = nullptr;
    QAction* m_find = nullptr;
    QAction* m_sideColumn = nullptr;
    QAction* m_writingMode = nullptr;
    QToolButton* m_writingModeButton = nullptr;
    QMenu* m_writingModes = nullptr;
    QAction* m_typewriter = nullptr;
    QAction* m_focus = nullptr;
    QAction* m_source = nullptr;
    QAction* m_settings = nullptr;
    Platform::CoalescedCall m_refreshCall{this, [this] { refresh(); }};
};

} // namespace Kelvo
