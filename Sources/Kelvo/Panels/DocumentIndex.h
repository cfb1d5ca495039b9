#pragma once

#include <Editor/Model/Workspace.h>
#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace Kelvo {

// The notes of the bound workspace, for ranking and link resolution.
// `generation` rises only when the set of notes really changes. Main thread.
class DocumentIndex final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)

public:
    explicit DocumentIndex(QObject* parent = nullptr);

    const QList<Editor::WorkspaceFile>& files() const { return m_files; }
    qint64 generation() const { return m_generation; }

    // Binds to a workspace (held weakly): refreshes now and on every change
    // of its notes.
    void use(Editor::Workspace* workspace);
    void refresh();

signals:
    void filesChanged();
    void generationChanged(qint64 generation);

private:
    QPointer<Editor::Workspace> m_workspace;
    QMetaObject::Connection m_connection;
    QList<Editor::WorkspaceFile> m_files;
    qint64 m_generation = 0;
};

} // namespace Kelvo
