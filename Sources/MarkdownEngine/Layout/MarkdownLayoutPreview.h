#pragma once

#include <QtWidgets/QWidget>

namespace Platform {
class LayoutManager;
}

namespace MarkdownEngine {

// A plain widget that paints a layout manager's text from the top: for
// pictures of the layout before the text view exists, and for tests.
class MarkdownLayoutPreview : public QWidget {
public:
    explicit MarkdownLayoutPreview(Platform::LayoutManager& layout, QWidget* parent = nullptr);

    void setBackground(const QColor& color) { m_background = color; }
    void setInsets(QPointF insets) { m_insets = insets; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Platform::LayoutManager& m_layout;
    QColor m_background = Qt::white;
    QPointF m_insets{0, 0};
};

} // namespace MarkdownEngine
