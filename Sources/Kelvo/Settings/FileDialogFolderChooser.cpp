#include "Kelvo/Settings/FileDialogFolderChooser.h"

#include <QtWidgets/QFileDialog>

namespace Kelvo {

std::optional<Platform::FileURL> FileDialogFolderChooser::chooseFolder(const QString& prompt, const QString& message)
{
    QFileDialog dialog(m_window);
    dialog.setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // The dialog has no message line: its title carries the message.
    dialog.setWindowTitle(message);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.size() != 1)
        return std::nullopt;
    return Platform::FileURL(chosen.first());
}

} // namespace Kelvo
