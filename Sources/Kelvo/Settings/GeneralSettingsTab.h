#pragma once

#include "Kelvo/Settings/SettingsEnvironment.h"
#include "Kelvo/Settings/SettingsForm.h"
#include "Kelvo/Settings/SettingsParts.h"

#include <QtWidgets/QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace Kelvo {

class UpdateController;

// The General tab: the theme, the interface language with "Relaunch Now",
// the default notes folder and the automatic update checks. It keeps nothing
// of its own: every control shows and writes the theme library, the
// settings, the user defaults or the update controller, which store the
// change at once; only the language waits for "Relaunch Now".
class GeneralSettingsTab final : public SettingsForm::Form {
    Q_OBJECT

public:
    explicit GeneralSettingsTab(const SettingsParts& parts, SettingsEnvironment environment = {},
                                QWidget* parent = nullptr);
    ~GeneralSettingsTab() override;

    // Writes the chosen language to the platform preference, syncs the user
    // defaults and starts a new instance of this program, which waits for
    // this one to end. Only once it has started is this one asked to
    // terminate; when it cannot start, an alert says so and this one keeps
    // running. Whether the new instance started.
    bool relaunch();

    SettingsForm::Section& appearance() const { return *m_appearance; }
    QComboBox& themePicker() const { return *m_themes; }
    QComboBox& languagePicker() const { return *m_language; }
    QPushButton& relaunchButton() const { return *m_relaunch; }
    QLabel& folderPath() const { return *m_folderPath; }
    QPushButton& chooseFolderButton() const { return *m_choose; }
    QPushButton& standardFolderButton() const { return *m_standard; }
    QPushButton& openFolderButton() const { return *m_openDefault; }
    // None where there is no updater (Linux).
    QCheckBox* automaticChecks() const { return m_automaticChecks; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeAppearance();
    void makeLanguage();
    void makeDefaultFolder();
    void makeUpdates();
    void showThemes();
    void showLanguage();
    void showDefaultFolder();

    SettingsParts m_parts;
    SettingsEnvironment m_environment;
    UpdateController& m_updates;
    SettingsForm::Section* m_appearance = nullptr;
    QComboBox* m_themes = nullptr;
    QComboBox* m_language = nullptr;
    QPushButton* m_relaunch = nullptr;
    QLabel* m_folderPath = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_standard = nullptr;
    QPushButton* m_openDefault = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Kelvo
