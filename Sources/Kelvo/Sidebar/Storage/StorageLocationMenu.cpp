/*
 * Offers the storage choices of the sidebar in two widgets: a two-segment switch, and a footer
 * button with a menu. The menu's entries are first built as plain data from a small description of
 * the situation, then turned into menu actions; the footer button repeats both steps whenever its
 * menu is about to open, so ticks and enabled states are those of that moment. The switch holds no
 * model: it shows what its last refresh handed it, and a click only runs a callback. Both widgets
 * paint themselves and measure with the fonts they draw with, so that a tight width elides text.
 */
#include "Kelvo/Sidebar/Storage/StorageLocationMenu.h"

#include <cmath>

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Sidebar/CloudStatusViews.h"

#include "Kelvo/Storage/PlaceNames.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Model/Workspace.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>

namespace Kelvo {

using ItemKind = StorageMenuItem::Kind;

namespace {

// Calling an empty std::function throws, so an action that was never set counts as doing nothing.
void call(const std::function<void()>& action)
{
    if (action)
        action();
}

// One segment of the picker: symbol and title, accent-filled while chosen.
class Segment final : public QAbstractButton {
public:
    // The untranslated title becomes the object name, so looking a segment up does not depend on
    // the language; the translated text is what gets measured and drawn.
    Segment(const QString& title, const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setText(localizedText(title));
        setObjectName(title);
        setAccessibleName(text());
        setMinimumHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click must not take the keyboard focus from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
    }
    // These three are plain fields set by the picker's refresh; changing them repaints nothing, so
    // whoever sets them must call update() too.
    bool selected = false;
    QColor ink;
    QColor accent;
    // Symbol, gap and title with a little room either side; narrower, the
    // symbol goes first and then the title is elided, never cut mid-letter.
    QSize sizeHint() const override { return {symbolRoom + titleWidth() + 2 * inset, 28}; }
    // Leaves the title out, so the layout may squeeze the segment below its text; painting then
    // falls back on showsSymbol and shownTitle.
    QSize minimumSizeHint() const override { return {2 * inset, 28}; }
    // The title as it fits between the two insets: a segment 80 pixels wide leaves it 68, and a
    // longer title ends in an ellipsis.
    QString shownTitle() const
    {
        return QFontMetrics(titleFont()).elidedText(text(), Qt::ElideRight, width() - 2 * inset);
    }
    // Needs less room than sizeHint asks for. A 70-pixel title has a hint of 19 + 70 + 12 = 101,
    // yet the symbol stays down to 19 + 70 + 2 = 91.
    bool showsSymbol() const { return width() >= symbolRoom + titleWidth() + 2; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity holds for everything painted after it, so fill, outline, symbol and title
        // fade together.
        if (!isEnabled())
            painter.setOpacity(0.45);
        QPainterPath shape;
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (selected) {
            painter.fillPath(shape, ChromeColors::withAlpha(accent, 0.18));
            painter.setPen(QPen(ChromeColors::withAlpha(accent, 0.45), 1));
            painter.drawPath(shape);
        }
        painter.setFont(titleFont());
        const bool symbol = showsSymbol();
        // With the symbol showing, the whole title is already known to fit; only without it may
        // elision be needed.
        const QString title = symbol ? text() : shownTitle();
        const int textWidth = painter.fontMetrics().horizontalAdvance(title);
        // Symbol and title are centred as one block: at a width of 120 with a 70-pixel title the
        // block is 89 wide and starts at 15.5.
        const double left = (width() - ((symbol ? symbolRoom : 0) + textWidth)) / 2.0;
        if (symbol)
            ChromePainting::paintSymbol(painter, QRectF(left, height() / 2.0 - 7, 14, 14), m_symbol, ink);
        painter.setPen(ink);
        painter.drawText(QRectF(left + (symbol ? symbolRoom : 0), 0, textWidth + 2, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, title);
    }

private:
    // The symbol's 14 pixels and the 5-pixel gap to the title.
    static constexpr int symbolRoom = 14 + 5;
    static constexpr int inset = 6;
    static QFont titleFont() { return ChromeText::systemFont(12, QFont::Medium); }
    int titleWidth() const { return int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()))); }

