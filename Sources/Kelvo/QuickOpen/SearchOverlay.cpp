/*
 * Supplies the parts a search panel is built from: a row model over a live list of matches, a
 * field that turns its navigation keys into signals, a list that paints a sliding highlight, and
 * an overlay that fades a panel in and out over the content. The overlay moves through present()
 * and dismiss(), with m_presented as the goal and m_progress as the fade reached so far;
 * finishAnimation() settles it either way. Escape outside the panel or a click on the backdrop
 * calls closeRequested and leaves dismiss() to the callback's owner.
 */
#include "Kelvo/QuickOpen/SearchOverlay.h"

#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"

#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/DisplayNames.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace Kelvo {

namespace {

// Modifiers are ignored except for the period, which without Control is ordinary text.
// SearchField::event() and keyPressEvent() both ask here, so a key claimed early is also one that
// gets handled.
bool isPanelKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Period: // the exit command's other key
        return event.modifiers().testFlag(Qt::ControlModifier);
    default:
        return false;
    }
}

} // namespace

// --- Rows ---

MatchRows::MatchRows(Matches matches, QObject* parent)
    : QAbstractListModel(parent)
    , m_matches(std::move(matches))
{
}

// Rows are not stored here but read through m_matches() on each call, so a bare reset is enough to
// make the views ask again.
void MatchRows::reload()
{
    beginResetModel();
    endResetModel();
}

int MatchRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_matches().size());
}

QVariant MatchRows::data(const QModelIndex& index, int role) const
{
    const auto& matches = m_matches();
    // Checked against the live list, which can be shorter than the one the view last counted.
    if (!index.isValid() || index.row() >= matches.size())
        return {};
    const auto& match = matches[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Platform::DisplayNames::shown(match.file.name);
    case nameRole:
        return match.file.name;
    case Qt::ToolTipRole:
        return Platform::DisplayNames::shown(match.file.relativePath);
    case folderRole:
        return Platform::DisplayNames::shown(match.file.folder);
    case hitsRole:
        return QVariant::fromValue(match.nameHits);
    default:
        return {};
    }
}

// --- Field ---

SearchField::SearchField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // No fill of its own: the panel's surface shows through.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

bool SearchField::event(QEvent* event)
{
    // A window shortcut on one of these keys would take it before the field.
    if (event->type() == QEvent::ShortcutOverride && isPanelKey(static_cast<QKeyEvent&>(*event))) {
        // An accepted override makes Qt deliver the key as a normal key press, which
        // keyPressEvent() turns into a signal.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent* event)
{
    if (!isPanelKey(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit submitted();
        break;
    case Qt::Key_Up:
        emit stepped(-1);
        break;
    case Qt::Key_Down:
        emit stepped(1);
        break;
    // Escape and Control with the period are what is left of isPanelKey().
    default:
        emit cancelled();
        break;
    }
}

// --- Result list ---

SearchResultList::SearchResultList(int tallest, QWidget* parent)
    : QListView(parent)
    , m_maximumHeight(tallest)
    , m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setViewportMargins(0, inset, 0, inset);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(WorkspaceMotion::curve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_slide = value.toDouble();
        viewport()->update();
    });
}

void SearchResultList::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    viewport()->update();
}

QRectF SearchResultList::rowRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    return QRectF(visualRect(model()->index(row, 0)));
}

// A slide starts from the previous row's own place. It is skipped when that row no longer exists,
// is the same row, or motion is reduced; clearing m_slideFrom then makes paintEvent() draw the
// highlight at the new row straight away. A row outside the model draws no highlight.
void SearchResultList::setHighlight(int row, bool animated)
{
    const int before = m_highlight;
    m_highlight = row;
    m_animation->stop();
    const QRectF from = rowRect(before);
    if (animated && before != row && !from.isEmpty() && !Platform::Accessibility::shared().reduceMotion()) {
        // Slides in the list's content coordinates, so a scroll in between
        // moves both ends alike.
        m_slideFrom = from.translated(0, verticalOffset());
        m_slide = 0;
        m_animation->setDuration(WorkspaceMotion::feedback());
        m_animation->start();
    } else {
        m_slideFrom.reset();
        m_slide = 1;
    }
    viewport()->update();
}

void SearchResultList::finishAnimation()
{
    m_animation->stop();
    m_slideFrom.reset();
    m_slide = 1;
    viewport()->update();
}

// Each row is asked, since rows may differ in height. Rows of 25 and 38 give 63 plus both insets;
// no rows give the insets alone, and m_maximumHeight caps the sum.
int SearchResultList::fittingHeight() const
{
    int rows = 0;
    if (model())
        for (int row = 0; row < model()->rowCount(); ++row)
            rows += sizeHintForRow(row);
    return std::min(rows + 2 * inset, m_maximumHeight);
}

void SearchResultList::paintEvent(QPaintEvent* event)
{
    QRectF target = rowRect(m_highlight);
    if (!target.isEmpty()) {
        if (m_slideFrom && m_slide < 1) {
            // Back to viewport coordinates: a row at 40 under a scroll of 100 was stored as 140,
            // and at a scroll of 120 it is drawn from 20.
            const QRectF from = m_slideFrom->translated(0, -verticalOffset());
            // m_slide has the easing in it already, so a straight mix will do: tops of 0 and 76 at
            // 0.25 give 19.
            const auto mix = [&](double a, double b) { return a + (b - a) * m_slide; };
            target = QRectF(QPointF(mix(from.left(), target.left()), mix(from.top(), target.top())),
                            QSizeF(mix(from.width(), target.width()), mix(from.height(), target.height())));
        }
        // Done before the rows paint: one painter on the viewport at a time.
        QPainter painter(viewport());
        ChromePainting::paintMenuSelection(painter, target, m_theme,
                                           Platform::Accessibility::shared().increaseContrast());
    }
    QListView::paintEvent(event);
}

