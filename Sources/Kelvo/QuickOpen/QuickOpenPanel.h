#pragma once

#include "Kelvo/QuickOpen/SearchOverlay.h"

#include <Editor/Themes/KelvoTheme.h>

#include <QtWidgets/QWidget>

class QAbstractButton;
class QLabel;

namespace Editor {
class ThemeLibrary;
} // namespace Editor

namespace Kelvo {

class QuickOpenModel;

// The quick-open panel: a search row (icon, field, match count, close
// button), a divider and up to 280 points of ranked notes, 460 points wide
// on a floating surface. The field drives the model; a click on a row opens
// that row's note. Main thread only.
class QuickOpenPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int surfaceWidth = 460;
    static constexpr int listHeight = 280;

    explicit QuickOpenPanel(QuickOpenModel& model, QWidget* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme);

    SearchField& field() const { return *m_field; }
    SearchResultList& list() const { return *m_list; }
    QLabel& count() const { return *m_count; }
    QAbstractButton& closeButton() const { return *m_close; }
    QRect surfaceRect() const;

    // The name with the matched characters in bold: whole user-perceived
    // characters of the name, as ranges of the UTF-16 units of the name as
    // shown (Platform::DisplayNames::shown), where a hidden character is
    // written out.
    static QList<Platform::TextRange> emphasis(const QString& name, const QList<qint64>& hits);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    void applyTheme();

    QuickOpenModel& m_model;
    Editor::KelvoTheme m_theme;
    QWidget* m_header;
    QLabel* m_icon;
    SearchField* m_field;
    QLabel* m_count;
    QAbstractButton* m_close;
    MatchRows* m_rows;
    SearchResultList* m_list;
};

// Quick open over the window's content: the panel and its backdrop while
// the state's quick-open model is visible.
class QuickOpenOverlay final : public SearchOverlay {
    Q_OBJECT
public:
    QuickOpenOverlay(QuickOpenModel& model, const Editor::ThemeLibrary& themes, QWidget& content);

    QuickOpenPanel& quickOpenPanel() const { return *m_quickOpen; }

private:
    void follow();

    QuickOpenModel& m_model;
    const Editor::ThemeLibrary& m_themes;
    QuickOpenPanel* m_quickOpen;
};

} // namespace Kelvo
