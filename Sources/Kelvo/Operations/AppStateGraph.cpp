#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"

namespace Kelvo {

void AppState::setGraphVisible(bool visible)
{
    if (visible == m_graphVisible)
        return;
    emit aboutToChange();
    m_graphVisible = visible;
    emit graphVisibleChanged();
    m_graph->setShowsGraph(visible);
    refreshGraph();
}

void AppState::hideGraph()
{
    setGraphVisible(false);
}

void AppState::toggleGraph()
{
    setGraphVisible(!m_graphVisible);
}

void AppState::refreshGraph()
{
    // Called after every keystroke: hands over references and texts only;
    // the model debounces and builds. Only a graph on screen keeps the graph
    // up to date (the graph screen, or the local graph panel): an open
    // note alone must not build and lay out the whole folder's graph.
    const bool inUse = m_graphVisible || m_localGraphShown;
    Editor::GraphSources sources = graphSources();
    // Kept for a graph shown later (an index change, a tag scan, a switch of
    // notes): texts sharing the notes' buffers would make the next key in
    // each note copy it whole, on the key's path. Copied here instead.
    if (!inUse && !m_graph->showsGraph())
        for (QString& text : sources.openDocuments)
            text = QString(text.constData(), text.size());
    m_graph->update(sources, inUse);
}

void AppState::refreshGraphAfterEdit()
{
    // Gathering the sources lists every tag's notes and takes every open
    // note's text: per keystroke, in a long note, most of the key's cost,
    // and the text held makes the next key copy it. A graph shown later
    // gathers them then.
    if (!m_graphVisible && !m_localGraphShown && !m_graph->showsGraph()) {
        m_graph->dropSources();
        return;
    }
    refreshGraph();
}

void AppState::setLocalGraphShown(bool shown)
{
    if (shown == m_localGraphShown)
        return;
    m_localGraphShown = shown;
    if (shown)
        refreshGraph();
}

Editor::GraphSources AppState::graphSources() const
{
    Editor::GraphSources sources;
    const auto& root = m_workspace->root();
    sources.rootName = root ? root->lastPathComponent() : QString();
    sources.files = m_index->files();
    for (const QString& name : m_tags->names())
        sources.tags << Editor::GraphTagGroup{name, m_tags->notes(name)};
    // Keyed as the graph builder looks notes up: by standardized path.
    for (const OpenDocument* document : m_documents) {
        const QString key = document->url().standardized().path();
        if (!sources.openDocuments.contains(key))
            sources.openDocuments.insert(key, document->text());
    }
    return sources;
}

std::optional<QString> AppState::graphCentreID() const
{
    const OpenDocument* active = activeDocument();
    // A note outside the open folder has no node.
    if (!active || !m_workspace->contains(active->url()))
        return std::nullopt;
    const QString path = m_workspace->relativePath(active->url());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace Kelvo
