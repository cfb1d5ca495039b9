/*
 * Runs a modal file dialog and turns its outcome into one URL or nullopt. Each request builds a
 * fresh dialog on the stack, sets it up for a folder or an existing file, and hands it to
 * runDialog, which blocks until the user is done.
 */
#include "Kelvo/Settings/FileDialogFolderChooser.h"

#include <QtWidgets/QFileDialog>

namespace Kelvo {

namespace {

std::optional<Platform::FileURL> runDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // Cancelling and a selection of anything but one entry both give nullopt, so callers have a
    // single case to handle.
    if (chosen.size() != 1)
        return std::nullopt;
    return Platform::FileURL(chosen.first());
}

} // namespace

std::optional<Platform::FileURL> FileDialogFolderChooser::chooseFolder(const QString& prompt, const QString& message)
{
    return chooseFolderFrom(std::nullopt, prompt, message);
}

std::optional<Platform::FileURL>
FileDialogFolderChooser::chooseFolderFrom(const std::optional<Platform::FileURL>& start, const QString& prompt,
                                          const QString& message)
{
    QFileDialog dialog(m_window);
    // The window is held in a QPointer: once it is destroyed this reads null, and the dialog
    // becomes modal to the application instead.
    dialog.setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // The dialog has no message line: its title carries the message.
    dialog.setWindowTitle(message);
    if (start)
        dialog.setDirectory(start->path());
    return runDialog(dialog);
}

std::optional<Platform::FileURL> FileDialogFolderChooser::chooseFile(const QString& prompt,
                                                                     const QStringList& nameFilters)
{
    QFileDialog dialog(m_window);
    dialog.setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
    return runDialog(dialog);
}

} // namespace Kelvo
