#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <functional>
#include <memory>
#include <optional>

class QColorDialog;
class QWidget;

namespace Kelvo {

// The file panels of theme import and export. Its own are file dialogs
// modal to the application; tests script the answers. None: cancelled.
class ThemeFilePanels {
public:
    virtual ~ThemeFilePanels() = default;
    // One file; JSON offered first, any other type allowed.
    virtual std::optional<Platform::FileURL> chooseImport(QWidget* parent) = 0;
    // Where to write, proposing the file name.
    virtual std::optional<Platform::FileURL> chooseExport(QWidget* parent, const QString& proposedName) = 0;
};

class FileDialogThemePanels final : public ThemeFilePanels {
public:
    std::optional<Platform::FileURL> chooseImport(QWidget* parent) override;
    std::optional<Platform::FileURL> chooseExport(QWidget* parent, const QString& proposedName) override;
};

// The picker behind a colour well: it shows the well's colour and reports
// every step of the user's choice (a drag gives many), alpha included.
class ColorWellPicker {
public:
    virtual ~ColorWellPicker() = default;
    virtual void pick(QWidget* well, const QColor& initial, std::function<void(const QColor&)> changed) = 0;
};

// One colour dialog with an alpha channel, not modal, reused from well to well.
class ColorDialogPicker final : public ColorWellPicker {
public:
    ~ColorDialogPicker() override;
    void pick(QWidget* well, const QColor& initial, std::function<void(const QColor&)> changed) override;
    QColorDialog* dialog() const;

private:
    QPointer<QColorDialog> m_dialog;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_cancelConnection;
};

// What the Theme tab and the theme editor reach outside the state; tests
// replace parts. Each empty member takes its own default (`completed`).
struct ThemeEditorEnvironment {
    std::shared_ptr<ThemeFilePanels> panels;
    std::shared_ptr<ColorWellPicker> wells;
    // An alert with one "OK" over the window of `parent`.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> alert;

    ThemeEditorEnvironment completed() const;
};

} // namespace Kelvo
