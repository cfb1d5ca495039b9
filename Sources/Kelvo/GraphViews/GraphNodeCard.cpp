/*
 * Fills and paints a small card that describes one graph node. The show overload with a node sets
 * fonts, colours, texts and size, taking its wording from the static text functions, which need no
 * card. It also keeps the dot's colour, which paintEvent uses to draw the dot beside wherever the
 * layout has put the title label.
 */
#include "Kelvo/GraphViews/GraphNodeCard.h"

#include <Editor/Localized.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {
constexpr int dotSize = 8;
constexpr int dotSpacing = 8;
} // namespace

GraphNodeCard::GraphNodeCard(QWidget* parent)
    : GraphFloatingSurface(12, true, parent)
{
    setObjectName(QStringLiteral("graph.card"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    m_title = new QLabel(this);
    m_subtitle = new QLabel(this);
    m_links = new QLabel(this);
    // Only the links line may wrap; show cuts the other two to one line.
    m_links->setWordWrap(true);
    for (QLabel* label : {m_title, m_subtitle, m_links}) {
        // QLabel otherwise guesses the format, and a title that looks like HTML would be rendered
        // instead of shown as typed.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(layout);
}

QString GraphNodeCard::subtitle(const Editor::GraphNode& node, const QStringList& tags)
{
    switch (node.kind) {
    case Editor::GraphNodeKind::tag:
        return Editor::Localized::string(QStringLiteral("Tag"));
    case Editor::GraphNodeKind::missing:
        return Editor::Localized::string(QStringLiteral("Note not written yet"));
    case Editor::GraphNodeKind::note:
        break;
    }
    // Folder "Work" with tags a, b, c and d gives "Work · #a #b #c".
    QString text = node.folder.isEmpty() ? Editor::Localized::string(QStringLiteral("Workspace Root")) : node.folder;
    if (tags.isEmpty())
        return text;
    QStringList shown;
    for (const QString& tag : tags.mid(0, 3))
        shown << QLatin1Char('#') + tag;
    return text + QStringLiteral(" \u00B7 ") + shown.join(QLatin1Char(' '));
}

QString GraphNodeCard::linksText(const Editor::GraphNode& node)
{
    return Editor::Localized::string(QStringLiteral("%@ links"), {QString::number(node.degree)});
}

QString GraphNodeCard::accessibilityText(const Editor::GraphNode& node, const QStringList& tags)
{
    return QStringList{Platform::DisplayNames::shown(node.title), subtitle(node, tags), linksText(node)}.join(
        QStringLiteral(", "));
}

// Sets contents and size but does not call QWidget::show itself. Fonts must be set before the
// texts, because the eliding measures with each label's current font.
void GraphNodeCard::show(const Editor::GraphNode& node, const Editor::GraphStyle& style, const QColor& colour,
                         const QStringList& tags)
{
    m_colour = colour;
    setColours(style.palette.surface, style.palette.hairline);
    const double padding = style.cardPadding;
    // The dot sits before the title, in the leading padding's extra room.
    layout()->setContentsMargins(int(padding) + dotSize + dotSpacing, int(padding * 0.8), int(padding),
                                 int(padding * 0.8));

    auto styled = [](QLabel* label, double size, QFont::Weight weight, const QColor& text) {
        QFont font = label->font();
        // Pixel sizes are whole numbers, so the 10.5 asked for the links line becomes 11.
        font.setPixelSize(qRound(size));
        font.setWeight(weight);
        label->setFont(font);
        QPalette palette = label->palette();
        // QLabel draws its text in the WindowText role.
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    };
    styled(m_title, 13, QFont::DemiBold, style.palette.text);
    styled(m_subtitle, 11, QFont::Normal, style.palette.secondaryText);
    styled(m_links, 10.5, QFont::Normal, style.palette.secondaryText);
    // What is left beside the dot: a card width of 260 with padding 12 leaves 260 - 24 - 16 = 220.
    const int textWidth = int(style.cardWidth - 2 * padding - dotSize - dotSpacing);
    m_title->setText(
        m_title->fontMetrics().elidedText(Platform::DisplayNames::shown(node.title), Qt::ElideRight, textWidth));
    const QString sub = subtitle(node, tags);
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(sub, Qt::ElideRight, textWidth));
    m_links->setText(linksText(node));
    // Built from the full title and subtitle, not from the cut ones on the labels.
    setAccessibleName(accessibilityText(node, tags));
    // The widget is wider than the visible card by the margin on both sides: 260 with a margin of
    // 20 makes 300.
    setFixedWidth(int(style.cardWidth) + 2 * shadowMargin());
    adjustSize();
}

QString GraphNodeCard::title() const
{
    return m_title->text();
}
QString GraphNodeCard::subtitleText() const
{
    return m_subtitle->text();
}

void GraphNodeCard::paintEvent(QPaintEvent* event)
{
    // The surface is painted first, or it would cover the dot.
    GraphFloatingSurface::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    const QRect title = m_title->geometry();
    // A title starting at 28 puts the dot from 12 to 20, leaving 8 before the text.
    const double x = title.left() - dotSpacing - dotSize;
    // QRect::center() counts whole pixels: for top 10 and height 17 it says 18, while the true
    // middle is 18.5, hence the added half.
    painter.drawEllipse(QRectF(x, title.center().y() - dotSize / 2.0 + 0.5, dotSize, dotSize));
}

} // namespace Kelvo