    QString m_symbol;
};

} // namespace

namespace StorageMenu {

// The order of the list is the order in the menu. The header's short form drops the section title,
// the sync check and the hint. In the footer, with no folder open and no iCloud Drive, the result
// has seven entries: section, two toggles, separator, folder choice, separator, hint.
QList<StorageMenuItem> items(const Situation& situation, const SidebarActions& actions, bool headerSubmenu)
{
    QList<StorageMenuItem> items;
    // The actions are captured by value, since the entries outlive this call. The returned
    // function is never empty, even when the wrapped action is; each of its two steps is skipped
    // on its own if unset.
    const auto rememberThen = [actions](std::function<void()> then) {
        return [actions, then] {
            call(actions.rememberLocalFolder);
            call(then);
        };
    };
    if (!headerSubmenu)
        items.append({ItemKind::section, QStringLiteral("Store Notes")});
    // Stays enabled while the folder is in iCloud, even if the drive is unavailable, so the entry
    // that is on is not greyed out.
    items.append({ItemKind::toggle, QStringLiteral("iCloud Drive"), Editor::KelvoSymbol::cloud, situation.isInICloud,
                  situation.cloudAvailable || situation.isInICloud, rememberThen(actions.openICloudVault)});
    // The two forms differ when no folder is open: the header then ticks this entry, the footer
    // ticks neither.
    const bool localOn = headerSubmenu ? !situation.isInICloud : situation.hasFolder && !situation.isInICloud;
    items.append({ItemKind::toggle, QStringLiteral("On This Mac"), Editor::KelvoSymbol::localStorage, localOn, true,
                  actions.useLocalStorage});
    items.append({ItemKind::separator});
    items.append(
        {ItemKind::button, QStringLiteral("Choose a Folder on This Mac…"), {}, false, true, actions.chooseLocalFolder});
    // Only the copy away from the present place is offered. Towards iCloud it needs an open
    // folder, except in the header, and is greyed out while the drive is unavailable.
    if (situation.isInICloud) {
        items.append({ItemKind::button,
                      QStringLiteral("Copy This Folder to This Mac…"),
                      {},
                      false,
                      true,
                      actions.copyWorkspaceToLocal});
        if (!headerSubmenu)
            items.append({ItemKind::button,
                          QStringLiteral("Check iCloud Sync Now"),
                          {},
                          false,
                          true,
                          actions.synchronizeWithDiskNow});
    } else if (situation.hasFolder || headerSubmenu) {
        items.append({ItemKind::button,
                      QStringLiteral("Copy This Folder to iCloud Drive"),
                      {},
                      false,
                      situation.cloudAvailable,
                      rememberThen(actions.copyWorkspaceToICloud)});
    }
    if (!situation.cloudAvailable && !headerSubmenu) {
        items.append({ItemKind::separator});
        items.append(
            {ItemKind::hint, QStringLiteral("iCloud Drive isn’t available on Linux."), {}, false, false});
    }
    return items;
}

// Appends to whatever the menu holds, so a caller that refills a menu must clear it first.
void fill(QMenu& menu, const QList<StorageMenuItem>& items)
{
    for (const auto& item : items) {
        switch (item.kind) {
        case ItemKind::section:
            menu.addSection(localizedText(item.title));
            break;
        case ItemKind::separator:
            menu.addSeparator();
            break;
        case ItemKind::hint: {
            QAction* hint = menu.addAction(localizedText(item.title));
            hint->setObjectName(item.title);
            hint->setEnabled(false);
            break;
        }
        case ItemKind::toggle:
        case ItemKind::button: {
            QAction* action = menu.addAction(localizedText(item.title));
            action->setObjectName(item.title);
            if (!item.symbol.isEmpty())
                action->setIcon(Editor::KelvoSymbol::icon(item.symbol));
            action->setEnabled(item.isEnabled);
            if (item.kind == ItemKind::toggle) {
                // Qt flips a checkable action before it emits triggered. The state is therefore
                // remembered in wasOn below; asking the action inside the handler would give the
                // flipped one.
                action->setCheckable(true);
                action->setChecked(item.isOn);
            }
            const bool wasOn = item.isOn;
            // Copied, because the item list may be gone by the time the action is chosen; the
            // footer menu passes a temporary.
            const auto run = item.action;
            const bool isToggle = item.kind == ItemKind::toggle;
            QObject::connect(action, &QAction::triggered, &menu, [run, wasOn, isToggle, action] {
                // Turning a toggle off does nothing: it stays on.
                if (isToggle && wasOn) {
                    // Undoes the flip Qt has just made.
                    action->setChecked(true);
                    return;
                }
                call(run);
            });
            break;
        }
        }
    }
}

} // namespace StorageMenu

