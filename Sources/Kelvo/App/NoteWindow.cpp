/*
 * Shows the state's active document in an EditorHost, or a centred label when there is none.
 * Change signals from the state and from the shown document go through scheduleRefresh, and
 * refresh then keeps, replaces or removes the host to match. In the other direction the host
 * reports through a table of callbacks, which write to whichever document is active when the
 * report arrives, or to the state itself.
 */
#include "Kelvo/App/NoteWindow.h"

#include "Kelvo/EditorHost/EditorHost.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>
#include <Platform/Core/MainQueue.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

// The table of what the note window's editor reports: statistics and outline
// reach the note when they differ, links and alerts reach the state, the
// rest is not this window's business.
EditorHostCallbacks callbacksFor(AppState* state)
{
    EditorHostCallbacks callbacks;
    callbacks.onStatistics = [state](const MarkdownEngine::MarkdownTextStatistics& statistics) {
        // The document is looked up at each report rather than captured, so the callback holds no
        // pointer that could outlive it.
        if (OpenDocument* document = state->activeDocument(); document && document->statistics() != statistics)
            document->setStatistics(statistics);
    };
    callbacks.onOutline = [state](const QList<MarkdownEngine::OutlineEntry>& outline) {
        if (OpenDocument* document = state->activeDocument(); document && document->outline() != outline)
            document->setOutline(outline);
    };
    callbacks.onWikiLink = [state](const QString& target, const std::optional<QString>& heading) {
        if (!state->openWikiLink(target, heading))
            state->setStatusMessage(Editor::Localized::string(QStringLiteral("No note named %@"), {target}));
    };
    callbacks.onTagClick = [state](const QString& tag) { state->selectTagFromEditor(tag); };
    callbacks.onInlinePreviewKey = [](MarkdownEngine::InlinePreviewKey) { return false; };
    callbacks.onOpenURLs = [state](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            state->openAny(url);
    };
    callbacks.onStatus = [state](const std::optional<QString>& message) {
        if (message)
            state->setStatusMessage(*message);
    };
    callbacks.onAlert = [state](const QString& title, const std::optional<QString>& message) {
        state->setAlert(AppAlert(title, message));
    };
    return callbacks;
}

} // namespace

NoteWindow::NoteWindow(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_state(state)
{
    setObjectName(QStringLiteral("NoteWindow"));
    setWindowTitle(Editor::Localized::string(QStringLiteral("Note")));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(700, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_welcome = new QLabel(Editor::Localized::string(QStringLiteral("No note is open.")), this);
    m_welcome->setObjectName(QStringLiteral("WelcomeView"));
    m_welcome->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_welcome);
    connect(&m_state, &AppState::aboutToChange, this, &NoteWindow::scheduleRefresh);
    // The connection tells only of later changes, so a document that is already active is picked
    // up here.
    refresh();
}

NoteWindow::~NoteWindow() = default;

void NoteWindow::scheduleRefresh() { m_refreshCall.schedule(); }

void NoteWindow::refresh()
{
    // This run reads the current state, so a call still waiting would only repeat it.
    m_refreshCall.cancel();
    OpenDocument* document = m_state.activeDocument();
    if (!document) {
        delete m_host;
        // Cleared so that the next refresh does not ask a deleted host for its document.
        m_host = nullptr;
        m_welcome->show();
        return;
    }
    m_welcome->hide();
    if (m_host && m_host->document() == document) {
        m_host->update();
        return;
    }
    // A different document gets a new host. Deleting the old one also ends its connection below,
    // since the host is the context object, so the former document no longer triggers refreshes
    // that way.
    delete m_host;
    m_host = new EditorHost({document, m_state.configuration(document), &m_handle, callbacksFor(&m_state)}, this);
    layout()->addWidget(m_host);
    // A note changed elsewhere (the main window's editor, a reload) reaches this editor.
    connect(document, &OpenDocument::aboutToChange, m_host, [this] { scheduleRefresh(); });
}

} // namespace Kelvo
