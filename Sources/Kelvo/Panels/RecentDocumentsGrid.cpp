/*
 * Shows recent documents as painted cards in a grid whose column count follows its width. A card
 * reads its file on first show: the modification date on a background thread, then, back on the
 * main thread, the preview through a future, with a repaint after each. Hover and press are two
 * values eased between 0 and 1, which the painting blends into shadow, border, opacity and scale.
 * The grid owns the cards as child widgets and positions them itself on each resize, relying on
 * their fixed height.
 */
#include "Kelvo/Panels/RecentDocumentsGrid.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/Storage/PlaceNames.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Model/DailyNotes.h>
#include <Editor/Model/RecentDocumentPreview.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Themes/FolderArtworkColor.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QMenu>

namespace Kelvo {

namespace {

constexpr int band = 48;
// A column's width stays between these two, except in a grid narrower than the minimum, where the
// single column takes the grid's width.
constexpr int minimumColumn = 200;
constexpr int maximumColumn = 240;
constexpr int gap = 12;

} // namespace

// --- Preview lines ---

RecentDocumentCard::PreviewLines::PreviewLines(const QString& preview, const QFont& font, double width, double room)
    : m_layout(std::make_shared<QTextLayout>())
{
    // The preview's own lines stay lines: a layout breaks only at U+2028.
    QString text = preview;
    text.replace(u'\n', QChar::LineSeparator);
    m_layout->setText(text);
    m_layout->setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    // Every line made is laid out and placed: one left unplaced would take
    // the rest of the text and be drawn over the first.
    while (m_lines.size() < maximumLines) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (m_height + line.height() > room)
            break;
        line.setPosition(QPointF(0, m_height));
        m_height += line.height();
        // A QTextLine is a handle into its layout, so the kept lines are usable only while
        // m_layout lives.
        m_lines.append(line);
    }
    m_layout->endLayout();
}

// The area each line's text really covers, not the full wrapping width, in the layout's
// coordinates: the origin given to draw() is not included.
QList<QRectF> RecentDocumentCard::PreviewLines::rects() const
{
    QList<QRectF> rects;
    for (const QTextLine& line : m_lines)
        rects << line.naturalTextRect();
    return rects;
}

void RecentDocumentCard::PreviewLines::draw(QPainter& painter, const QPointF& origin) const
{
    for (const QTextLine& line : m_lines)
        line.draw(&painter, origin);
}

// --- Card ---

RecentDocumentCard::RecentDocumentCard(const Editor::ThemeLibrary& themes, RecentNoteActions actions,
                                       const Platform::FileURL& url, QWidget* parent)
    : QAbstractButton(parent)
    , m_themes(themes)
    , m_actions(std::move(actions))
    , m_url(url)
{
    setObjectName(QStringLiteral("RecentDocumentCard"));
    setAccessibleName(title());
    setToolTip(Platform::DisplayNames::shown(url.path()));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The grid computes its rows from this same constant and never asks a card for its height.
    setFixedHeight(height);
    connect(this, &QAbstractButton::clicked, this, [this] { m_actions.open(m_url); });
}

bool RecentDocumentCard::event(QEvent* event)
{
    // The pressed look follows the button's down state, however it changed
    // (a release outside the card clears it without a signal).
    const QPointer<RecentDocumentCard> alive(this);
    // Handling a release can emit clicked and so run the open action, which may delete the card.
    // The guarded pointer is therefore tested before a member is read again.
    const bool handled = QAbstractButton::event(event);
    // The comparison starts an animation only when the down state changes, not at each event.
    if (alive && isDown() != m_pressTarget) {
        m_pressTarget = isDown();
        ease(m_press, m_pressTarget);
    }
    return handled;
}

// Moves a value towards 1 or 0, creating its animation on first use and reusing it afterwards.
void RecentDocumentCard::ease(Eased& eased, bool on)
{
    if (!eased.animation) {
        eased.animation = new QVariantAnimation(this);
        eased.animation->setEasingCurve(WorkspaceMotion::curve());
        eased.animation->setDuration(WorkspaceMotion::feedback());
        // The connection keeps a reference to the eased value beyond this call, so the argument
        // must be a member of this card, as m_hover and m_press are.
        connect(eased.animation, &QVariantAnimation::valueChanged, this, [this, &eased](const QVariant& value) {
            eased.value = value.toDouble();
            update();
        });
    }
    eased.animation->stop();
    // Starting from the present value avoids a jump when the direction turns midway: a pointer
    // leaving at 0.6 eases from 0.6 down to 0.
    eased.animation->setStartValue(eased.value);
    eased.animation->setEndValue(on ? 1.0 : 0.0);
    eased.animation->start();
}

