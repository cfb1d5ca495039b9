#pragma once

#include <QtWidgets/QLabel>

namespace Kelvo {

// One line of text that gives way to an ellipsis when its row has less room
// than the text needs, so a long name never pushes its neighbours out of the
// window. While the text is cut, the whole of it is the tooltip; it is always
// the accessible name.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode;
    int m_fullWidth = 0; // measured once per text and font: a name may be very long
};

} // namespace Kelvo
