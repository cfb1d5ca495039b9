#pragma once

#include "Editor/Graph/GraphData.h"
#include "Editor/Graph/GraphSources.h"

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>

namespace Editor {

// One link found in a note, in text order.
struct GraphLink {
    struct Wiki {
        QString name; // the target's name, without heading or label
        friend bool operator==(const Wiki&, const Wiki&) = default;
    };
    struct Embed {
        QString name;
        friend bool operator==(const Embed&, const Embed&) = default;
    };
    struct Note {
        Platform::FileURL url; // standardized
        friend bool operator==(const Note&, const Note&) = default;
    };

    std::variant<Wiki, Embed, Note> value;

    static GraphLink wiki(const QString& name) { return {Wiki{name}}; }
    static GraphLink embed(const QString& name) { return {Embed{name}}; }
    static GraphLink note(const Platform::FileURL& url) { return {Note{url}}; }
    friend bool operator==(const GraphLink&, const GraphLink&) = default;
};

// Builds the graph of notes, tags and missing notes from the workspace's
// files, their links and the tag index. Keeps each note's links with a stamp
// of what they were read from (modification time and size, or the unsaved
// text's size and digest), so a rebuild reads and parses only the notes
// that changed. Safe from any thread, also for builds that overlap.
class GraphBuilder final : public GraphBuilding {
public:
    struct Stamp {
        std::optional<Platform::FileTime> modified;
        std::optional<qint64> size;
        std::optional<quint64> digest;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    GraphData data(const GraphSources& sources) override;

    // The links of a note's text; relative Markdown links resolve from `from`.
    static QList<GraphLink> links(const QString& text, const Platform::FileURL& from);

    // Of the latest build to finish: notes read and parsed, notes served by the cache.
    int lastReadCount() const { return m_lastReadCount.load(); }
    int lastCacheHits() const { return m_lastCacheHits.load(); }
    qsizetype cachedFileCount() const;

private:
    struct Entry {
        Stamp stamp;
        QList<GraphLink> links;
    };
    struct Counts {
        int reads = 0;
        int hits = 0;
    };

    QList<GraphLink> linksOf(const WorkspaceFile& note, const GraphSources& sources, Counts& counts);

    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries; // by relative path (the URL's path when empty)
    std::atomic<int> m_lastReadCount{0};
    std::atomic<int> m_lastCacheHits{0};
};

} // namespace Editor