// Reduced motion stops only the rise of the card; the shadow and border still follow the hover
// value.
double RecentDocumentCard::lift() const
{
    return Platform::Accessibility::shared().reduceMotion() ? 0 : m_hover.value;
}

QString RecentDocumentCard::title() const
{
    // Only the last extension goes: "a.b.md" shows as "a.b".
    return Platform::DisplayNames::shown(m_url.deletingPathExtension().lastPathComponent());
}

QString RecentDocumentCard::folderName() const
{
    return Platform::DisplayNames::shown(m_url.deletingLastPathComponent().lastPathComponent());
}

QString RecentDocumentCard::modifiedText() const
{
    // Empty until the date has been read, and for a file that does not exist. The painting then
    // leaves out the date's line and the room kept for it.
    if (!m_modified)
        return {};
    return Editor::Localized::string(QStringLiteral("Modified %@"),
                                     {Editor::formatted(Editor::KelvoDateFormat::short_, *m_modified, QLocale())});
}

void RecentDocumentCard::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    if (!m_loadStarted)
        load();
}

void RecentDocumentCard::load()
{
    // Set before the work starts, so hiding and showing the card again does not read the file a
    // second time.
    m_loadStarted = true;
    const QString path = m_url.path();
    // The date first, then the preview, each read off the main thread; the
    // card drops the results once it is gone.
    const QPointer<RecentDocumentCard> card(this);
    Platform::Background::start([path, card] {
        const QFileInfo info(path);
        // A missing file gives no date, but the preview is still asked for afterwards.
        const std::optional<QDateTime> date = info.exists() ? std::optional(info.lastModified()) : std::nullopt;
        // The card is looked at only on the main thread, where one that is
        // gone reads as none.
        Platform::MainQueue::async([card, date] {
            if (card)
                card->loadPreview(date);
        });
    });
}

void RecentDocumentCard::loadPreview(const std::optional<QDateTime>& date)
{
    // The date is stored and painted at once, without waiting for the preview.
    m_modified = date;
    update();
    // The watcher is the card's child, so it goes with the card and the handler then never runs.
    auto* previews = new QFutureWatcher<QString>(this);
    connect(previews, &QFutureWatcherBase::finished, this, [this, previews] {
        m_preview = previews->result();
        // Deleted later, because this code runs inside the watcher's own signal.
        previews->deleteLater();
        update();
        // Emitted last, when both the date and the preview are in place.
        emit loaded();
    });
    // Set after the connection, so that a future that finishes early cannot be missed.
    previews->setFuture(Editor::RecentDocumentPreview::load(m_url));
}

void RecentDocumentCard::enterEvent(QEnterEvent* event)
{
    ease(m_hover, true);
    QAbstractButton::enterEvent(event);
}

void RecentDocumentCard::leaveEvent(QEvent* event)
{
    ease(m_hover, false);
    QAbstractButton::leaveEvent(event);
}

void RecentDocumentCard::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    fillContextMenu(menu);
    menu.exec(event->globalPos());
}

void RecentDocumentCard::fillContextMenu(QMenu& menu)
{
    // The actions capture copies of the URL and the remove callback, not the card.
    const Platform::FileURL url = m_url;
    menu.addAction(localizedText(QStringLiteral("Show in Finder")), [url] { Editor::Workspace::revealInFinder(url); });
    menu.addAction(Editor::Localized::string(QStringLiteral("Remove from Recent")), [remove = m_actions.remove, url] {
        // The card goes with the list it belongs to: nothing of it is used
        // after this.
        remove(url);
    });
}

