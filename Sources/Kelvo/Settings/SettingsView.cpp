/*
 * Builds the settings content: a column of tab rows, the pane of the chosen tab and a bottom bar.
 * The presentation object holds the chosen tab; a click or an arrow key writes it there, and its
 * change signal leads back to `showTab`, which checks the right row, swaps the pane and moves the
 * highlight. Nothing here stores the theme: the column and its rows read it at each paint, so a
 * theme change needs only a repaint. The show and hide events report visibility to the
 * presentation, and Escape, Return and the Done button ask it to close.
 */
#include "Kelvo/Settings/SettingsView.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/Settings/AboutTab.h"
#include "Kelvo/Settings/EditorSettingsTab.h"
#include "Kelvo/Settings/GeneralSettingsTab.h"
#include "Kelvo/Settings/MarkdownSettingsTab.h"
#include "Kelvo/Settings/SettingsForm.h"
#include "Kelvo/Settings/SettingsWindowReference.h"
#include "Kelvo/Settings/ThemesSettingsTab.h"
#include "Kelvo/State/SettingsPresentation.h"

#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Kelvo {

namespace {

constexpr int tabColumnWidth = 168;
constexpr int tabRowHeight = 42;

QFrame* paneDivider(Qt::Orientation orientation)
{
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The tab column's navigation surface, with the selection highlight drawn
// under the rows where the view says it is now.
class TabColumn final : public QWidget {
public:
    explicit TabColumn(SettingsView& view)
        : m_view(view)
    {
        setFixedWidth(tabColumnWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Editor::KelvoTheme theme = m_view.parts().themes.current();
        painter.fillRect(rect(), ChromeColors::sidebar(&theme));
        // Rows are children of this widget, so their geometry is already in its coordinates. A row
        // spanning 10 to 158 gets a highlight from 5 to 163. The rectangle is empty when no row
        // matches the shown tab, and then no highlight is drawn.
        const QRectF selection = m_view.selectionRect();
        if (!selection.isEmpty())
            ChromePainting::paintMenuSelection(painter, selection.adjusted(-5, 0, 5, 0), theme,
                                               Platform::Accessibility::shared().increaseContrast());
    }

private:
    SettingsView& m_view;
};

} // namespace

SettingsTabRow::SettingsTabRow(SettingsView& view, SettingsTab tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_view(view)
    , m_tab(tab)
{
    setCheckable(true);
    setObjectName(QStringLiteral("settings.navigation.") + SettingsTabs::rawValue(tab));
    setText(SettingsTabs::title(tab));
    setAccessibleName(SettingsTabs::title(tab));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(tabRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

QSize SettingsTabRow::sizeHint() const
{
    return {tabColumnWidth - 20, tabRowHeight};
}

void SettingsTabRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Editor::KelvoTheme theme = m_view.parts().themes.current();
    const bool selected = isChecked();
    // For a row 42 high the symbol's box starts at y = 10 and ends at x = 34. The title then
    // starts at 44 and, in a row 148 wide, gets 148 - 34 - 22 = 92, which leaves 12 free at the
    // right end.
    const QRectF symbol(12, (height() - 22) / 2.0, 22, 22);
    const QColor symbolInk = selected ? ChromeColors::accent(&theme) : ChromeColors::secondaryInk(&theme);
    ChromePainting::paintSymbol(painter, symbol.adjusted(2, 2, -2, -2), SettingsTabs::symbolName(m_tab), symbolInk);

    painter.setFont(ChromeText::systemFont(13, selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(ChromeColors::primaryInk(&theme));
    const QRectF title(symbol.right() + 10, 0, width() - symbol.right() - 22, height());
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));

    if (hasFocus()) {
        QColor ring = ChromeColors::accent(&theme);
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void SettingsTabRow::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    // Arrows with a modifier, and other keys, go to the base class. Plain up and down must not,
    // since QAbstractButton has its own arrow handling that moves focus between buttons without
    // changing the tab.
    if (step != 0 && event->modifiers() == Qt::NoModifier) {
        if (m_view.selectAdjacentTab(m_tab, step) == SettingsView::KeyPress::handled) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

SettingsView::SettingsView(const SettingsParts& parts, SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_stateAlive(&parts.owner)
    , m_environment(std::move(environment))
    , m_reference(new SettingsWindowReference(this))
{
    setObjectName(QStringLiteral("SettingsView"));
    setMinimumSize(680, 540);

    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    m_header = new QLabel(pane);
    m_header->setObjectName(QStringLiteral("settings.header"));
    m_header->setFont(ChromeText::systemFont(17, QFont::DemiBold));
    auto* headerRow = new QVBoxLayout;
    headerRow->setContentsMargins(20, 20, 20, 12);
    headerRow->addWidget(m_header);
    paneLayout->addLayout(headerRow);
    m_paneSlot = new QVBoxLayout;
    m_paneSlot->setContentsMargins(0, 0, 0, 0);
    paneLayout->addLayout(m_paneSlot, 1);

    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    mainRow->addWidget(makeTabColumn());
    mainRow->addWidget(paneDivider(Qt::Vertical));
    mainRow->addWidget(pane, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(mainRow, 1);
    layout->addWidget(paneDivider(Qt::Horizontal));
    layout->addWidget(makeBottomBar());

    // This has to exist before `showTab` runs below, because `selectionRect` asks for its state.
    // The rows and the header must be there too, so the whole layout is built first.
    m_selectionMotion = new QVariantAnimation(this);
    m_selectionMotion->setEasingCurve(WorkspaceMotion::curve());
    connect(m_selectionMotion, &QVariantAnimation::valueChanged, this, [this] { m_tabColumn->update(); });

    showTab(m_parts.presentation.tab());
    // The check keeps a change that is already on screen from running `showTab` a second time.
    // These connections are kept in a list because their senders live outside the view's own
    // widget tree.
    m_connections << connect(&m_parts.presentation, &SettingsPresentation::tabChanged, this, [this] {
        if (m_parts.presentation.tab() != m_shownTab)
            showTab(m_parts.presentation.tab());
    });
    Editor::ThemeLibrary& themes = m_parts.themes;
    m_connections << connect(&themes, &Editor::ThemeLibrary::currentIDChanged, this, &SettingsView::applyTheme);
    m_connections << connect(&themes, &Editor::ThemeLibrary::themesChanged, this, &SettingsView::applyTheme);
    m_connections << connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this,
                             &SettingsView::applyTheme);
}

SettingsView::~SettingsView()
{
    // QObject would cut these connections by itself, but only after this class's members are gone.
    // Cutting them first means no signal can arrive at a half-destroyed view.
    for (const auto& connection : m_connections)
        disconnect(connection);
}

QWidget* SettingsView::makeTabColumn()
{
    m_tabColumn = new TabColumn(*this);
    m_tabColumn->setObjectName(QStringLiteral("settings.navigation"));
    auto* layout = new QVBoxLayout(m_tabColumn);
    layout->setContentsMargins(10, 14, 10, 14);
    layout->setSpacing(6);
    for (const SettingsTab tab : SettingsTabs::allCases) {
        auto* row = new SettingsTabRow(*this, tab, m_tabColumn);
        // A checkable button toggles itself before `clicked` is sent, and the rows share no
        // exclusive group. Clicking the selected row would therefore uncheck it, with no change of
        // tab to correct that, so `showTab` is also called directly to set the checks again.
        connect(row, &QAbstractButton::clicked, this, [this, tab] {
            m_parts.presentation.setTab(tab);
            // A click on the row already selected leaves it checked.
            showTab(m_parts.presentation.tab());
        });
        layout->addWidget(row);
        m_rows << row;
    }
    layout->addStretch(1);
    return m_tabColumn;
}

QWidget* SettingsView::makeBottomBar()
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 12, 20, 12);
    m_quit = new QPushButton(Editor::Localized::string(QStringLiteral("Quit Kelvo")), bar);
    m_quit->setObjectName(QStringLiteral("settings.quit"));
    // An auto-default button with focus takes Return for itself. With this off, Return on Quit
    // goes up to the view's `keyPressEvent` and presses Done instead.
    m_quit->setAutoDefault(false);
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_parts.quit)
            m_parts.quit();
    });
    auto* note = SettingsForm::note(Editor::Localized::string(QStringLiteral("Changes are saved automatically.")), bar);
    note->setWordWrap(false);
    m_done = new QPushButton(Editor::Localized::string(QStringLiteral("Done")), bar);
    m_done->setObjectName(QStringLiteral("settings.done"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &SettingsView::closeSettings);
    layout->addWidget(m_quit);
    layout->addStretch(1);
    layout->addWidget(note);
    layout->addWidget(m_done);
    return bar;
}

// Makes a new pane without a parent; `showTab` gives it one by adding it to the slot. Each tab
// needs its own case, because the result is used right after the switch.
QWidget* SettingsView::makePane(SettingsTab tab)
{
    QWidget* pane = nullptr;
    switch (tab) {
    case SettingsTab::general:
        pane = new GeneralSettingsTab(m_parts, m_environment);
        break;
    case SettingsTab::editing:
        pane = new EditorSettingsTab(m_parts);
        break;
    case SettingsTab::theme:
        pane = new ThemesSettingsTab(m_parts);
        break;
    case SettingsTab::markdown:
        pane = new MarkdownSettingsTab(m_parts.settings);
        break;
    case SettingsTab::about:
        pane = new AboutTab(m_environment.openURL);
        break;
    }
    pane->setObjectName(QStringLiteral("settings.pane.") + SettingsTabs::rawValue(tab));
    return pane;
}

void SettingsView::showTab(SettingsTab tab)
{
    // On the first call there is no pane yet, so one is made even when `tab` equals the initial
    // `m_shownTab`.
    const bool changed = !m_pane || tab != m_shownTab;
    // Read before `m_shownTab` changes, since `selectionRect` answers for the tab shown. During a
    // glide it returns the rectangle reached so far, so a new glide starts from there without a
    // jump.
    const QRectF from = selectionRect();
    m_shownTab = tab;
    for (SettingsTabRow* row : std::as_const(m_rows))
        row->setChecked(row->tab() == tab);
    m_header->setText(SettingsTabs::title(tab));
    if (changed) {
        // The pane is replaced, never kept: it holds nothing of its own.
        if (m_pane) {
            // Gone from sight at once; deleted once its own events are done.
            m_paneSlot->removeWidget(m_pane);
            m_pane->hide();
            m_pane->deleteLater();
        }
        m_pane = makePane(tab);
        m_paneSlot->addWidget(m_pane);
        // Return means "Done" in every pane, not the button that has focus.
        for (QPushButton* button : m_pane->findChildren<QPushButton*>())
            button->setAutoDefault(false);
        const int duration = WorkspaceMotion::navigation();
        if (duration > 0 && isVisible()) {
            auto* fade = new QGraphicsOpacityEffect(m_pane);
            fade->setOpacity(0);
            m_pane->setGraphicsEffect(fade);
            // No start value is set, so the animation starts from the effect's current opacity, 0.
            // Effect and animation are both children of the pane: if the tab changes mid-fade,
            // they are deleted with it.
            auto* motion = new QPropertyAnimation(fade, "opacity", m_pane);
            motion->setDuration(duration);
            motion->setEasingCurve(WorkspaceMotion::curve());
            motion->setEndValue(1.0);
            // Drawing through the effect costs on every paint: drop it once faded in.
            QWidget* pane = m_pane;
            connect(motion, &QPropertyAnimation::finished, pane, [pane] { pane->setGraphicsEffect(nullptr); });
            motion->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    moveSelection(from, changed && isVisible());
}

QRectF SettingsView::selectionRect() const
{
    // While the highlight glides, the animation's value counts; at rest the row's own geometry
    // does, so the highlight follows the row when the layout moves it.
    if (m_selectionMotion->state() == QAbstractAnimation::Running)
        return m_selectionMotion->currentValue().toRectF();
    const SettingsTabRow* selected = row(m_shownTab);
    return selected ? QRectF(selected->geometry()) : QRectF();
}

void SettingsView::moveSelection(const QRectF& from, bool animated)
{
    // Stopping first makes `selectionRect` return the new row's place at once, which is the right
    // answer whenever no new glide starts: a zero duration, a hidden view, or a highlight already
    // in place.
    m_selectionMotion->stop();
    const SettingsTabRow* selected = row(m_shownTab);
    const int duration = WorkspaceMotion::navigation();
    if (animated && selected && duration > 0 && !from.isEmpty() && from != QRectF(selected->geometry())) {
        m_selectionMotion->setDuration(duration);
        m_selectionMotion->setStartValue(from);
        m_selectionMotion->setEndValue(QRectF(selected->geometry()));
        m_selectionMotion->start();
    }
    m_tabColumn->update();
}

SettingsView::KeyPress SettingsView::selectAdjacentTab(SettingsTab tab, int offset)
{
    const auto& tabs = SettingsTabs::allCases;
    const auto found = std::find(std::begin(tabs), std::end(tabs), tab);
    if (found == std::end(tabs))
        return KeyPress::ignored;
    const int last = int(std::size(tabs)) - 1;
    // At the first tab a step of -1 gives 0 - 1 = -1, clamped to 0, so the tab stays and the key
    // still counts as handled.
    const int target = std::clamp(int(found - std::begin(tabs)) + offset, 0, last);
    m_parts.presentation.setTab(tabs[target]);
    // The pane itself is not switched here; that follows from the presentation's `tabChanged`.
    // Focus goes to the tab the presentation reports, so the next arrow key starts from the right
    // row.
    if (SettingsTabRow* focused = row(m_parts.presentation.tab()))
        focused->setFocus(Qt::TabFocusReason);
    return KeyPress::handled;
}

std::optional<SettingsTab> SettingsView::focusedTab() const
{
    for (SettingsTabRow* row : m_rows)
        if (row->hasFocus())
            return row->tab();
    return std::nullopt;
}

SettingsTabRow* SettingsView::row(SettingsTab tab) const
{
    for (SettingsTabRow* row : m_rows)
        if (row->tab() == tab)
            return row;
    return nullptr;
}

void SettingsView::closeSettings()
{
    m_parts.presentation.close();
}

void SettingsView::applyTheme()
{
    m_tabColumn->update();
    for (SettingsTabRow* row : std::as_const(m_rows))
        row->update();
}

void SettingsView::attachToWindow()
{
    // `window()` returns the view itself when it has no parent window, and then there is no host
    // to record. This runs at every show; `attach` returns early for a window it already has.
    if (QWidget* host = window(); host && host != this)
        m_reference->attach(host, m_parts.presentation);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attachToWindow();
    m_parts.presentation.setVisible(true);
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A QPointer is already null when its object sends `destroyed`. `SettingsWindow::present`
    // deletes the window on that signal, so the hide that follows from it finds `m_stateAlive`
    // null and leaves the presentation alone.
    if (m_stateAlive)
        m_parts.presentation.setVisible(false);
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    // Keys arrive here when the focused child has ignored them. Accepting Escape keeps it from the
    // enclosing dialog, whose own handling would call `reject` and ask for the close again.
    switch (event->key()) {
    case Qt::Key_Escape:
        closeSettings();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_done->isEnabled()) {
            m_done->click();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Kelvo
