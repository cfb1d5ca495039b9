// Bringing things into view: a note at a search hit, an item in the file
// tree, the folder search and quick open.
#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"

#include <QtCore/QFile>

#include <sys/stat.h>

namespace Kelvo {

void AppState::reveal(const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit)
{
    if (!open(file.url, true))
        return;
    if (hit.line == 0) {
        // A hit on the note's name points at no line.
        if (m_editor.view)
            m_editor.view->focusEditor();
        return;
    }
    if (hit.documentRange) {
        m_reveals->request(MarkdownEngine::EditorReveal::range(*hit.documentRange));
    } else {
        const bool inside = hit.match.length > 0 && hit.match.location >= 0
                            && hit.match.location + hit.match.length <= hit.preview.size();
        const QString query = inside ? hit.preview.mid(hit.match.location, hit.match.length) : hit.preview;
        m_reveals->request(MarkdownEngine::EditorReveal::find(query, hit.line));
    }
    documentsController().applyPendingReveal();
}

void AppState::revealInSidebar(const Platform::FileURL& url)
{
    m_settings->setShowsSidebar(true);
    setSidebarMode(Editor::SidebarMode::files);
    setSearchVisible(false);
    m_folderSearch->deactivate();
    m_workspace->select(url);
    // A link at the item is not a folder of its own; an item that vanished
    // still gets selected and scrolled to.
    struct stat info { };
    if (::lstat(url.systemPath().constData(), &info) == 0 && S_ISDIR(info.st_mode))
        m_workspace->setExpanded(url, true);
    setSidebarReveal(SidebarReveal{url.standardized(), ++m_sidebarRevealCount});
}

void AppState::showFolderSearch()
{
    m_settings->setShowsSidebar(true);
    setSidebarMode(Editor::SidebarMode::files);
    setSearchVisible(true);
    m_folderSearch->activate(true);
}

void AppState::closeFolderSearch()
{
    setSearchVisible(false);
    m_folderSearch->deactivate();
}

void AppState::setQuickOpenVisible(bool visible)
{
    if (visible)
        m_quickOpen->show();
    else
        m_quickOpen->close();
    emit aboutToChange();
}

void AppState::toggleQuickOpen()
{
    setQuickOpenVisible(!m_quickOpen->isVisible());
}

} // namespace Kelvo
