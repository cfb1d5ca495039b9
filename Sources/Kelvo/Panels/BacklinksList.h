#pragma once

#include <Editor/Search/WorkspaceSearchHits.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QPoint>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <optional>

namespace Kelvo {

class BacklinksModel;

// The rows of the backlinks panel below its header, flattened from the
// backlinks model: a title row per note, a preview row per hit, then the
// mentions toggle and, when expanded, the mentions. One delegate draws
// every row, so a hub note with hundreds of hits costs no widgets.
class BacklinksListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { noteTitle, backlink, divider, mentionsToggle, mention };
    enum Role { kindRole = Qt::UserRole + 1, folderRole, matchRole, countRole, expandedRole };

    explicit BacklinksListModel(BacklinksModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    Kind kind(int row) const { return m_rows[row].kind; }
    // The note and hit of a backlink or mention row.
    const Editor::WorkspaceFile& file(int row) const;
    const Editor::WorkspaceSearch::Hit& hit(int row) const;

    bool showsMentions() const { return m_showsMentions; }
    void setShowsMentions(bool shows);

    // The bold part of a preview: the match when it lies inside the preview
    // on character boundaries; none (the preview shown whole and unmarked)
    // when the note changed since the scan and the range no longer fits.
    static std::optional<Platform::TextRange> shownMatch(const Editor::WorkspaceSearch::Hit& hit);

private:
    struct Row {
        Kind kind;
        bool mention = false;
        int entry = -1;
        int hit = -1;
    };
    void rebuild();
    const Editor::WorkspaceSearch::FileResult& entry(const Row& row) const;

    BacklinksModel& m_model;
    QList<Row> m_rows;
    bool m_showsMentions = false;
};

// Draws the rows and turns clicks into the panel's actions: a preview opens
// its note at the hit, a mention's "Link" button links it, the toggle
// expands the mentions.
class BacklinksDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int row)> open;
        std::function<void(int row)> link;
        std::function<void()> toggle;
    };
    BacklinksDelegate(Actions actions, QObject* parent = nullptr);

    void setTheme(const Editor::KelvoTheme& theme) { m_theme = theme; }
    void setIncreasedContrast(bool increased) { m_increasedContrast = increased; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The "Link" button of a mention row.
    static QRect linkButtonRect(const QRect& row);

    // A preview line as shown in a box of the width: the hit's text, or,
    // when its match would fall past the two lines, the text from a few
    // words before the match after an ellipsis. The match moves with it.
    struct Preview {
        QString text;
        std::optional<QPoint> match; // start and length
    };
    static Preview shownPreview(const QString& text, std::optional<QPoint> match, int width);

private:
    Actions m_actions;
    Editor::KelvoTheme m_theme;
    bool m_increasedContrast = false;
};

} // namespace Kelvo
