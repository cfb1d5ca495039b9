#pragma once

#include <Editor/Settings/DefaultFolder.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Kelvo {

// Picks one folder (no files, new folders allowed) in a file dialog that is
// modal to its window only.
class FileDialogFolderChooser final : public Editor::FolderChooser {
public:
    explicit FileDialogFolderChooser(QWidget* window) : m_window(window) {}
    std::optional<Platform::FileURL> chooseFolder(const QString& prompt, const QString& message) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace Kelvo
