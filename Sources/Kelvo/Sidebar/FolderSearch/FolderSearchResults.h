#pragma once

#include "Kelvo/Sidebar/FolderSearch/FolderSearchRows.h"

#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QAbstractListModel>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;

namespace Kelvo {

// The rows of the folder search as a list model, rebuilt when the model
// publishes a result, a scope, a fold or a highlight.
class FolderSearchListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FolderSearchListModel(Editor::FolderSearchModel& search, QObject* parent = nullptr);

    const QList<FolderSearchRow>& rows() const { return m_rows; }
    std::optional<int> indexOf(const QString& rowID) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void rebuild();

private:
    Editor::FolderSearchModel& m_search;
    QList<FolderSearchRow> m_rows;
};

// The folder search's lower half: three scope chips, then a message or the
// list of matching folders, notes and their hit lines. It keeps no state:
// everything it changes goes through the search model.
class FolderSearchResults final : public QWidget {
    Q_OBJECT

public:
    FolderSearchResults(Editor::FolderSearchModel& search, const Editor::KelvoTheme& theme, QWidget* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme);
    FolderSearchListModel& listModel() const { return *m_model; }
    QListView& list() const { return *m_list; }
    QAbstractButton* chip(Editor::WorkspaceSearchScope scope) const;
    // The message shown instead of the list, none while the list shows.
    std::optional<FolderSearchMessage> shownMessage() const;

    // What a click on the row's part does; `onChevron` for a note's disclosure.
    void click(int row, bool onChevron = false);
    QMenu* contextMenu(int row);

private:
    class Delegate;
    void refresh();

    Editor::FolderSearchModel& m_search;
    Editor::KelvoTheme m_theme;
    FolderSearchListModel* m_model;
    QListView* m_list;
    QStackedWidget* m_body;
    QLabel* m_messageTitle;
    QLabel* m_messageHint;
    QList<QAbstractButton*> m_chips;
    friend class Delegate;
};

} // namespace Kelvo
