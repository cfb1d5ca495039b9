#pragma once

#include <Editor/Themes/KelvoTheme.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace Kelvo {

class OutlineRows;

// The top section of the side column: "Outline" with the number of
// headings, then one clickable row per heading, indented by its level, or
// a short message when there are none. It holds no state of its own and
// hands a clicked heading to `onSelect`. Main thread only.
class OutlinePanelView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr int rowSpacing = 1;

    using Select = std::function<void(const MarkdownEngine::OutlineEntry&)>;

    explicit OutlinePanelView(Select onSelect, QWidget* parent = nullptr);
    ~OutlinePanelView() override;

    // Rows are the entries' positions: equal titles stay distinct rows.
    void setEntries(const QList<MarkdownEngine::OutlineEntry>& entries);
    const QList<MarkdownEngine::OutlineEntry>& entries() const;
    // True while no note is open: chooses the empty message.
    void setPlaceholder(bool isPlaceholder);
    bool isPlaceholder() const { return m_isPlaceholder; }
    // None: the system's colours.
    void setTheme(std::optional<Editor::KelvoTheme> theme);

    // Leading inset of a row's title: 8 points, 12 more per level below 1.
    static int indent(int level);

    // The pieces, for tests.
    QLabel* countLabel() const { return m_count; }
    QWidget* emptyMessage() const { return m_empty; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyDetail() const { return m_emptyDetail; }
    QScrollArea* scrollArea() const { return m_scroll; }
    OutlineRows* rows() const { return m_rows; }

private:
    void refreshInks();

    QLabel* m_title;
    QLabel* m_count;
    QScrollArea* m_scroll;
    OutlineRows* m_rows;
    QWidget* m_empty;
    QLabel* m_emptyTitle;
    QLabel* m_emptyDetail;
    std::optional<Editor::KelvoTheme> m_theme;
    bool m_isPlaceholder = false;
};

// The rows, painted in one widget: only the rows in the exposed rectangle
// are drawn, so a note with thousands of headings costs no widget per row.
class OutlineRows final : public QWidget {
    Q_OBJECT
public:
    explicit OutlineRows(OutlinePanelView::Select onSelect, QWidget* parent = nullptr);

    void setEntries(const QList<MarkdownEngine::OutlineEntry>& entries);
    const QList<MarkdownEngine::OutlineEntry>& entries() const { return m_entries; }
    void setTheme(std::optional<Editor::KelvoTheme> theme);

    // The whole row's rectangle, the space around its title included.
    QRect rowRect(int row) const;
    int rowAt(const QPoint& point) const;
    int hoveredRow() const { return m_hovered; }
    // The title as drawn at the current width.
    QString shownTitle(int row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont fontFor(int level) const;
    QString title(int row) const;

    OutlinePanelView::Select m_onSelect;
    QList<MarkdownEngine::OutlineEntry> m_entries;
    std::optional<Editor::KelvoTheme> m_theme;
    int m_hovered = -1;
};

} // namespace Kelvo