void RecentDocumentCard::paintEvent(QPaintEvent*)
{
    const Editor::KelvoTheme theme = m_themes.current();
    const auto& chrome = theme.file.chrome;
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    const bool reduceMotion = Platform::Accessibility::shared().reduceMotion();
    const double hover = m_hover.value;
    const QColor folder = Editor::FolderArtworkColor::color(m_url.deletingLastPathComponent().lastPathComponent(), theme);
    const QColor secondary = ChromeColors::secondaryInk(&theme, contrast);
    // Linear blend: mix(1, 0.82, 0.5) gives 0.91, the opacity halfway through a press.
    const auto mix = [](double from, double to, double progress) { return from + (to - from) * progress; };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed, the card dims to 0.82 and shrinks to 0.99 about its centre.
    painter.setOpacity(mix(1, 0.82, m_press.value));
    if (!reduceMotion && m_press.value > 0) {
        const double scale = mix(1, 0.99, m_press.value);
        // Moving the centre to the origin and back makes the scale act about the centre. It is set
        // before anything is drawn, so shadow, content and border shrink together.
        painter.translate(QRectF(rect()).center());
        painter.scale(scale, scale);
        painter.translate(-QRectF(rect()).center());
    }
    // Room for the shadow and the one-point lift.
    QRectF card = QRectF(rect()).adjusted(1, 2, -1, -4);
    // The header, the body and the border are all derived from this rectangle, so shifting it here
    // lifts everything.
    card.translate(0, -lift());
    const QColor shadowInk = ChromeColors::primaryInk(&theme);
    // Two stacked rings imitate a blur, the wider one fainter. At rest they spread 1 and 2 with
    // alpha 0.02 and 0.01; fully hovered, 2.5 and 5 with 0.07 and 0.035. The corner radius grows
    // with the spread, which keeps the corners concentric.
    for (int ring = 1; ring <= 2; ++ring) {
        QPainterPath shadow;
        const double spread = ring * mix(1, 2.5, hover); // a wider blur while hovered
        shadow.addRoundedRect(card.translated(0, mix(1, 3, hover)).adjusted(-spread, -spread, spread, spread),
                              12 + spread, 12 + spread);
        painter.fillPath(shadow, ChromeColors::withAlpha(shadowInk, mix(0.02, 0.07, hover) / ring));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    // Unnamed colours are the theme's appearance's, never the desktop's.
    painter.fillPath(shape, chrome.surface.value_or(ChromeColors::control(&theme)));
    painter.save();
    // The clip rounds the header's square top corners. The matching restore() lifts it before the
    // border is drawn, while the press opacity and scale, set before save(), remain.
    painter.setClipPath(shape);
    const QRectF header(card.left(), card.top(), card.width(), band);
    painter.fillRect(header, ChromeColors::withAlpha(folder, theme.isDark() ? 0.16 : 0.1));
    ChromePainting::paintSymbol(painter, QRectF(header.left() + 14, header.center().y() - 10.5, 21, 21),
                                Editor::KelvoSymbol::document, folder);
    ChromePainting::paintSymbol(painter, QRectF(header.right() - 14 - 13, header.center().y() - 6.5, 13, 13),
                                Editor::KelvoSymbol::folder, folder);

    const QRectF body = QRectF(card.left(), header.bottom(), card.width(), card.bottom() - header.bottom())
                            .adjusted(14, 14, -14, -14);
    double y = body.top();
    // Draws one line at y and moves y below it, so the order of the calls is the order on the
    // card.
    const auto line = [&](const QFont& font, const QColor& ink, const QString& text, Qt::TextElideMode elide) {
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(body.left(), y, body.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, elide, int(body.width())));
        y += metrics.height() + 6;
    };
    line(ChromeText::systemFontInPoints(13, QFont::DemiBold), ChromeColors::primaryInk(&theme), title(),
         Qt::ElideMiddle);
    line(ChromeText::systemFontInPoints(11), secondary, folderName(), Qt::ElideRight);
    const QString dateText = modifiedText();
    const QFont dateFont = ChromeText::systemFontInPoints(10);
    // Worked out before the preview, which may use only the room left above the date. The 6 is the
    // gap that follows the preview.
    const double dateRoom = dateText.isEmpty() ? 0 : QFontMetrics(dateFont).height() + 6;
    if (!m_preview.isEmpty()) {
        const PreviewLines lines(m_preview, ChromeText::systemFontInPoints(11), body.width(),
                                 body.bottom() - dateRoom - y);
        painter.setPen(secondary);
        lines.draw(painter, QPointF(body.left(), y));
        y += lines.height() + 6;
    }
    if (!dateText.isEmpty()) {
        const QFontMetrics metrics(dateFont);
        // The date sits right below the text when that is short, and no lower than the body's
        // bottom edge when it is long.
        const double top = std::min(y, body.bottom() - metrics.height());
        ChromePainting::paintSymbol(painter, QRectF(body.left(), top + (metrics.height() - 10) / 2.0, 10, 10),
                                    QStringLiteral("clock"), secondary);
        painter.setFont(dateFont);
        painter.setPen(secondary);
        // The text starts after the 10 wide clock and a gap of 4.
        painter.drawText(QRectF(body.left() + 14, top, body.width() - 14, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(dateText, Qt::ElideRight, int(body.width() - 14)));
    }
    painter.restore();

    const QColor hoveredBorder = ChromeColors::withAlpha(folder, contrast ? 1.0 : 0.4);
    const QColor restingBorder = contrast ? ChromeColors::primaryInk(&theme) : ChromeColors::hairline(&theme);
    // Each channel is blended, alpha included, so the border fades smoothly between two colours of
    // different opacity.
    const QColor border = QColor::fromRgbF(mix(restingBorder.redF(), hoveredBorder.redF(), hover),
                                           mix(restingBorder.greenF(), hoveredBorder.greenF(), hover),
                                           mix(restingBorder.blueF(), hoveredBorder.blueF(), hover),
                                           mix(restingBorder.alphaF(), hoveredBorder.alphaF(), hover));
    const double width = contrast ? 1.5 : 0.5;
    painter.setPen(QPen(border, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path; moving the path inward by half its width keeps the stroke
    // inside the card's edge.
    painter.drawRoundedRect(card.adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
}

// --- Grid ---

RecentDocumentsGrid::RecentDocumentsGrid(const Editor::ThemeLibrary& themes, const RecentNoteActions& actions,
                                         const QList<Platform::FileURL>& urls, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RecentDocumentsGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth(), and the wrapped rows
    // would not get their height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const auto& url : urls)
        m_cards.append(new RecentDocumentCard(themes, actions, url, this));
    place();
}

int RecentDocumentsGrid::columns(int width)
{
    // n columns need n * 200 + (n - 1) * 12, so one extra gap makes the division exact: 624 gives
    // 636 / 212 = 3, while 623 gives 2. A narrower grid still has one column.
    return std::max(1, (width + gap) / (minimumColumn + gap));
}

int RecentDocumentsGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    // Rounds up, so a partly filled last row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = int((m_cards.size() + columns(width) - 1) / columns(width));
    return rows * RecentDocumentCard::height + (rows - 1) * gap;
}

QSize RecentDocumentsGrid::sizeHint() const
{
    // Prefers one row of up to three cards at full width: three take 3 * 240 + 2 * 12 = 744, which
    // columns() turns back into 3. Further cards add rows, not width.
    const int count = int(std::min<qsizetype>(m_cards.size(), 3));
    const int width = count * maximumColumn + std::max(count - 1, 0) * gap;
    return {width, heightForWidth(width)};
}

QSize RecentDocumentsGrid::minimumSizeHint() const
{
    return {minimumColumn, heightForWidth(minimumColumn)};
}

void RecentDocumentsGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RecentDocumentsGrid::place()
{
    const int count = columns(width());
    // Shares the width after the gaps: 700 gives 3 columns of (700 - 24) / 3 = 225. At 800 the
    // share of 258 is capped at 240, leaving 56 free on the right. The lower bound shrinks with
    // the grid, so at 150 the card is 150 wide and does not stick out.
    const int column
        = std::clamp((width() - (count - 1) * gap) / count, std::min(minimumColumn, width()), maximumColumn);
    for (int index = 0; index < m_cards.size(); ++index) {
        const int row = index / count;
        const int at = index % count;
        m_cards[index]->setGeometry(at * (column + gap), row * (RecentDocumentCard::height + gap), column,
                                    RecentDocumentCard::height);
    }
}

} // namespace Kelvo
