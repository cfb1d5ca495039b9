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
// below the caret, entering and leaving with the navigation animation (a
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
    // The list's top-left corner in an overlay of the width: 2 points below
    // the anchor, at least `reserved` points (the list and a margin of 8)
    // from the right edge but never left of 12; (12, 26) without an anchor.
    static QPoint placement(int overlayWidth, int reserved, const std::optional<QRectF>& anchor);
    QPoint placementIn(int overlayWidth, const std::optional<QRectF>& anchor) const
    {
        return placement(overlayWidth, m_listWidth + 8, anchor);
    }

    // Shows the list at the point (entering when it was not shown) or lets
    // it leave. While leaving it takes no clicks.
    void present(bool shown, QPoint at);
    bool isPresented() const { return m_presented; }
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
    Editor::KelvoTheme m_theme;
    CompletionRows* m_rows = nullptr;
    CompletionRowsView* m_view;
    bool m_presented = false;
    QPoint m_origin;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_transition;
};

} // namespace Kelvo
