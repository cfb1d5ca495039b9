/*
 * Supplies the file dialogs, colour picker and alert that theme editing falls back on when its
 * environment leaves a member empty. Import and export share one remembered folder: each accepted
 * path updates it and the next dialog starts there. The colour picker keeps a single dialog and
 * moves its signal connections to whichever well asked last.
 */
#include "Kelvo/Settings/ThemeEditorEnvironment.h"

#include <Editor/Localized.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace Kelvo {

namespace {

// Qt's static file dialogs return an empty string on cancel, which becomes nullopt here.
std::optional<Platform::FileURL> fileURL(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return Platform::FileURL(path);
}

// The folder of the theme file chosen last in this run, else the home
// folder: without one the dialogs open in the process's working folder.
QString& lastThemeFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    const QString& last = lastThemeFolder();
    // The remembered folder may have been removed since, so it is checked again each time.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

std::optional<Platform::FileURL> chosen(const QString& path)
{
    // A cancelled dialog leaves the remembered folder alone; choosing /a/b/x.json stores /a/b.
    if (!path.isEmpty())
        lastThemeFolder() = QFileInfo(path).absolutePath();
    return fileURL(path);
}

void showAlert(QWidget* parent, const QString& title, const QString& message)
{
    // On the heap because open() returns at once; WA_DeleteOnClose frees the box when it closes.
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton,
                                parent ? parent->window() : nullptr);
    box->setObjectName(QStringLiteral("AlertBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(message);
    box->addButton(Editor::Localized::string(QStringLiteral("OK")), QMessageBox::AcceptRole);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

} // namespace

std::optional<Platform::FileURL> FileDialogThemePanels::chooseImport(QWidget* parent)
{
    const QStringList filters = {Editor::Localized::string(QStringLiteral("JSON")) + QStringLiteral(" (*.json)"),
                                 Editor::Localized::string(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
    return chosen(QFileDialog::getOpenFileName(parent, QString(), startFolder(), filters.join(QStringLiteral(";;"))));
}

std::optional<Platform::FileURL> FileDialogThemePanels::chooseExport(QWidget* parent, const QString& proposedName)
{
    return chosen(QFileDialog::getSaveFileName(parent, QString(), QDir(startFolder()).filePath(proposedName)));
}

ColorDialogPicker::~ColorDialogPicker()
{
    delete m_dialog.data();
}

QColorDialog* ColorDialogPicker::dialog() const
{
    return m_dialog;
}

void ColorDialogPicker::pick(QWidget* well, const QColor& initial, std::function<void(const QColor&)> changed)
{
    // The QPointer is null before the first pick and again once the parent window has destroyed
    // the dialog.
    if (!m_dialog) {
        m_dialog = new QColorDialog(well ? well->window() : nullptr);
        m_dialog->setObjectName(QStringLiteral("ColorWellDialog"));
        m_dialog->setOption(QColorDialog::ShowAlphaChannel);
    }
    // One well at a time: the previous well hears no more.
    QObject::disconnect(m_connection);
    // Otherwise Cancel on a second well would also reset the first one to its old colour.
    QObject::disconnect(m_cancelConnection);
    // Must stay between disconnecting and connecting: a differing colour emits
    // currentColorChanged, which would reach a well as an edit nobody made.
    m_dialog->setCurrentColor(initial);
    // The well follows the dialog live; OK keeps the colour, Cancel (or
    // Escape) puts the colour the well had back.
    m_connection = QObject::connect(m_dialog, &QColorDialog::currentColorChanged, m_dialog,
                                    [changed](const QColor& colour) { changed(colour); });
    m_cancelConnection = QObject::connect(m_dialog, &QDialog::rejected, m_dialog,
                                          [changed, initial] { changed(initial); });
    m_dialog->show();
    m_dialog->raise();
}

ThemeEditorEnvironment ThemeEditorEnvironment::completed() const
{
    // Works on a copy, but members already set stay shared with the original.
    ThemeEditorEnvironment result = *this;
    if (!result.panels)
        result.panels = std::make_shared<FileDialogThemePanels>();
    if (!result.wells)
        result.wells = std::make_shared<ColorDialogPicker>();
    if (!result.alert)
        result.alert = showAlert;
    return result;
}

} // namespace Kelvo
