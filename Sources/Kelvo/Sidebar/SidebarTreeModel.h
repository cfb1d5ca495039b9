#pragma once

#include "Kelvo/Sidebar/SidebarTreeRow.h"

#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <optional>

namespace Editor {
class Workspace;
}

namespace Kelvo {

class OpenDocuments;

// The file tree's rows as a list model. The rows are rebuilt when the tree,
// the filter, the expansion or the selection change, never while painting;
// a rebuild that only grows or shrinks one stretch of the list (a folder
// opening or closing) is announced as that insertion or removal, so the
// rows around it keep their place and state.
//
// Note rows learn whether their file is empty from a size probe that runs
// on the thread pool for rows that are painted, once per file and content
// generation.
class SidebarTreeModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1 };

    SidebarTreeModel(Editor::Workspace& workspace, const OpenDocuments& open, QObject* parent = nullptr);

    const QList<SidebarTreeRow>& rows() const { return m_rows; }
    const SidebarTreeRow& row(int index) const { return m_rows[index]; }
    std::optional<int> indexOf(const QString& id) const;
    bool isFiltering() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What a note row shows, from the open notes and the probe.
    QString noteSymbol(int row) const;
    bool isEdited(int row) const;
    std::optional<Editor::CloudItemState> cloudState(int row) const;
    // Files anywhere below a folder; kept per tree, so painting stays cheap.
    qsizetype fileCount(int row) const;
    QString relativePath(int row) const;
    // The name the row shows: a note's without its extension, a folder's
    // whole, direction controls written out (the file keeps its name).
    QString shownName(int row) const;

    // The probe's answer for a note, none until it came back (or failed).
    std::optional<bool> hasContent(const QString& path) const;
    // Probes run only for painted rows: the delegate asks for them here.
    void probe(int row) const;
    // Waits for the probes under way (tests and benchmarks).
    static void waitForProbes();

    void rebuild();

private:
    void apply(QList<SidebarTreeRow> rows);
    void documentsChanged();
    void refreshNote(const Platform::FileURL& url);
    void probeFinished(const QString& key, const QString& path, std::optional<bool> hasContent);

    const OpenDocuments& m_open;
    Editor::Workspace& m_workspace;
    QList<SidebarTreeRow> m_rows;
    QHash<QString, int> m_indexByID;
    mutable QHash<QString, qsizetype> m_fileCounts;
    // path → "path#generation" of the answer held, and the answer.
    QHash<QString, std::pair<QString, std::optional<bool>>> m_probes;
    mutable QSet<QString> m_pendingProbes; // keys under way
    QList<QMetaObject::Connection> m_documentConnections;
};

} // namespace Kelvo
