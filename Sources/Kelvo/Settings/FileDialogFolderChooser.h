#pragma once

#include <Editor/Settings/DefaultFolder.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Kelvo {

// Picks one folder (no files, new folders allowed) or one existing file in a
// file dialog that is modal to its window only (to the application without
// a window).
class FileDialogFolderChooser final : public Editor::FolderChooser {
public:
    explicit FileDialogFolderChooser(QWidget* window = nullptr)
        : m_window(window)
    {
    }
    std::optional<Platform::FileURL> chooseFolder(const QString& prompt, const QString& message) override;
    std::optional<Platform::FileURL> chooseFolderFrom(const std::optional<Platform::FileURL>& start,
                                                      const QString& prompt, const QString& message) override;
    std::optional<Platform::FileURL> chooseFile(const QString& prompt, const QStringList& nameFilters) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace Kelvo
