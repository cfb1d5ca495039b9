/*
 * Shows either the welcome view or one editor host in a single layout. Announcements from the
 * state and from the shown document go through scheduleRefresh into one coalesced call; refresh
 * then reads the active document and updates, replaces or removes the host. The welcome view is
 * made once and only hidden, while a host belongs to one document and is rebuilt for another.
 */
#include "Kelvo/Shell/NoteWindow.h"

#include "Kelvo/Chrome/WorkspaceThemeChrome.h"
#include "Kelvo/EditorHost/EditorArea.h"
#include "Kelvo/EditorHost/EditorHost.h"
#include "Kelvo/Panels/WelcomeView.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/ViewWiring.h"

#include <Editor/Localized.h>
#include <Platform/Core/MainQueue.h>

#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

NoteWindow::NoteWindow(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_state(state)
{
    setObjectName(QStringLiteral("NoteWindow"));
    setWindowTitle(Editor::Localized::string(QStringLiteral("Note")));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(700, 800);
    WorkspaceThemeChrome::attach(*this, state.themes());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_welcome = new WelcomeView(m_state.themes(), welcomeActions(m_state), this);
    followRecentNotes(*m_welcome, m_state);
    layout->addWidget(m_welcome);
    connect(&m_state, &AppState::aboutToChange, this, &NoteWindow::scheduleRefresh);
    refresh();
}

NoteWindow::~NoteWindow() = default;

void NoteWindow::scheduleRefresh()
{
    m_refreshCall.schedule();
}

void NoteWindow::refresh()
{
    // A direct call does the work of one still pending, so that one is dropped rather than run
    // again.
    m_refreshCall.cancel();
    OpenDocument* document = m_state.activeDocument();
    if (!document) {
        delete m_host;
        m_host = nullptr;
        m_welcome->show();
        return;
    }
    m_welcome->hide();
    if (m_host && m_host->document() == document) {
        m_host->update();
        return;
    }
    // Gone before its successor is built, as both are given the same m_handle; with no host yet
    // this does nothing.
    delete m_host;
    m_host
        = new EditorHost({document, m_state.configuration(document), &m_handle, editorCallbacks(m_state)}, this);
    layout()->addWidget(m_host);
    // A note changed elsewhere (the main window's editor, a reload) reaches this editor.
    connect(document, &OpenDocument::aboutToChange, m_host, [this] { scheduleRefresh(); });
}

} // namespace Kelvo
