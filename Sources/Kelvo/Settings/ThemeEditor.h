#pragma once

#include "Kelvo/Settings/SettingsParts.h"
#include "Kelvo/Settings/ThemeEditorEnvironment.h"

#include <Editor/Themes/KelvoTheme.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace Kelvo {

class ElidedLabel;
class ThemeFontChoice;
class ThemePreview;

// A well showing one colour (over a checkerboard where it is translucent);
// clicking it asks the picker.
class ColorWell final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorWell(QWidget* parent = nullptr);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::black;
};

// The editor of one theme of the library, below the Theme tab's controls.
// Every change is written at once through the library (no delay, no
// coalescing: a colour well's drag writes each step) and the application
// restyles. Built-in themes are shown read-only with a button that makes an
// editable copy. The working copy is the theme the last save returned; a
// change of the same theme made elsewhere shows once the id changes.
class ThemeEditor final : public QWidget {
    Q_OBJECT

public:
    ThemeEditor(const SettingsParts& parts, ThemeEditorEnvironment environment,
                std::function<void(const QString&)> onSelectTheme, QWidget* parent = nullptr);
    ~ThemeEditor() override;

    // The theme to show; an id the library does not hold shows "Select a theme".
    void setThemeID(const QString& id);
    const QString& themeID() const { return m_themeID; }
    const std::optional<Editor::KelvoTheme>& theme() const { return m_theme; }
    bool isReadOnly() const { return m_theme && m_theme->isBuiltIn(); }

    // The editing operations, as the controls call them.
    void setName(const QString& text);
    void setAppearance(Editor::ThemeFile::Appearance appearance);
    void setSyntaxTheme(const QString& name);
    void setFont(Editor::KelvoTheme::FontRole role, const QString& text);
    // An editor colour (`isChrome` false) or a window colour, as a well gives it.
    void setColor(const QString& key, bool isChrome, const QColor& color);
    void duplicateToEdit();
    // Saves the edited theme, keeps what the save returned and makes it current.
    void apply(Editor::KelvoTheme edited);

    // The controls, for tests and the automation channel.
    QLineEdit& nameField() const { return *m_name; }
    QLineEdit& fontField(Editor::KelvoTheme::FontRole role) const;
    QComboBox& syntaxPicker() const { return *m_syntax; }
    QAbstractButton& appearanceButton(Editor::ThemeFile::Appearance appearance) const;
    ColorWell* well(const QString& key, bool isChrome) const;
    QLabel* hexLabel(const QString& key, bool isChrome) const;
    QPushButton& duplicateButton() const { return *m_duplicate; }
    QLabel& errorLabel() const { return *m_error; }
    QLabel& emptyLabel() const { return *m_empty; }
    ThemePreview& preview() const { return *m_preview; }
    QWidget& syntaxSample() const { return *m_syntaxSample; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* colorGroup(const QString& title, const QStringList& keys, bool isChrome);
    void refresh();
    void refreshError();
    void refreshPreview();
    void schedulePreview();
    void restoreName();

    SettingsParts m_parts;
    ThemeEditorEnvironment m_environment;
    std::function<void(const QString&)> m_onSelectTheme;
    QString m_themeID;
    std::optional<Editor::KelvoTheme> m_theme;
    // The last name that was not blank: a cleared field never writes a blank name.
    QString m_lastName;
    bool m_previewScheduled = false;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_swatches = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_readOnlyRow = nullptr;
    QPushButton* m_duplicate = nullptr;
    QToolButton* m_light = nullptr;
    QToolButton* m_dark = nullptr;
    QLabel* m_error = nullptr;
    ThemePreview* m_preview = nullptr;
    ThemeFontChoice* m_fontChoice = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_syntax = nullptr;
    QWidget* m_syntaxSample = nullptr;
    std::map<Editor::KelvoTheme::FontRole, QLineEdit*> m_fonts;
    std::map<QString, ColorWell*> m_wells; // "editor:" / "window:" + key
    std::map<QString, QLabel*> m_hexes;
    QList<QWidget*> m_inputs;
};

} // namespace Kelvo
