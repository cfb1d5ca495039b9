/*
 * Runs a save dialog for one export kind and returns the chosen path as a file URL, or none when
 * it is cancelled. The kind decides the name filter and the default suffix; the suggested URL is
 * split into the folder to open and the name to fill in.
 */
#include "Kelvo/Export/ExportSaveDialog.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace Kelvo {

namespace {

struct FileType {
    QString filter;
    QString suffix;
};

FileType fileType(ExportKind kind)
{
    switch (kind) {
    case ExportKind::html:
        return {QStringLiteral("HTML (*.html *.htm)"), QStringLiteral("html")};
    case ExportKind::pdf:
        return {QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")};
    case ExportKind::png:
        return {QStringLiteral("PNG (*.png)"), QStringLiteral("png")};
    }
    return {};
}

} // namespace

std::optional<Platform::FileURL> FileExportSaveDialog::choose(ExportKind kind, const Platform::FileURL& suggested)
{
    const FileType type = fileType(kind);
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(type.filter);
    // Added only when the typed name has no suffix: for a PDF, "note" becomes "note.pdf", while
    // "note.txt" stays as typed.
    dialog.setDefaultSuffix(type.suffix);
    // Without a folder the dialog would open in the process's working folder.
    dialog.setDirectory(suggested.deletingLastPathComponent().path());
    dialog.selectFile(suggested.lastPathComponent());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Platform::FileURL(dialog.selectedFiles().constFirst());
}

} // namespace Kelvo