// Picker --------------------------------------------------------------------------

StorageLocationPicker::StorageLocationPicker(std::function<void()> useCloud, std::function<void()> useLocal,
                                             QWidget* parent)
    : QWidget(parent)
    , m_useCloud(std::move(useCloud))
    , m_useLocal(std::move(useLocal))
    , m_cloud(new Segment(QStringLiteral("iCloud"), Editor::KelvoSymbol::cloud, this))
    , m_local(new Segment(QStringLiteral("On This Mac"), Editor::KelvoSymbol::localStorage, this))
{
    setObjectName(QStringLiteral("storage-location"));
    setAccessibleName(localizedText(QStringLiteral("Storage Location")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    // Each segment's share follows its title, so the longer Linux place name
    // ("On This Computer") keeps its letters in the usual sidebar width.
    layout->addWidget(m_cloud, m_cloud->sizeHint().width());
    layout->addWidget(m_local, m_local->sizeHint().width());
    connect(m_cloud, &QAbstractButton::clicked, this, [this] {
        // Nothing when the notes already are in iCloud.
        if (!m_isCloud)
            call(m_useCloud);
    });
    // Unlike the cloud segment, this one passes each click on, even when the notes already are
    // local.
    connect(m_local, &QAbstractButton::clicked, this, [this] { call(m_useLocal); });
}

// The highlight moves only here. A click runs its callback and leaves the segments as they are
// until the next refresh brings the new state.
void StorageLocationPicker::refresh(bool isCloud, bool cloudAvailable, const QColor& ink, const QColor& accent,
                                    const QColor& fill)
{
    m_isCloud = isCloud;
    m_fill = fill;
    // The header knows the segments only as QAbstractButton, since their class is local to this
    // file. The constructor makes both as Segment, which is what these casts rely on.
    auto* cloud = static_cast<Segment*>(m_cloud);
    auto* local = static_cast<Segment*>(m_local);
    cloud->selected = isCloud;
    // Exactly one segment is selected at any time; without iCloud that is the local one.
    local->selected = !isCloud;
    for (auto* segment : {cloud, local}) {
        segment->ink = ink;
        segment->accent = accent;
        segment->update();
    }
    cloud->setEnabled(cloudAvailable);
    cloud->setToolTip(cloudAvailable
                          ? localizedText(QStringLiteral("This folder syncs with iCloud Drive."))
                          : localizedText(QStringLiteral("iCloud Drive isn’t available on Linux.")));
    update();
}

// Paints the tray only. The segments are child widgets drawn on top of it, and the layout's
// 3-pixel margins leave its rim visible.
void StorageLocationPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(shape, m_fill);
}

// Menu ----------------------------------------------------------------------------

StorageLocationMenu::StorageLocationMenu(const Editor::Workspace& workspace, const SidebarActions& actions, QWidget* parent)
    : QToolButton(parent)
    , m_workspace(workspace)
    , m_actions(actions)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("storage-menu"));
    const QString name = localizedText(QStringLiteral("Storage Location"));
    setAccessibleName(name);
    setToolTip(localizedText(QStringLiteral("Where notes are stored: iCloud Drive or this Mac")));
    // A press opens the menu at once; the button has no click action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setMenu(m_menu);
    // Rebuilt on every opening, so nothing has to keep the entries current in between. Clearing
    // deletes the old actions along with their connections, so they don't pile up.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        StorageMenu::fill(*m_menu, items());
    });
    connect(&workspace, &Editor::Workspace::rootChanged, this, [this] { refresh(); });
    connect(&workspace, &Editor::Workspace::cloudStatesChanged, this, [this] { refresh(); });
}

