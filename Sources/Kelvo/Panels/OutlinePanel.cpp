/*
 * Lists a note's headings under a title and count, and hands a clicked heading to a callback. The
 * panel keeps no copy of the list: it passes entries on to a single painted rows widget, then
 * shows either the scroll area or the empty message. Drawing and hit testing share one row
 * arithmetic, a fixed stride of row height plus gap, so both sides must change together. Label
 * colours are set again after a theme or accessibility change, while the rows look theirs up at
 * each paint.
 */
#include "Kelvo/Panels/OutlinePanel.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Panels/PanelPieces.h"

#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

constexpr int outlineSidePadding = 8; // around the rows, left and right
constexpr int outlineEndPadding = 4;  // above and below the rows

// The pointer leads into the given optional, so it holds only until that optional is assigned
// again or destroyed. Null stands for no theme and is what the colour functions then receive.
const Editor::KelvoTheme* outlineTheme(const std::optional<Editor::KelvoTheme>& theme)
{
    return theme ? &*theme : nullptr;
}

QLabel* outlineLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    // A QLabel otherwise guesses whether its text is markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// --- Rows ---

OutlineRows::OutlineRows(OutlinePanelView::Select onSelect, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("OutlineRows"));
    // Without tracking, Qt sends move events only while a button is held, and the hovered row
    // would not follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void OutlineRows::setEntries(const QList<MarkdownEngine::OutlineEntry>& entries)
{
    // The editor reports its outline after every edit: an equal list
    // changes nothing on screen.
    if (entries == m_entries)
        return;
    m_entries = entries;
    // A shorter list can leave the hovered index past its end. An index still inside is kept,
    // whatever heading now lies there, until the pointer moves.
    if (m_hovered >= m_entries.size())
        m_hovered = -1;
    // The height follows the number of rows, which gives the scroll area its range. It must come
    // after the entries are stored, since sizeHint() counts them.
    setFixedHeight(sizeHint().height());
    update();
}

void OutlineRows::setTheme(std::optional<Editor::KelvoTheme> theme)
{
    m_theme = std::move(theme);
    update();
}

QSize OutlineRows::sizeHint() const
{
    // Three rows take 2 * 4 + 3 * 30 + 2 * 1 = 100; no rows take 0, without the end padding. The
    // width is only a hint, as the scroll area stretches its content to the viewport.
    const auto count = int(m_entries.size());
    const int height = count == 0 ? 0
                                  : 2 * outlineEndPadding + count * OutlinePanelView::rowHeight
                                        + (count - 1) * OutlinePanelView::rowSpacing;
    return {120, height};
}

// Row 2 starts at 4 + 2 * 31 = 66. The index isn't checked here, and the width stops at 0 when the
// widget is narrower than its two side paddings.
QRect OutlineRows::rowRect(int row) const
{
    return {outlineSidePadding, outlineEndPadding + row * (OutlinePanelView::rowHeight + OutlinePanelView::rowSpacing),
            std::max(0, width() - 2 * outlineSidePadding), OutlinePanelView::rowHeight};
}

// The inverse of rowRect(), with -1 for a point on no row. At y = 33 the offset 29 is the last
// line of row 0, at 34 the offset 30 falls in the gap, and at 35 row 1 begins.
int OutlineRows::rowAt(const QPoint& point) const
{
    // The top padding has to be ruled out before dividing: integer division rounds toward zero, so
    // y = 3 would give -1 / 31 = 0 and count as row 0.
    if (point.x() < outlineSidePadding || point.x() >= width() - outlineSidePadding || point.y() < outlineEndPadding)
        return -1;
    const int stride = OutlinePanelView::rowHeight + OutlinePanelView::rowSpacing;
    const int row = (point.y() - outlineEndPadding) / stride;
    // The one-point gap between rows belongs to neither.
    if (row >= m_entries.size() || (point.y() - outlineEndPadding) % stride >= OutlinePanelView::rowHeight)
        return -1;
    return row;
}

QFont OutlineRows::fontFor(int level) const
{
    return ChromeText::systemFontInPoints(12, level <= 1 ? QFont::DemiBold : QFont::Normal);
}

QString OutlineRows::title(int row) const
{
    const QString& title = m_entries[row].title;
    return title.isEmpty() ? Editor::Localized::string(QStringLiteral("Untitled")) : title;
}

QString OutlineRows::shownTitle(int row) const
{
    const QRect rect = rowRect(row);
    const int level = m_entries[row].level;
    // The same insets as the text rectangle in paintEvent(), so the cut title fits it. In a widget
    // 200 wide a level 3 row is 184 wide and leaves 184 - 32 - 8 = 144. Deep levels in a narrow
    // column can go below 0, hence the clamp below.
    const int room = rect.width() - OutlinePanelView::indent(level) - outlineSidePadding;
    return QFontMetrics(fontFor(level)).elidedText(title(row), Qt::ElideRight, std::max(0, room));
}

void OutlineRows::paintEvent(QPaintEvent* event)
{
    if (m_entries.isEmpty())
        return;
    QPainter painter(this);
    const Editor::KelvoTheme* theme = outlineTheme(m_theme);
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    const QColor accent = ChromeColors::accent(theme);
    const int stride = OutlinePanelView::rowHeight + OutlinePanelView::rowSpacing;
    // Turns the exposed rectangle into a range of rows. An exposed span from y = 100 to 199 gives
    // 96 / 31 = 3 and 195 / 31 = 6, so rows 3 to 6 are drawn; the clamps keep the range inside the
    // list.
    const int first = std::max(0, (event->rect().top() - outlineEndPadding) / stride);
    const int last = std::min(int(m_entries.size()) - 1, (event->rect().bottom() - outlineEndPadding) / stride);
    for (int row = first; row <= last; ++row) {
        const QRect rect = rowRect(row);
        // Hover only: the panel never marks a current heading.
        ChromePainting::QuietRowLook look;
        look.isHovered = row == m_hovered;
        look.increasedContrast = contrast;
        ChromePainting::paintQuietRow(painter, rect, look, theme, accent);
        const int level = m_entries[row].level;
        painter.setFont(fontFor(level));
        painter.setPen(level <= 1 ? ChromeColors::primaryInk(theme) : ChromeColors::secondaryInk(theme, contrast));
        const QRect text = rect.adjusted(OutlinePanelView::indent(level), 0, -outlineSidePadding, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle(row));
    }
}

