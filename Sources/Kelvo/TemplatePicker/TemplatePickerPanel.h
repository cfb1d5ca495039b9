#pragma once

#include "Kelvo/QuickOpen/SearchOverlay.h"

#include <Editor/Themes/KelvoTheme.h>

#include <QtWidgets/QWidget>

class QLabel;

namespace Editor {
class EditorSettings;
class ThemeLibrary;
} // namespace Editor

namespace Kelvo {

class TemplatePickerModel;

// The template picker: a title row (what the picker is for and how many
// templates it lists), a search row, a divider and up to 260 points of
// templates, or "No Templates" (with where templates live when there are
// none at all), 420 points wide on a floating surface. The
// field drives the model; a click on a row commits that template. Main
// thread only.
class TemplatePickerPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int surfaceWidth = 420;
    static constexpr int listHeight = 260;

    explicit TemplatePickerPanel(TemplatePickerModel& model, QWidget* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme);
    // The workspace's templates folder, named by the hint shown when there
    // are no templates.
    void setTemplatesFolder(const QString& folder);

    SearchField& field() const { return *m_field; }
    SearchResultList& list() const { return *m_list; }
    QLabel& title() const { return *m_title; }
    QLabel& count() const { return *m_count; }
    QLabel& emptyText() const { return *m_empty; }
    QLabel& emptyHint() const { return *m_hint; }
    QRect surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    void applyTheme();

    TemplatePickerModel& m_model;
    Editor::KelvoTheme m_theme;
    QWidget* m_titleRow;
    QLabel* m_title;
    QLabel* m_count;
    QWidget* m_searchRow;
    QLabel* m_icon;
    SearchField* m_field;
    MatchRows* m_rows;
    SearchResultList* m_list;
    QLabel* m_empty;
    QLabel* m_hint;
    QString m_templatesFolder;
};

// The template picker over the window's content: the panel and its backdrop
// while the state's picker model is visible.
class TemplatePickerOverlay final : public SearchOverlay {
    Q_OBJECT
public:
    TemplatePickerOverlay(TemplatePickerModel& model, const Editor::ThemeLibrary& themes,
                          const Editor::EditorSettings& settings, QWidget& content);

    TemplatePickerPanel& pickerPanel() const { return *m_picker; }

private:
    void follow();

    TemplatePickerModel& m_model;
    const Editor::ThemeLibrary& m_themes;
    const Editor::EditorSettings& m_settings;
    TemplatePickerPanel* m_picker;
};

} // namespace Kelvo
