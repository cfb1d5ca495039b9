/*
 * Keeps a flat list of tree rows in step with the workspace and the open documents. Changes to the
 * tree, root, filter, expansion or selection build a fresh list, which apply() compares with the
 * held one to announce only what differs; cloud, content and document changes leave the list alone
 * and just emit dataChanged. Painted rows ask for a size probe, whose answer comes back over the
 * main queue into m_probes, where the row's symbol is read from. Methods that take a row number
 * index m_rows unchecked, so it must be valid for the current list.
 */
#include "Kelvo/Sidebar/SidebarTreeModel.h"

#include "Kelvo/State/OpenDocuments.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Model/Workspace.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QFile>

#include <sys/stat.h>

namespace Kelvo {

namespace {

// The generation is part of the key, so raising it makes held answers stale without clearing the
// table: "/n/a.md#4" no longer matches once the generation is 5.
QString probeKey(const QString& path, qint64 generation)
{
    return path + QLatin1Char('#') + QString::number(generation);
}

// The size of the file: none when it cannot be read.
std::optional<bool> fileHasContent(const QString& path)
{
    struct stat info { };
    // A failed stat gives none and not false, so that an unreadable file is not taken for an empty
    // one.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_size > 0;
}

} // namespace

SidebarTreeModel::SidebarTreeModel(Editor::Workspace& workspace, const OpenDocuments& open, QObject* parent)
    : QAbstractListModel(parent)
    , m_open(open)
    , m_workspace(workspace)
{
    const auto rebuildNow = [this] { rebuild(); };
    connect(&m_workspace, &Editor::Workspace::treeChanged, this, [this] {
        // The counts go first, because the rebuild's signals can make a view ask for them again at
        // once.
        m_fileCounts.clear();
        rebuild();
    });
    connect(&m_workspace, &Editor::Workspace::rootChanged, this, rebuildNow);
    connect(&m_workspace, &Editor::Workspace::filterChanged, this, rebuildNow);
    connect(&m_workspace, &Editor::Workspace::expandedChanged, this, rebuildNow);
    connect(&m_workspace, &Editor::Workspace::selectionChanged, this, rebuildNow);
    connect(&m_workspace, &Editor::Workspace::cloudStatesChanged, this, [this] {
        // An empty list has no first or last index to announce, hence this check before every
        // repaint of the whole list.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    });
    connect(&m_workspace, &Editor::Workspace::contentGenerationChanged, this, [this] {
        // Probes keyed by the old generation are stale; rows ask again when painted.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    });
    connect(&m_open, &OpenDocuments::documentsChanged, this, [this] { documentsChanged(); });
    // Called once by hand to connect to notes that are already open; the list is still empty, so
    // nothing is emitted yet.
    documentsChanged();
    rebuild();
}

bool SidebarTreeModel::isFiltering() const
{
    return !m_workspace.filter().isEmpty();
}

std::optional<int> SidebarTreeModel::indexOf(const QString& id) const
{
    // Rows are keyed by path. An item inside a collapsed folder has no row, so none is an ordinary
    // answer here.
    const auto found = m_indexByID.constFind(id);
    if (found == m_indexByID.constEnd())
        return std::nullopt;
    return *found;
}

int SidebarTreeModel::rowCount(const QModelIndex& parent) const
{
    // In a flat list only the invalid root index has children; a row reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const auto& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownName(index.row());
    case Qt::ToolTipRole:
        return Platform::DisplayNames::shown(relativePath(index.row()));
    case IdRole:
        return row.id();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space outside the rows; with this flag a view can accept
    // drops there too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QString SidebarTreeModel::relativePath(int row) const
{
    return m_workspace.relativePath(m_rows[row].node.url);
}

QString SidebarTreeModel::shownName(int row) const
{
    const Platform::FileURL& url = m_rows[row].node.url;
    return Platform::DisplayNames::shown(m_rows[row].node.isDirectory
                                             ? url.lastPathComponent()
                                             : url.deletingPathExtension().lastPathComponent());
}

qsizetype SidebarTreeModel::fileCount(int row) const
{
    const auto& node = m_rows[row].node;
    const auto found = m_fileCounts.constFind(node.url.path());
    if (found != m_fileCounts.constEnd())
        return *found;
    const qsizetype count = node.fileCount();
    m_fileCounts.insert(node.url.path(), count);
    return count;
}

QString SidebarTreeModel::noteSymbol(int row) const
{
    const auto& url = m_rows[row].node.url;
    // An open note's text wins over the probe, since it may differ from the disk: a note emptied
    // but not yet saved already shows the empty symbol.
    for (const auto* document : m_open.documents()) {
        if (document->url() == url)
            return document->textLength() == 0 ? QStringLiteral("doc") : Editor::KelvoSymbol::document;
    }
    if (const auto content = hasContent(url.path()))
        return *content ? Editor::KelvoSymbol::document : QStringLiteral("doc");
    // Without an answer, be it pending or failed, the note is shown as having content.
    return Editor::KelvoSymbol::document;
}

bool SidebarTreeModel::isEdited(int row) const
{
    const auto& url = m_rows[row].node.url;
    for (const auto* document : m_open.documents())
        if (document->url() == url && document->isDirty())
            return true;
    return false;
}

std::optional<Editor::CloudItemState> SidebarTreeModel::cloudState(int row) const
{
    // With no cloud states at all, the lookup for each row is skipped.
    if (m_workspace.cloudStates().isEmpty())
        return std::nullopt;
    return m_workspace.cloudState(m_rows[row].node.url);
}

std::optional<bool> SidebarTreeModel::hasContent(const QString& path) const
{
    const auto found = m_probes.constFind(path);
    // An answer from another generation counts as none, although it stays in the table until it is
    // replaced.
    if (found == m_probes.constEnd() || found->first != probeKey(path, m_workspace.contentGeneration()))
        return std::nullopt;
    return found->second;
}

void SidebarTreeModel::probe(int row) const
{
    const auto& node = m_rows[row].node;
    if (node.isDirectory)
        return;
    const QString path = node.url.path();
    const QString key = probeKey(path, m_workspace.contentGeneration());
    const auto found = m_probes.constFind(path);
    // A failed answer is held like any other, so an unreadable file is not probed again on each
    // paint but only after the generation changes.
    if ((found != m_probes.constEnd() && found->first == key) || m_pendingProbes.contains(key))
        return;
    // Marked before the work starts, so that repaints during the probe do not start a second one.
    m_pendingProbes.insert(key);
    QPointer<const SidebarTreeModel> weak(this);
    // The worker uses only the captured strings. The model is reached again on the main queue,
    // after checking that it still exists; the const_cast is needed because probe() is const while
    // storing the answer is not.
    Platform::Background::start([weak, key, path] {
        const auto answer = fileHasContent(path);
        Platform::MainQueue::async([weak, key, path, answer] {
            if (weak)
                const_cast<SidebarTreeModel*>(weak.data())->probeFinished(key, path, answer);
        });
    });
}

void SidebarTreeModel::waitForProbes()
{
    (void)Platform::Background::waitForIdle();
}

void SidebarTreeModel::probeFinished(const QString& key, const QString& path, std::optional<bool> hasContent)
{
    m_pendingProbes.remove(key);
    // A probe of an older generation is kept only until a newer one answers.
    m_probes.insert(path, {key, hasContent});
    // The row may have gone while the probe ran. The answer is kept all the same and serves if the
    // row returns within the same generation.
    if (const auto row = indexOf(path))
        emit dataChanged(index(*row), index(*row));
}

void SidebarTreeModel::documentsChanged()
{
    // Old connections go first; otherwise a note that stays open would be connected twice and each
    // of its signals handled twice.
    for (const auto& connection : m_documentConnections)
        disconnect(connection);
    m_documentConnections.clear();
    for (auto* document : m_open.documents()) {
        QPointer<OpenDocument> weak(document);
        const auto refresh = [this, weak] {
            if (weak)
                refreshNote(weak->url());
        };
        // The row shows only whether the note is empty: typing repaints
        // nothing until that changes.
        m_documentConnections.append(
            connect(document, &OpenDocument::textChanged, this,
                    [refresh, weak, wasEmpty = document->textLength() == 0]() mutable {
                        // Going from 0 to 5 characters flips the state and repaints the row; going
                        // from 5 to 6 returns here. Each connection keeps its own wasEmpty,
                        // starting from the text at the time of connecting.
                        if (!weak || (weak->textLength() == 0) == wasEmpty)
                            return;
                        wasEmpty = weak->textLength() == 0;
                        refresh();
                    }));
        m_documentConnections.append(connect(document, &OpenDocument::isDirtyChanged, this, refresh));
        // The note's URL may be a different one now, and looking up the new path would miss the
        // old row, so the whole list is repainted.
        m_documentConnections.append(connect(document, &OpenDocument::fileChanged, this, [this] {
            if (!m_rows.isEmpty())
                emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        }));
    }
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void SidebarTreeModel::refreshNote(const Platform::FileURL& url)
{
    // A note without a visible row needs no repaint.
    if (const auto row = indexOf(url.path()))
        emit dataChanged(index(*row), index(*row));
}

void SidebarTreeModel::rebuild()
{
    apply(SidebarTreeRows::rows(m_workspace));
}

void SidebarTreeModel::apply(QList<SidebarTreeRow> rows)
{
    // The common head and tail by identity; what lies between is one
    // removal and one insertion.
    const int oldCount = int(m_rows.size());
    // Example: old A B C and new A x y B C give head 1 and tail 2, so removedEnd is 1 and
    // insertedEnd is 3: nothing is removed and rows 1 to 2 are inserted.
    const int newCount = int(rows.size());
    int head = 0;
    while (head < oldCount && head < newCount && m_rows[head].id() == rows[head].id())
        ++head;
    // The tail stops where the head ended, so no row is counted in both. For lists with the same
    // ids the head takes everything and no structural change follows.
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_rows[oldCount - 1 - tail].id() == rows[newCount - 1 - tail].id())
        ++tail;

    const int removedEnd = oldCount - tail; // exclusive
    const int insertedEnd = newCount - tail;
    if (removedEnd > head) {
        // Qt wants the last row inclusive, and the list may change only between the begin and end
        // calls. Removal comes first, which leaves just head and tail, so the insertion also
        // starts at head.
        beginRemoveRows({}, head, removedEnd - 1);
        m_rows.remove(head, removedEnd - head);
        endRemoveRows();
    }
    if (insertedEnd > head) {
        beginInsertRows({}, head, insertedEnd - 1);
        // Opens the gap in one move with blank rows, which are filled before endInsertRows() lets
        // views read them.
        m_rows.insert(head, insertedEnd - head, SidebarTreeRow());
        for (int i = head; i < insertedEnd; ++i)
            m_rows[i] = rows[i];
        endInsertRows();
    }
    // The kept rows may carry new flags (selection, expansion, next sibling).
    int firstChanged = -1;
    int lastChanged = -1;
    for (int i = 0; i < newCount; ++i) {
        // Both lists now have the same length and order, and the inserted stretch was just copied
        // from the new one, so only kept rows need comparing.
        if (i >= head && i < insertedEnd)
            continue;
        if (!(m_rows[i] == rows[i])) {
            m_rows[i] = std::move(rows[i]);
            if (firstChanged < 0)
                firstChanged = i;
            lastChanged = i;
        }
    }
    // Every row past the head may have shifted, so the map is built anew, and before dataChanged
    // so that a slot calling indexOf() gets the new numbers.
    m_indexByID.clear();
    m_indexByID.reserve(newCount);
    for (int i = 0; i < newCount; ++i)
        m_indexByID.insert(m_rows[i].id(), i);
    // One span covers all changed rows: if the selection moves from row 2 to row 9, rows 2 to 9
    // are announced, including unchanged ones between them.
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
}

} // namespace Kelvo
