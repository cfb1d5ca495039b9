#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QGraphicsOpacityEffect;
class QListView;
class QVariantAnimation;

namespace Kelvo {

class CompletionRowsView;

// The rows of a completion list, read from its model on demand: a count and
// a reader per row and role. `reset()` after the model's matches changed.
class CompletionRows final : public QAbstractListModel {
public:
    enum Role { detailRole = Qt::UserRole + 1, symbolRole };

    CompletionRows(std::function<qsizetype()> count, std::function<QVariant(int row, int role)> data, QObject* parent);
    void reset();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::function<qsizetype()> m_count;
    std::function<QVariant(int, int)> m_data;
};

// A completion pop-up over the editor: a floating, scrolling list of a fixed
// width whose highlighted row moves with the feedback animation, placed
// below the caret (above it when the editor has no room below), entering
// and leaving with the navigation animation (a
// scale from 0.98 at the top with a fade, or the fade alone under reduce
// motion). A child overlay that never takes the focus, so every key stays
// with the editor; a click on a row hands its index to `choose`, and only
// while the list is presented. Main thread only.
class CompletionList : public QWidget {
    Q_OBJECT
public:
    CompletionList(const QString& name, int listWidth, int rowHeight, std::function<void(int)> choose, QWidget* parent);
    ~CompletionList() override;

    QListView* view() const;
    const Editor::KelvoTheme& theme() const { return m_theme; }
    void setTheme(const Editor::KelvoTheme& theme);

    // min(rows × row height + 12, 300): six points above and below the rows.
    static int listHeight(int rowHeight, qsizetype rows);
    // The list's frame in an overlay of the size, for a list `height` tall.
    // Across: at least `reserved` points (the list and a margin of 8) from
    // the right edge but never left of 12, else at the anchor's left. Down:
    // the anchor is the line under the caret, so its top is the caret's
    // bottom: 2 points below the caret when the list fits there; else ending
    // 2 points above the caret's line when it fits there; else on the side
    // with more room, cut to that room (the rows scroll). (12, 26) without
    // an anchor.
    static QRect placement(QSize overlay, int reserved, int height, const std::optional<QRectF>& anchor);
    QRect placementIn(QSize overlay, const std::optional<QRectF>& anchor) const;

    // Shows the list at the anchor in its parent (entering when it was not
    // shown) or lets it leave. While leaving it takes no clicks.
    void present(bool shown, const std::optional<QRectF>& anchor);
    bool isPresented() const { return m_presented; }
    // Presented, wholly inside its parent and tall enough for a row: only
    // then may it take the editor's pop-up keys, or Return would choose a
    // row the user cannot see.
    bool isOnScreen() const;
    // The running transition's end now (pictures and tests that cannot wait).
    void finishTransition();

protected:
    void setRows(CompletionRows* rows, QAbstractItemDelegate* delegate);
    // Follows a pop-up model's matches and highlight.
    template <typename Model> void follow(const Model& model)
    {
        connect(&model, &Model::matchesChanged, this, [this, &model] { reload(model.selection()); });
        connect(&model, &Model::selectionChanged, this, [this, &model] { highlight(model.selection()); });
    }
    // After the model's matches changed: new size, back to the top, the
    // highlight on the row without moving.
    void reload(int selection);
    // After the highlight changed: it moves there and the row scrolls into view.
    void highlight(int selection);
    void paintEvent(QPaintEvent* event) override;

private:
    void applyProgress(double progress);
    QSize fullSize() const;

    int m_listWidth;
    int m_rowHeight;
    std::optional<QRectF> m_anchor;
    Editor::KelvoTheme m_theme;
    CompletionRows* m_rows = nullptr;
    CompletionRowsView* m_view;
    bool m_presented = false;
    QRect m_frame;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_transition;
};

} // namespace Kelvo
