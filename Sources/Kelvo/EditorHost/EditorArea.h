#pragma once

#include <Platform/Core/CoalescedCall.h>

#include "Kelvo/EditorHost/CompletionKeys.h"
#include "Kelvo/EditorHost/EditorHost.h"
#include "Kelvo/StylesBar/FormatStateModel.h"

#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Kelvo {

class AppState;
class CompletionList;
class FindBarView;
class OpenDocument;
class StylesBar;

// What any editor of the state's active note reports to the state: statistics
// and outline reach the note when they differ; links, tags, status messages
// and alerts reach the state.
EditorHostCallbacks stateEditorCallbacks(AppState& state);

// The detail column of the main window: the find bar above, then the graph,
// the live editor on the open note (with its completion pop-ups, styles bar
// and status bar), or the home page when no note is open. It wires the
// editor host's reports to the state. It follows the state's signals,
// re-deciding its pieces at most once per turn of the event loop. Main
// thread only.
class EditorArea final : public QWidget {
    Q_OBJECT
public:
    explicit EditorArea(AppState& state, QWidget* parent = nullptr);
    ~EditorArea() override;

    AppState& state() const { return m_state; }

    // Re-decides the pieces and updates the editor host now (normally done
    // on the next turn after the state announces a change).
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

    AppState& m_state;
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
