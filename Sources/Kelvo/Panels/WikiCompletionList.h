#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QListView;

namespace Kelvo {

class WikiCompletionModel;
class WikiCompletionRows;

// The wiki-link pop-up over the editor: up to eight files, the highlighted
// one marked, on a floating surface 260 points wide. A child overlay that
// never takes the focus, so every key stays with the editor; a click on a
// row hands its index to `choose`. Main thread only.
class WikiCompletionList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 260;
    static constexpr int rowHeight = 40;

    WikiCompletionList(WikiCompletionModel& model, std::function<void(int)> choose, QWidget* parent = nullptr);
    ~WikiCompletionList() override;

    void setTheme(const Editor::KelvoTheme& theme);

    // min(40 × rows + 12, 300).
    static int listHeight(qsizetype rows);
    // Where the list goes in a container of the width: under the anchor
    // (2 points below it), kept inside the container's right edge.
    static QPoint placement(int containerWidth, const std::optional<QRectF>& anchor);

    QListView* view() const { return m_view; }

private:
    void refresh();
    void paintEvent(QPaintEvent* event) override;

    WikiCompletionModel& m_model;
    Editor::KelvoTheme m_theme;
    WikiCompletionRows* m_rows;
    QListView* m_view;
};

} // namespace Kelvo
