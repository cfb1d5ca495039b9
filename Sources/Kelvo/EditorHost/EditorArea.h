#pragma once

#include <Platform/Core/CoalescedCall.h>

#include "Kelvo/EditorHost/CompletionKeys.h"
#include "Kelvo/EditorHost/EditorHost.h"
#include "Kelvo/GraphViews/GraphParts.h"
#include "Kelvo/Panels/WelcomeView.h"
#include "Kelvo/StylesBar/FormatStateModel.h"

#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Editor {
class EditorSettings;
class Workspace;
} // namespace Editor

namespace Kelvo {

class CompletionList;
class DocumentIndex;
class EditorSide;
class FindBarView;
class FindController;
class GraphViewState;
class OpenDocument;
class OpenDocuments;
class SlashMenuModel;
class StatusLine;
class StylesBar;
class TagCompletionModel;
class WikiCompletionModel;

// The detail column of the main window: the find bar above, then the graph,
// the live editor on the open note (with its completion pop-ups, styles bar
// and status bar), or the home page when no note is open. It wires the
// editor host's reports to its parts. It follows the changes of what it
// shows, re-deciding its pieces at most once per turn of the event loop.
// Main thread only.
class EditorArea final : public QWidget {
    Q_OBJECT
public:
    // What the area shows and calls (`editorAreaParts` in ViewWiring.h).
    struct Parts {
        const OpenDocuments& open;
        Editor::EditorSettings& settings;
        Editor::ThemeLibrary& themes;
        Editor::Workspace& workspace;
        Editor::TagIndex& tags;
        DocumentIndex& index;
        EditorHandle& editor;
        FindController& find;
        StatusLine& statusLine;
        EditorSide& side;
        WikiCompletionModel& wikiCompletion;
        TagCompletionModel& tagCompletion;
        SlashMenuModel& slashMenu;
        GraphViewState& graphView;
        Platform::Scheduler& scheduler;
        // Seconds of quiet in typing before the outline follows a heading's move.
        double outlinePause;
        CompletionKeys::Parts completion;
        GraphParts graph;
        WelcomeView::Actions welcome;
        // What any editor of the active note reports (`editorCallbacks`).
        EditorHostCallbacks editorCallbacks;
        // Has the home page rebuild its recent notes when they may have changed.
        std::function<void(WelcomeView&)> followRecentNotes;
        // Calls `changed` (while `receiver` exists) at every change of what
        // the area is decided from: the active note, the graph's visibility,
        // the find bar, the backlinks' key (the note, the index, the notes'
        // contents, the other notes saved).
        std::function<void(QObject& receiver, std::function<void()> changed)> followChanges;
        std::function<bool()> graphVisible;
        // Notes other than the active one saved so far.
        std::function<int()> otherNotesSaved;
        // A fresh configuration for an editor showing the note.
        std::function<MarkdownEngine::MarkdownEditorConfiguration(const OpenDocument*)> configuration;
        // Offers what an earlier run could not write of the note.
        std::function<void(OpenDocument&)> offerLeftoverWrites;
        std::function<void()> synchronizeWithDiskNow;
        std::function<void()> toggleQuickOpen;
        // The reveal asked for before the note's editor showed it.
        std::function<void()> applyPendingReveal;
        std::function<void()> refreshTags;
        std::function<void()> refreshGraphAfterEdit;
        std::function<void(const Platform::FileURL&)> refreshBacklinks;
    };

    explicit EditorArea(Parts parts, QWidget* parent = nullptr);
    ~EditorArea() override;

    // Re-decides the pieces and updates the editor host now (normally done
    // on the next turn after a part announces a change).
    void refresh();

    // The pieces, for the screen and for tests; a piece not shown is hidden
    // (the host is none while no editor is shown, the graph screen none until
    // the graph first shows). The find bar is made when it first shows or is
    // first asked for, hidden.
    QWidget* findBar();
    FindBarView* findBarView();
    QWidget* welcomeView() const { return m_welcome; }
    QWidget* graphScreen() const { return m_graph; }
    StylesBar* stylesBar() const { return m_stylesBar; }
    QWidget* statusBar() const { return m_statusBar; }
    EditorHost* host() const { return m_host; }

    // The refresh task's key: it changes when another note opens, the note's
    // file moves, the index or the workspace really change, or another note
    // is saved.
    QString backlinksKey(const OpenDocument& document) const;

    // Whether the side column of outline and backlinks shows; in focus mode
    // it never does and a write is dropped.
    bool outlinePresentation() const;
    void setOutlinePresentation(bool visible);

    // The editor's formatting at the caret, for the styles bar.
    FormatStateModel& formatStateModel() const { return *m_formatState; }
    const MarkdownEngine::MarkdownFormatState& formatState() const { return m_formatState->state(); }

    // What the editor host is given for a note: these callbacks, and the
    // state's clock for what waits until typing pauses.
    EditorHostValue hostValue(OpenDocument* document);
    // The callbacks given to the editor host, in its field order.
    EditorHostCallbacks hostCallbacks();

    // A row clicked in the link or tag pop-up (which has closed itself): the
    // request goes to the editor, and the keyboard focus back to it.
    void commitCompletion(const MarkdownEngine::InlineReplacementRequest& request);

    // The pop-ups over the editor; the link pop-up shows only while the tag
    // and slash pop-ups are hidden.
    CompletionList* wikiCompletionOverlay() const { return m_wikiOverlay; }
    CompletionList* tagCompletionOverlay() const { return m_tagOverlay; }
    CompletionList* slashMenuOverlay() const { return m_slashOverlay; }
    // The pop-ups on screen now: only they take the editor's pop-up keys.
    CompletionKeys::ShownPopUps shownPopUps() const;

private:
    void scheduleRefresh();
    void buildGraphScreen();
    FindBarView& buildFindBar();
    void showEditor(OpenDocument* document);
    void removeEditor();
    void runRefreshTask(const QPointer<OpenDocument>& document);
    void showPopUps();
    void updatePopUps(const std::optional<MarkdownEngine::InlineSelectionState>& selection,
                      const std::optional<QRectF>& caret);

    Parts m_parts;
    FindBarView* m_findBar = nullptr;
    QWidget* m_findDivider = nullptr;
    QWidget* m_welcome = nullptr;
    QWidget* m_graph = nullptr;
    QWidget* m_editorGroup = nullptr;
    StylesBar* m_stylesBar = nullptr;
    QWidget* m_statusBar = nullptr;
    QWidget* m_statusSlot = nullptr;
    EditorHost* m_host = nullptr;
    QWidget* m_hostSlot = nullptr;
    CompletionList* m_wikiOverlay = nullptr;
    CompletionList* m_tagOverlay = nullptr;
    CompletionList* m_slashOverlay = nullptr;
    QMetaObject::Connection m_documentConnection;
    QString m_refreshKey;
    Platform::CoalescedCall m_refreshCall{this, [this] { refresh(); }};
    // Settings, theme or folder changed since the host took its configuration.
    bool m_configurationChanged = false;
    // The theme changed since the styles bar took it.
    bool m_themeChanged = true;
    FormatStateModel* m_formatState;
};

} // namespace Kelvo
