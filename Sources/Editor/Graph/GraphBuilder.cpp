/*
 * Builds the note graph: notes, missing wiki targets and tags become nodes, links and tag
 * memberships become edges. data() sorts the notes, so that a note's position is also its node
 * index, gets each note's links from linksOf(), resolves them into the sets of a Scan and hands
 * those to assemble(). linksOf() keeps parsed links between builds in m_entries, each checked by a
 * stamp of the text or file. m_lock guards that map and is not held while a note is read or
 * parsed.
 */
#include "Editor/Graph/GraphBuilder.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include <Platform/Core/Unicode.h>

#include <QtCore/QSet>

#include <algorithm>

namespace Editor {

namespace {

bool isNoteExtension(const Platform::FileURL& url)
{
    return MarkdownFile::markdownExtensions().contains(url.pathExtension().toLower());
}

QString cacheKey(const WorkspaceFile& note)
{
    // data() prunes the cache by this same key, so lookups, inserts and pruning must all go
    // through this function.
    return note.relativePath.isEmpty() ? note.url.path() : note.relativePath;
}

// QString's own "<" compares UTF-16 units, which would put characters stored as surrogate pairs
// before U+E000 to U+FFFF.
bool byCodePoint(const QString& a, const QString& b)
{
    return Platform::Unicode::compareByCodePoint(a, b) < 0;
}

// One edge to a missing name: a note that writes the same missing link three times yields one
// value in the set.
struct MissingLink {
    int note;
    QString name;
    friend bool operator==(const MissingLink&, const MissingLink&) = default;
};

size_t qHash(const MissingLink& link, size_t seed = 0) noexcept
{
    return qHashMulti(seed, link.note, link.name);
}

// What the link and tag pass collects; sets, so a link written twice or in
// both directions counts once.
struct Scan {
    QSet<GraphEdge::Pair> pairs;
    QHash<QString, QSet<int>> members; // tag name to note positions
    QSet<QString> missingNames;
    QSet<MissingLink> missingLinks;
};

// Nodes go in as notes, missing names, then tags, so an edge end is a plain index: with 3 notes, 2
// missing names and 1 tag, the missing names are 3 and 4 and the tag is 5. Sets iterate in no
// dependable order, so whatever comes from them is sorted first, and equal input gives an equally
// ordered graph.
GraphData assemble(const QList<WorkspaceFile>& notes, const Scan& scan)
{
    QList<GraphNode> nodes;
    const int noteCount = int(notes.size());
    nodes.reserve(noteCount + scan.missingNames.size() + scan.members.size());
    // The order must stay as given, because the positions in `scan` index this list.
    for (const WorkspaceFile& note : notes)
        nodes.append(GraphNode::note(note));

    QStringList missingNames(scan.missingNames.cbegin(), scan.missingNames.cend());
    std::sort(missingNames.begin(), missingNames.end(), byCodePoint);
    QHash<QString, int> missingPositions;
    for (const QString& name : std::as_const(missingNames)) {
        missingPositions.insert(name, int(nodes.size()));
        nodes.append(GraphNode::missing(name));
    }

    QStringList tags = scan.members.keys();
    std::sort(tags.begin(), tags.end(), byCodePoint);
    QList<int> tagPositions;
    for (const QString& tag : std::as_const(tags)) {
        tagPositions.append(int(nodes.size()));
        nodes.append(GraphNode::tagNode(tag));
    }

    QList<GraphEdge> edges;
    // Sized once the last node is in; `add` indexes it by node position without a check.
    std::vector<int> degrees(nodes.size(), 0);
    const auto add = [&](int a, int b, GraphEdgeKind kind) {
        edges.append(GraphEdge(a, b, kind));
        ++degrees[a];
        ++degrees[b];
    };

    QList<GraphEdge::Pair> pairs(scan.pairs.cbegin(), scan.pairs.cend());
    std::sort(pairs.begin(), pairs.end(), [](const GraphEdge::Pair& a, const GraphEdge::Pair& b) {
        return std::tie(a.first, a.second, a.kind) < std::tie(b.first, b.second, b.kind);
    });
    for (const GraphEdge::Pair& pair : std::as_const(pairs))
        add(pair.first, pair.second, GraphEdgeKind::link);

    QList<MissingLink> missing(scan.missingLinks.cbegin(), scan.missingLinks.cend());
    std::sort(missing.begin(), missing.end(), [](const MissingLink& a, const MissingLink& b) {
        if (a.note != b.note)
            return a.note < b.note;
        return byCodePoint(a.name, b.name);
    });
    // value() would give 0, the first note, for an unknown name. data() records the name together
    // with the link, so the lookup finds it.
    for (const MissingLink& link : std::as_const(missing))
        add(link.note, missingPositions.value(link.name), GraphEdgeKind::link);

    for (qsizetype t = 0; t < tags.size(); ++t) {
        const QSet<int>& members = scan.members[tags[t]];
        QList<int> sorted(members.cbegin(), members.cend());
        std::sort(sorted.begin(), sorted.end());
        for (int member : std::as_const(sorted))
            add(member, tagPositions[t], GraphEdgeKind::tag);
    }

    // Tag edges count towards the degree as well as links, at both ends.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        nodes[i].degree = degrees[i];
    return GraphData(std::move(nodes), std::move(edges));
}

} // namespace

qsizetype GraphBuilder::cachedFileCount() const
{
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

QList<GraphLink> GraphBuilder::links(const QString& text, const Platform::FileURL& from)
{
    QList<GraphLink> found;
    if (!text.contains(u'['))
        return found;
    for (const WorkspaceLinks::Reference& reference : WorkspaceLinks::references(text)) {
        switch (reference.kind) {
        case WorkspaceLinks::Kind::wiki:
        case WorkspaceLinks::Kind::embed:
            if (const auto target = WikiLinks::target(reference.destination)) {
                // The kind is kept because data() treats an unresolved wiki link and an unresolved
                // embed differently.
                found.append(reference.kind == WorkspaceLinks::Kind::wiki ? GraphLink::wiki(target->name)
                                                                          : GraphLink::embed(target->name));
            }
            break;
        case WorkspaceLinks::Kind::markdown:
            // Only links to notes count: pictures, documents and web pages do not.
            if (const auto url = WorkspaceLinks::localURL(reference.destination, from); url && isNoteExtension(*url))
                found.append(GraphLink::note(url->standardized()));
            break;
        case WorkspaceLinks::Kind::image:
            break;
        }
    }
    return found;
}

// An open document's text takes the place of the file on disk, both for the stamp and for the
// links.
QList<GraphLink> GraphBuilder::linksOf(const WorkspaceFile& note, const GraphSources& sources, Counts& counts)
{
    const QString path = note.url.standardized().path();
    const auto open = sources.openDocuments.constFind(path);
    Stamp stamp;
    if (open != sources.openDocuments.cend()) {
        stamp.size = open->size(); // UTF-16 units: told apart from a file's bytes by the digest
        // The fixed seed lets equal text give an equal digest from one build to the next, which
        // the cache check relies on.
        stamp.digest = quint64(qHash(*open, 0));
    } else if (const auto status = Platform::FileSystem::status(note.url)) {
        // Taken before the text is read: if the file changes in between, the new links are stored
        // under the old stamp, and the next build finds a mismatch and reads again.
        stamp.modified = status->modified;
        stamp.size = status->size;
    }
    const QString key = cacheKey(note);
    {
        std::lock_guard lock(m_lock);
        const auto cached = m_entries.constFind(key);
        if (cached != m_entries.cend() && cached->stamp == stamp) {
            ++counts.hits;
            return cached->links;
        }
    }
    std::optional<QString> text;
    if (open != sources.openDocuments.cend())
        text = *open;
    else
        text = NoteTextCache::shared().passingText(note.url); // the links are kept, not the text
    // The note still becomes a node and can be linked to; it only has no links of its own in this
    // build.
    if (!text)
        return {}; // unreadable this time: nothing cached, not counted
    ++counts.reads;
    QList<GraphLink> found = links(*text, note.url);
    // Locked anew after parsing. Should two callers parse the same note at once, the later insert
    // replaces the earlier.
    std::lock_guard lock(m_lock);
    m_entries.insert(key, {stamp, found});
    return found;
}

GraphData GraphBuilder::data(const GraphSources& sources)
{
    QList<WorkspaceFile> notes;
    for (const WorkspaceFile& file : sources.files) {
        if (isNoteExtension(file.url))
            notes.append(file);
    }
    // From here on an index into `notes` is the note's identity in the scan and the graph, so the
    // list must not be reordered. Stable, so notes with equal relative paths keep the order of
    // sources.files.
    std::stable_sort(notes.begin(), notes.end(), [](const WorkspaceFile& a, const WorkspaceFile& b) {
        return byCodePoint(a.relativePath, b.relativePath);
    });

    QSet<QString> keys;
    keys.reserve(notes.size());
    for (const WorkspaceFile& note : std::as_const(notes))
        keys.insert(cacheKey(note));
    {
        std::lock_guard lock(m_lock);
        // Drops notes that have left the file list, so the cache holds no more than the current
        // notes once this is done.
        m_entries.removeIf([&](const auto& entry) { return !keys.contains(entry.key()); });
    }

    QHash<QString, int> positions; // standardized path to note position; the later wins
    positions.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        positions.insert(notes[i].url.standardized().path(), int(i));

    // One resolver for all the build's wiki links: keyed once, looked up per link.
    const WikiLinks::Resolver resolver(sources.files);
    Scan scan;
    Counts counts;
    for (int i = 0; i < int(notes.size()); ++i) {
        const auto linkTo = [&](const QString& path) {
            const auto found = positions.constFind(path);
            // Links to itself, or to a path that is not among the notes, add no edge.
            if (found != positions.cend() && *found != i)
                scan.pairs.insert(GraphEdge(i, *found).pair());
        };
        for (const GraphLink& link : linksOf(notes[i], sources, counts)) {
            if (const auto* note = std::get_if<GraphLink::Note>(&link.value)) {
                linkTo(note->url.standardized().path());
                continue;
            }
            const bool isWiki = std::holds_alternative<GraphLink::Wiki>(link.value);
            const QString& name
                = isWiki ? std::get<GraphLink::Wiki>(link.value).name : std::get<GraphLink::Embed>(link.value).name;
            // Names are resolved on every build rather than cached, since the answer depends on
            // the whole file list: adding a file can turn a missing link into a real one without
            // the linking note changing.
            const auto target = WikiLinks::target(name);
            const auto file = target ? resolver.resolve(*target) : std::nullopt;
            if (file) {
                // A name that resolves to some other kind of file gives neither an edge nor a
                // missing node.
                if (isNoteExtension(file->url))
                    linkTo(file->url.standardized().path());
            } else if (isWiki) {
                // Both sets are filled together, as assemble() needs a node for each missing link.
                // An embed that resolves to nothing is left out.
                scan.missingNames.insert(name);
                scan.missingLinks.insert({i, name});
            }
        }
    }

    for (const GraphTagGroup& group : sources.tags) {
        for (const WorkspaceFile& file : group.files) {
            const auto found = positions.constFind(file.url.standardized().path());
            // The tag's entry is created only here, so a tag with no file among the notes gets no
            // node.
            if (found != positions.cend())
                scan.members[group.name].insert(*found);
        }
    }

    // Unreadable notes are in neither number, so the two can add up to less than the note count.
    m_lastReadCount = counts.reads;
    m_lastCacheHits = counts.hits;
    return assemble(notes, scan);
}

} // namespace Editor
