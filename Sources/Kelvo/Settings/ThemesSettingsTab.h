#pragma once

#include "Kelvo/Settings/SettingsParts.h"
#include "Kelvo/Settings/ThemeEditorEnvironment.h"

#include <QtWidgets/QWidget>

#include <optional>

class QComboBox;
class QStandardItemModel;

namespace Kelvo {

class ThemeEditor;
class WorkspaceIconButton;

// The Theme tab of the settings window: the theme picker, duplicate, delete,
// import and export, and the editor of the chosen theme below them. It keeps
// no copy of any theme: the library's list and current id drive it, and
// every control works on `selectedThemeID()`.
class ThemesSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit ThemesSettingsTab(const SettingsParts& parts, ThemeEditorEnvironment environment = {},
                               QWidget* parent = nullptr);
    ~ThemesSettingsTab() override;

    // A theme picker sized by its row, not by its longest name, its list
    // opening within its window; the General tab's picker is sized so too.
    static void fitToRow(QComboBox* picker);

    // The tab's own choice once shown, else the library's current theme.
    QString selectedThemeID() const;
    // What choosing a theme in the picker does: the tab shows it and the
    // whole application follows.
    void choose(const QString& id);
    void duplicateTheme();
    void deleteTheme();
    void importTheme();
    void exportTheme();

    QComboBox& picker() const { return *m_picker; }
    WorkspaceIconButton& duplicateButton() const { return *m_duplicate; }
    WorkspaceIconButton& deleteButton() const { return *m_delete; }
    WorkspaceIconButton& importButton() const { return *m_import; }
    WorkspaceIconButton& exportButton() const { return *m_export; }
    ThemeEditor& editor() const { return *m_editor; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildPicker();
    void refresh();
    void select(const QString& id);

    SettingsParts m_parts;
    ThemeEditorEnvironment m_environment;
    std::optional<QString> m_selection;
    QComboBox* m_picker = nullptr;
    QStandardItemModel* m_model = nullptr;
    WorkspaceIconButton* m_duplicate = nullptr;
    WorkspaceIconButton* m_delete = nullptr;
    WorkspaceIconButton* m_import = nullptr;
    WorkspaceIconButton* m_export = nullptr;
    ThemeEditor* m_editor = nullptr;
};

} // namespace Kelvo
