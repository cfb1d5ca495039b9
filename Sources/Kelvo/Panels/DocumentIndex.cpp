/*
 * Keeps a list of the bound workspace's notes: use() swaps the workspace and its signal
 * connection, and refresh() rebuilds the list and announces it if it differs.
 */
#include "Kelvo/Panels/DocumentIndex.h"

namespace Kelvo {

DocumentIndex::DocumentIndex(QObject* parent) : QObject(parent) {}

void DocumentIndex::use(Editor::Workspace* workspace)
{
    disconnect(m_connection);
    m_workspace = workspace;
    if (workspace)
        m_connection = connect(workspace, &Editor::Workspace::notesChanged, this, &DocumentIndex::refresh);
    refresh();
}

void DocumentIndex::refresh()
{
    QList<Editor::WorkspaceFile> files;
    // Without a living workspace or a root the list stays empty, so notes of an earlier workspace
    // are dropped.
    if (m_workspace && m_workspace->root()) {
        QList<Platform::FileURL> urls;
        for (const auto& note : m_workspace->notes())
            urls << note.url();
        files = Editor::WorkspaceFile::listing(urls, *m_workspace->root());
    }
    if (files == m_files)
        return;
    m_files = std::move(files);
    emit filesChanged();
    emit generationChanged(++m_generation);
}

} // namespace Kelvo
