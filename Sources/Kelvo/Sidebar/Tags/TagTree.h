#pragma once

#include <Editor/Tags/TagIndex.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// One visible row of the tag tree.
struct TagTreeEntry {
    Editor::TagIndex::Node node;
    int depth = 0;
    const QString& id() const { return node.name; }
};

namespace TagTree {

// Depth first; a node's children follow it only while it is expanded (and
// has any). A tag expanded below a collapsed one stays hidden.
QList<TagTreeEntry> rows(const QList<Editor::TagIndex::Node>& tree, const QSet<QString>& expanded);

// Expands the ancestors of a nested tag: "a/b/c" inserts "a" and "a/b".
// Empty pieces are dropped; a top-level tag changes nothing.
void reveal(const std::optional<QString>& tag, QSet<QString>& expanded);

void toggle(const QString& tag, QSet<QString>& expanded);

// The selected tag as the sidebar counts it: only a tag the index lists.
std::optional<QString> selected(const std::optional<QString>& selectedTag, const QStringList& names);

// After the index's names changed: a selection the non-empty new list no
// longer holds is cleared (none); otherwise it stays.
std::optional<QString> keptSelection(const std::optional<QString>& selectedTag, const QStringList& names);

} // namespace TagTree

} // namespace Kelvo
