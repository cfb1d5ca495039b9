/*
 * Stateless helpers behind the tag tree: they flatten nested nodes into the visible rows, in
 * display order, and edit or check the expanded set and selection that the caller owns.
 */
#include "Kelvo/Sidebar/Tags/TagTree.h"

namespace Kelvo::TagTree {

namespace {

void walk(const QList<Editor::TagIndex::Node>& nodes, int depth, const QSet<QString>& expanded,
          QList<TagTreeEntry>& rows)
{
    for (const auto& node : nodes) {
        rows.append({node, depth});
        if (expanded.contains(node.name) && !node.children.isEmpty())
            walk(node.children, depth + 1, expanded, rows);
    }
}

} // namespace

QList<TagTreeEntry> rows(const QList<Editor::TagIndex::Node>& tree, const QSet<QString>& expanded)
{
    QList<TagTreeEntry> rows;
    walk(tree, 0, expanded, rows);
    return rows;
}

// Opens the ancestors, not the tag itself: "a/b/c" inserts "a" and "a/b". A tag without a slash
// has no ancestors and changes nothing.
void reveal(const std::optional<QString>& tag, QSet<QString>& expanded)
{
    if (!tag || !tag->contains(QLatin1Char('/')))
        return;
    const QStringList pieces = tag->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return;
    QString path;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        path = i == 0 ? pieces[0] : path + QLatin1Char('/') + pieces[i];
        expanded.insert(path);
    }
}

void toggle(const QString& tag, QSet<QString>& expanded)
{
    if (!expanded.remove(tag))
        expanded.insert(tag);
}

std::optional<QString> selected(const std::optional<QString>& selectedTag, const QStringList& names)
{
    if (selectedTag && names.contains(*selectedTag))
        return selectedTag;
    return std::nullopt;
}

// An empty name list clears nothing, so a remembered selection survives until names are known;
// selected() returns none for it meanwhile.
std::optional<QString> keptSelection(const std::optional<QString>& selectedTag, const QStringList& names)
{
    if (selectedTag && !names.isEmpty() && !names.contains(*selectedTag))
        return std::nullopt;
    return selectedTag;
}

} // namespace Kelvo::TagTree
