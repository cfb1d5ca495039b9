#pragma once

#include <Editor/Search/WorkspaceSearchHits.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QListView;

namespace Kelvo {

class BacklinksDelegate;
class BacklinksListModel;
class BacklinksModel;

// The backlinks of the open note in the side column: a header with the
// count or a spinner, one preview line per link under each linking note (or
// "No backlinks" and a hint), then the collapsible unlinked mentions, each
// with a "Link" button. It changes nothing but its own expanded flag: opening
// and linking go to the actions it is given. Main thread only.
class BacklinksPanel final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const Editor::WorkspaceFile&, const Editor::WorkspaceSearch::Hit&)>;

    BacklinksPanel(BacklinksModel& model, Action open, Action link, QWidget* parent = nullptr);
    ~BacklinksPanel() override;

    bool showsMentions() const;
    void setShowsMentions(bool shows);
    void setTheme(const Editor::KelvoTheme& theme);

    // The pieces, for tests.
    QLabel* countLabel() const { return m_count; }
    QWidget* spinner() const { return m_spinner; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* hintLabel() const { return m_hint; }
    QListView* list() const { return m_list; }
    BacklinksListModel* rows() const { return m_rows; }

private:
    void refresh();

    BacklinksModel& m_model;
    Action m_open;
    Action m_link;
    QLabel* m_title;
    QLabel* m_count;
    QWidget* m_spinner;
    QWidget* m_empty;
    QLabel* m_noBacklinks;
    QLabel* m_hint;
    QListView* m_list;
    BacklinksListModel* m_rows;
    BacklinksDelegate* m_delegate;
};

} // namespace Kelvo