void OutlineRows::mouseMoveEvent(QMouseEvent* event)
{
    // Gaps and paddings give -1, which clears the highlight. A repaint is asked for only when the
    // row changes, not at each movement.
    const int row = rowAt(event->position().toPoint());
    if (row != m_hovered) {
        m_hovered = row;
        update();
    }
}

void OutlineRows::leaveEvent(QEvent*)
{
    if (m_hovered != -1) {
        m_hovered = -1;
        update();
    }
}

void OutlineRows::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The row under the release decides; where the button went down is not compared.
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && m_onSelect) {
        // A copy: the selection may replace the entries.
        const MarkdownEngine::OutlineEntry entry = m_entries[row];
        m_onSelect(entry);
    }
}

// --- Panel ---

OutlinePanelView::OutlinePanelView(Select onSelect, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OutlinePanelView"));
    setAccessibleName(objectName());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 18, 16, 10);
    headerRow->setSpacing(0);
    m_title = outlineLabel(ChromeText::systemFontInPoints(12, QFont::DemiBold), header);
    m_title->setText(Editor::Localized::string(QStringLiteral("Outline")));
    m_count = outlineLabel(ChromeText::systemFontInPoints(11), header);
    m_count->setObjectName(QStringLiteral("OutlineCount"));
    m_count->setText(QStringLiteral("0"));
    headerRow->addWidget(m_title);
    // The stretch pushes the count to the trailing edge.
    headerRow->addStretch(1);
    headerRow->addWidget(m_count);
    column->addWidget(header);

    // Made without a parent: adding it to the holder's layout below gives it one, and the scroll
    // area takes ownership of the holder.
    m_rows = new OutlineRows(std::move(onSelect));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("OutlineScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, and the rows with it, so titles are cut to the
    // visible column instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    // The rows take their own height; the room below them stays empty.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    holderColumn->addWidget(m_rows);
    holderColumn->addStretch(1);
    m_scroll->setWidget(holder);
    // The scroll area fills what it holds; the column's surface shows through.
    holder->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("OutlineEmptyMessage"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(16, 8, 16, 0);
    empty->setSpacing(6);
    m_emptyTitle = outlineLabel(ChromeText::systemFontInPoints(12), m_empty);
    m_emptyDetail = outlineLabel(ChromeText::systemFontInPoints(11), m_empty);
    m_emptyDetail->setWordWrap(true);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyDetail);
    empty->addStretch(1);
    // The message and the scroll area have the same stretch, and setEntries() shows one of them at
    // a time, so the visible one fills the room below the header.
    column->addWidget(m_empty, 1);

    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this,
            &OutlinePanelView::refreshInks);
    setPlaceholder(false);
    // The rows skip this empty list as equal to their own; the call is here for the count and for
    // choosing the message over the scroll area.
    setEntries({});
    refreshInks();
}

OutlinePanelView::~OutlinePanelView() = default;

// Level 3 gives 2 * 12 + 8 = 32. Level 0 or below is treated as level 1 and gives 8.
int OutlinePanelView::indent(int level)
{
    return std::max(level - 1, 0) * 12 + 8;
}

// A reference to the rows' own list, whose content changes with the next setEntries().
const QList<MarkdownEngine::OutlineEntry>& OutlinePanelView::entries() const
{
    return m_rows->entries();
}

void OutlinePanelView::setEntries(const QList<MarkdownEngine::OutlineEntry>& entries)
{
    m_rows->setEntries(entries);
    m_count->setText(QString::number(entries.size()));
    m_scroll->setVisible(!entries.isEmpty());
    m_empty->setVisible(entries.isEmpty());
}

// Changes only the wording. Whether the message is seen depends on the list being empty, which
// setEntries() decides.
void OutlinePanelView::setPlaceholder(bool isPlaceholder)
{
    m_isPlaceholder = isPlaceholder;
    using Editor::Localized;
    m_emptyTitle->setText(
        Localized::string(isPlaceholder ? QStringLiteral("No Document Selected") : QStringLiteral("No Headings")));
    m_emptyDetail->setText(Localized::string(isPlaceholder ? QStringLiteral("Open a note to see its headings.")
                                                           : QStringLiteral("Lines that start with # appear here.")));
}

void OutlinePanelView::setTheme(std::optional<Editor::KelvoTheme> theme)
{
    m_theme = std::move(theme);
    // A copy, not a move: refreshInks() reads the panel's own theme right after.
    m_rows->setTheme(m_theme);
    refreshInks();
}

void OutlinePanelView::refreshInks()
{
    const Editor::KelvoTheme* theme = outlineTheme(m_theme);
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    PanelPieces::setInk(m_title, ChromeColors::primaryInk(theme));
    PanelPieces::setInk(m_count, ChromeColors::tertiaryInk(theme, contrast));
    PanelPieces::setInk(m_emptyTitle, ChromeColors::secondaryInk(theme, contrast));
    PanelPieces::setInk(m_emptyDetail, ChromeColors::secondaryInk(theme, contrast));
    // The rows store no colours, so a repaint is enough for them to pick up a new contrast
    // setting.
    m_rows->update();
}

} // namespace Kelvo
