#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <QtWidgets/QWidget>

#include <optional>

// Small pieces the panels and bars share: their ink, a symbol drawn in one
// ink, and a label of a symbol followed by a text.
namespace Kelvo::PanelPieces {

// Text colour of a widget's palette: labels, buttons and fields.
void setInk(QWidget* widget, const QColor& ink);

// A symbol and a text side by side, 4 points apart, drawn in one ink; the
// text never wraps.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    explicit SymbolLabel(const QString& symbol, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setInk(const QColor& ink);
    // Shortened in the middle when the label is narrower than its text.
    void setElidesInMiddle(bool elides);
    // A message is read by its words: when the label is narrower than its
    // text, its longest pieces (a quoted name, a path, a file name) lose
    // their middles first, and only when those are down to a few letters is
    // the end cut.
    void setShortensLongestWords(bool shortens);
    // The text as drawn at the current width.
    QString shownText() const;
    // The width that still shows the symbol and a few letters of the text.
    int shortestWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int symbolSize() const;
    // Shapes m_text once in the label's font into m_layout and measures it.
    void layOutText();

    QString m_symbol;
    QString m_text;
    // m_text shaped and laid out on one line: a count that changes as the
    // user types is measured and drawn from one shaping, not one for its
    // width and another at each paint.
    std::optional<QTextLayout> m_layout;
    int m_textWidth = 0; // of m_text in the label's font
    QColor m_ink;
    enum class Elision { none, middle, longestWords };
    Elision m_elision = Elision::none;
};

} // namespace Kelvo::PanelPieces