// --- Overlay ---

SearchOverlay::SearchOverlay(QWidget& content, QWidget* panel)
    : QWidget(&content)
    , m_content(content)
    , m_panel(panel)
    , m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    m_panel->setParent(this);
    m_panel->hide();
    hide();
    content.installEventFilter(this);
    m_animation->setEasingCurve(WorkspaceMotion::curve());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
}

// May be called again while presented: noting the focus to return to, installing the application
// filter and selecting the text belong to the entering call alone. A call during the fade-out
// turns it round, dropping the leaving picture and letting the overlay take clicks again.
void SearchOverlay::present(QLineEdit* field)
{
    const bool entering = !m_presented;
    if (entering) {
        // Whoever had the keys gets them back when the panel goes.
        QWidget* focused = QApplication::focusWidget();
        m_focusBefore = focused && !isAncestorOf(focused) ? focused : nullptr;
        qApp->installEventFilter(this);
    }
    m_presented = true;
    m_leaving = QPixmap();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setGeometry(m_content.rect());
    raise();
    show();
    m_panel->show();
    place();
    if (!m_panel->graphicsEffect())
        m_panel->setGraphicsEffect(new QGraphicsOpacityEffect(m_panel));
    m_animation->stop();
    // From where the fade stands and not from 0, so reopening at 0.4 goes on from 0.4 without a
    // jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(WorkspaceMotion::navigationMilliseconds);
    m_animation->start();
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        field->activateWindow();
        // The query survives closing; selected, the next keys replace it.
        if (entering)
            field->selectAll();
    }
}

void SearchOverlay::dismiss()
{
    if (!m_presented)
        return;
    m_presented = false;
    qApp->removeEventFilter(this);
    // Asked before the panel is hidden, because hiding moves the focus away. If the focus was
    // already elsewhere, it is left there.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    // The panel as it was, before its model empties it.
    m_panel->setGraphicsEffect(nullptr);
    // Grabbed without the opacity effect, since paintEvent() applies m_progress to the picture
    // itself; with both, the fade would count twice.
    m_leaving = isVisible() ? m_panel->grab() : QPixmap();
    m_panel->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (hadFocus) {
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else if (QWidget* top = window())
            top->setFocus(Qt::OtherFocusReason);
    }
    m_focusBefore = nullptr;
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(WorkspaceMotion::navigationMilliseconds);
    m_animation->start();
}

void SearchOverlay::finishAnimation()
{
    m_animation->stop();
    setProgress(m_presented ? 1 : 0);
    if (m_presented) {
        // At rest the panel paints straight to the window, not through an effect.
        m_panel->setGraphicsEffect(nullptr);
    } else {
        m_leaving = QPixmap();
        hide();
    }
}

// One value drives the whole fade: the effect fades the live panel on the way in, and the repaint
// draws the backdrop and, on the way out, the picture. After dismiss() the panel has no effect, so
// the cast gives null.
void SearchOverlay::setProgress(double progress)
{
    m_progress = progress;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_panel->graphicsEffect()))
        effect->setOpacity(progress);
    update();
}

// Centred, so a panel 500 wide in content 1200 wide goes to x = 350. The shadow margin comes off
// the top so that the visible surface, not its rim, sits at topOffset.
void SearchOverlay::place()
{
    // The panel keeps its own size (it follows its rows); only its place is ours.
    m_panel->move((width() - m_panel->width()) / 2, topOffset - shadowMargin);
}

// Serves two filters: the one on the content, which keeps the overlay as large as the content, and
// the application-wide one that present() installs and dismiss() removes, which looks for Escape.
bool SearchOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_content && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(m_content.rect());
        place();
    }
    // Escape outside the panel (the panel's field closes it on its own).
    if (m_presented && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // The application filter also sees objects that are not widgets, which the cast drops. The
        // test below then passes over other windows, the panel with its children, and Escape with
        // a modifier.
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (widget && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget->window() == window()
            && widget != m_panel && !m_panel->isAncestorOf(widget)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept(); // the key press follows, here
                return false;
            }
            if (closeRequested)
                closeRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * backdropOpacity * m_progress))));
    if (m_leaving.isNull())
        return;
    painter.setOpacity(m_progress);
    QRectF frame(m_panel->geometry());
    if (!Platform::Accessibility::shared().reduceMotion()) {
        // Shrinks towards 98% as it leaves: at 0.5 the scale is 0.99, so a width of 500 becomes
        // 495, kept centred with the top edge fixed.
        const double scale = 0.98 + 0.02 * m_progress;
        frame = QRectF(frame.center().x() - frame.width() * scale / 2, frame.top(), frame.width() * scale,
                       frame.height() * scale);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(frame, m_leaving, QRectF(m_leaving.rect()));
}

void SearchOverlay::mousePressEvent(QMouseEvent* event)
{
    // Only the backdrop reaches here: the panel takes its own clicks.
    event->accept();
    if (m_presented && closeRequested)
        closeRequested();
}

} // namespace Kelvo
