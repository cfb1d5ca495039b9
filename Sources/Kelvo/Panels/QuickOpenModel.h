#pragma once

#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>

namespace Kelvo {

// The quick-open panel: hidden until shown; ranks the notes its owner lists.
// The owner sets the two closures. Main thread only.
class QuickOpenModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    explicit QuickOpenModel(QObject* parent = nullptr);

    std::function<QList<Editor::WorkspaceFile>()> listFiles;
    std::function<void(const Editor::WorkspaceFile&)> openFile;

    bool isVisible() const { return m_isVisible; }
    const QList<Editor::WorkspaceFile>& files() const { return m_files; }
    void setFiles(QList<Editor::WorkspaceFile> files);
    const QList<Editor::WorkspaceFile>& matches() const { return m_matches; }

    // Takes the listed notes and ranks them.
    void show();
    // Hides the panel and clears its matches.
    void close();
    // The notes in listing order while the panel shows; none while hidden.
    void rank();

signals:
    void aboutToChange();
    void isVisibleChanged();
    void filesChanged();
    void matchesChanged();

private:
    void setVisible(bool visible);

    bool m_isVisible = false;
    QList<Editor::WorkspaceFile> m_files;
    QList<Editor::WorkspaceFile> m_matches;
};

} // namespace Kelvo
