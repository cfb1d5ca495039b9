#pragma once

#include "Kelvo/Settings/SettingsForm.h"
#include "Kelvo/Settings/SettingsParts.h"

#include <Platform/Core/CoalescedCall.h>

#include <QtWidgets/QWidget>

class QComboBox;
class QLabel;
class QSlider;

namespace Kelvo {

// The editor's body font drawn on the current theme's page: the sample text
// in the font, size and colours the open note would have.
class FontPreview final : public QWidget {
    Q_OBJECT

public:
    // `configuration` gives the active note's configuration.
    explicit FontPreview(std::function<MarkdownEngine::MarkdownEditorConfiguration()> configuration,
                         Editor::ThemeLibrary& themes, QWidget* parent = nullptr);

    QString sample() const;
    // The body font of the active note's configuration, at its body size.
    QFont previewFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<MarkdownEngine::MarkdownEditorConfiguration()> m_configuration;
    Editor::ThemeLibrary& m_themes;
};

// The Editing tab: the editor's font and size, the text column, the panels,
// the writing modes and the daily notes. Every control is bound to its field
// of the settings both ways; the settings store the change at once.
class EditorSettingsTab final : public SettingsForm::Form {
    Q_OBJECT

public:
    explicit EditorSettingsTab(const SettingsParts& parts, QWidget* parent = nullptr);
    ~EditorSettingsTab() override;

    // The size's value text: "%lld pt" with the size cut to a whole number.
    // A size that is not finite or has no 64-bit whole part (the settings do
    // not limit it) shows as a dash.
    static QString sizeLabel(double size);
    // A mode switch's label: the title and, below it, its description.
    static QWidget* modeLabel(const QString& title, const QString& description);

    QComboBox& fontPicker() const { return *m_font; }
    QSlider& sizeSlider() const { return *m_size; }
    QLabel& sizeValue() const { return *m_sizeValue; }
    FontPreview& preview() const { return *m_preview; }
    QComboBox& templatePicker() const { return *m_template; }

private:
    void makeFontSection();
    void makeTextSection();
    void makePanelsSection();
    void makeEditingSection();
    void makeDailyNotesSection();
    void showFont();
    void showSize();
    void showTemplates();

    SettingsParts m_parts;
    Editor::EditorSettings& m_settings;
    QComboBox* m_font = nullptr;
    QSlider* m_size = nullptr;
    QLabel* m_sizeValue = nullptr;
    FontPreview* m_preview = nullptr;
    QComboBox* m_template = nullptr;
    // Settings, theme, active note and workspace file changes, once per turn.
    Platform::CoalescedCall m_refresh;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Kelvo
