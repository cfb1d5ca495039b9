#pragma once

#include "Editor/Graph/GraphData.h"

#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

namespace Editor {

// The notes carrying one tag, as the tag index lists them.
struct GraphTagGroup {
    QString name;
    QList<WorkspaceFile> files;
    friend bool operator==(const GraphTagGroup&, const GraphTagGroup&) = default;
};

// What one graph is built from.
struct GraphSources {
    QString rootName; // carried for the graph's users; the builder does not read it
    QList<WorkspaceFile> files;
    QList<GraphTagGroup> tags;
    QHash<QString, QString> openDocuments; // unsaved texts by standardized path

    static GraphSources empty() { return {}; }
    friend bool operator==(const GraphSources&, const GraphSources&) = default;
};

// Builds the graph of some sources; called off the main thread, possibly by
// two builds at once.
class GraphBuilding {
public:
    virtual ~GraphBuilding() = default;
    virtual GraphData data(const GraphSources& sources) = 0;
};

} // namespace Editor
