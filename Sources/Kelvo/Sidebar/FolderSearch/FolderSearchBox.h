#pragma once

#include <Editor/Search/FolderSearchModel.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtWidgets/QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QToolButton;

namespace Kelvo {

class WorkspaceIconButton;

// The search field over the file list: edits the folder search's query and
// options, shows when a search runs, and walks and opens the result rows
// from the keyboard. It holds nothing but its focus.
class FolderSearchBox final : public QWidget {
    Q_OBJECT

public:
    FolderSearchBox(Editor::FolderSearchModel& search, const Editor::KelvoTheme& theme, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme);
    QLineEdit& field() const { return *m_field; }
    QWidget& spinner() const { return *m_spinner; }
    QWidget& clearButton() const { return *m_clear; }
    QToolButton& optionsButton() const { return *m_options; }
    QMenu& optionsMenu() const { return *m_menu; }
    // Whether every option has its default (the options symbol is then not accented).
    bool optionsAreDefault() const;

    QSize sizeHint() const override { return {220, 30}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildMenu();
    void refreshMenu();

    Editor::FolderSearchModel& m_search;
    Editor::KelvoTheme m_theme;
    std::function<void()> m_onClose;
    QLineEdit* m_field;
    QWidget* m_spinner;
    QWidget* m_clear;
    QToolButton* m_options;
    QMenu* m_menu;
};

} // namespace Kelvo