void StorageLocationMenu::setInk(const QColor& ink)
{
    m_ink = ink;
    update();
}

// The label may have changed its width, so the layout has to ask for sizeHint again; a repaint
// alone would draw the new text in the old space.
void StorageLocationMenu::refresh()
{
    updateGeometry();
    update();
}

// An unset cloudAvailable callback counts as iCloud Drive being unavailable.
QList<StorageMenuItem> StorageLocationMenu::items() const
{
    const auto& workspace = m_workspace;
    StorageMenu::Situation situation{workspace.root().has_value(), workspace.isInICloud(),
                                     m_actions.cloudAvailable && m_actions.cloudAvailable()};
    return StorageMenu::items(situation, m_actions);
}

// In iCloud the label is the summary of the sync states; otherwise it is the local place name,
// also when no folder is open.
QString StorageLocationMenu::labelText() const
{
    if (m_workspace.isInICloud())
        return CloudSyncSummary::look(m_workspace.cloudStates()).text;
    return localizedText(QStringLiteral("On This Mac"));
}

QString StorageLocationMenu::labelSymbol() const
{
    if (m_workspace.isInICloud())
        return CloudSyncSummary::look(m_workspace.cloudStates()).symbol;
    return Editor::KelvoSymbol::localStorage;
}

namespace {
// Symbol, gap, then after the label a gap, the chevron and the trailing room.
constexpr int labelLead = 10 + 4;
// Together with labelLead this takes 30 pixels from the button's width; sizes, elision and
// painting share the two constants and must stay in step.
constexpr int labelTrail = 4 + 8 + 4;
} // namespace

// A label measuring 58.3 pixels counts as 59, which gives 14 + 59 + 16 = 89.
QSize StorageLocationMenu::sizeHint() const
{
    // Whole pixels up, or the elision below would take the last letter.
    const int label = int(std::ceil(QFontMetricsF(ChromeText::systemFont(11)).horizontalAdvance(labelText())));
    return {labelLead + label + labelTrail, 22};
}

// Leaves room for a lone ellipsis between the symbol and the chevron.
QSize StorageLocationMenu::minimumSizeHint() const
{
    return {labelLead + QFontMetrics(ChromeText::systemFont(11)).horizontalAdvance(QChar(0x2026)) + labelTrail, 22};
}

QString StorageLocationMenu::shownLabelText() const
{
    return QFontMetrics(ChromeText::systemFont(11))
        .elidedText(labelText(), Qt::ElideRight, width() - labelLead - labelTrail);
}

void StorageLocationMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    QColor symbolInk = m_ink;
    // Only the symbol takes the colour of the sync state; label and chevron keep the plain ink.
    if (m_workspace.isInICloud())
        symbolInk = cloudInk(CloudSyncSummary::look(m_workspace.cloudStates()), m_ink);
    ChromePainting::paintSymbol(painter, QRectF(0, middle - 5, 10, 10), labelSymbol(), symbolInk);
    painter.setFont(ChromeText::systemFont(11));
    painter.setPen(m_ink);
    const QString text = shownLabelText();
    // Measured after elision, so the chevron follows 4 pixels behind the text as shown and not at
    // the button's right edge.
    const int width = painter.fontMetrics().horizontalAdvance(text);
    painter.drawText(QRectF(labelLead, 0, width + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    ChromePainting::paintSymbol(painter, QRectF(labelLead + width + 4, middle - 4, 8, 8),
                                Editor::KelvoSymbol::popUpChevrons, m_ink);
}

} // namespace Kelvo
