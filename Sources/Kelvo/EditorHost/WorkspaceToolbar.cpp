/*
 * Builds the editor window's icon toolbar and keeps its buttons in step with the settings, the
 * workspace and the open documents. State flows one way: a click calls a closure, a model or a
 * settings setter, and the buttons take their look from refresh, which reads everything back from
 * those sources. Signals from the sources only schedule that refresh; the constructor also runs it
 * once, after all the actions exist, because it uses nearly all of them. Icons are tinted for the
 * current palette, so each action remembers its symbol and accent for comparison and for a new
 * tint when the theme changes.
 */
#include "Kelvo/Find/FindController.h"
#include "Kelvo/EditorHost/WorkspaceToolbar.h"

#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/Shell/BuiltViews.h"
#include "Kelvo/State/OpenDocuments.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>

#include <Platform/Core/MainQueue.h>

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace Kelvo {

namespace {

using Editor::Localized;

// Dynamic properties on each action record what its icon shows, so no separate table is needed. An
// action that never got them reads as an empty symbol and no accent.
const char* const symbolProperty = "kelvoSymbol";
const char* const accentProperty = "kelvoAccent";

// The symbol drawn in one colour: the accent (the palette's highlight) or the
// secondary text colour.
QIcon tinted(const QString& symbol, bool accented, const QPalette& palette)
{
    // The colour is chosen when the icon is made, so an icon does not follow a later palette by
    // itself; changeEvent has to make it anew.
    return ChromePainting::symbolIcon(symbol, accented ? palette.color(QPalette::Highlight)
                                                       : palette.color(QPalette::PlaceholderText));
}

} // namespace

// Items appear in the order they are added. The handlers use m_parts for as long as the toolbar
// lives, so the models in it must outlive the toolbar. The closures may be empty and are tested at
// the click, where an empty one does nothing.
WorkspaceToolbar::WorkspaceToolbar(Parts parts, QWidget* parent)
    : QToolBar(parent)
    , m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("workspaceToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps a right click from being passed to the parent: a QMainWindow would answer it with its
    // menu for hiding toolbars.
    setContextMenuPolicy(Qt::PreventContextMenu);

    // Navigation, at the leading edge.
    m_home = addItem(QStringLiteral("Home"), Editor::KelvoSymbol::home,
                     QStringLiteral("Close the note and show the home page"), QStringLiteral("editor.home"));
    connect(m_home, &QAction::triggered, this, [this] {
        if (m_parts.goHome)
            m_parts.goHome();
    });

    m_newNote = addItem(QStringLiteral("New Document"), Editor::KelvoSymbol::newDocument,
                        QStringLiteral("New note"), {},
                        KeyEquivalent::key(u'n', KeyEquivalent::command));
    connect(m_newNote, &QAction::triggered, this, [this] {
        if (m_parts.newNote)
            m_parts.newNote();
    });

    m_quickOpen = addItem(QStringLiteral("Open Quickly"), Editor::KelvoSymbol::quickOpen,
                          QStringLiteral("Quick open"), {},
                          KeyEquivalent::key(u'p', KeyEquivalent::command | KeyEquivalent::shift));
    connect(m_quickOpen, &QAction::triggered, this, [this] {
        QuickOpenModel& quickOpen = m_parts.quickOpen;
        if (quickOpen.isVisible())
            quickOpen.close();
        else
            quickOpen.show();
    });

    m_dailyNote = addItem(QStringLiteral("Open Today's Note"), Editor::KelvoSymbol::calendar,
                          QStringLiteral("Open today's note"), QStringLiteral("editor.dailyNote"),
                          KeyEquivalent::key(u'd', KeyEquivalent::command | KeyEquivalent::option));
    connect(m_dailyNote, &QAction::triggered, this, [this] {
        if (m_parts.openTodaysNote)
            m_parts.openTodaysNote();
    });

    m_graph = addItem(QStringLiteral("Relationship Graph"), Editor::KelvoSymbol::graph,
                      QStringLiteral("Show the relationship graph"), QStringLiteral("editor.graph"),
                      KeyEquivalent::key(u'g', KeyEquivalent::command | KeyEquivalent::option));
    connect(m_graph, &QAction::triggered, this, [this] {
        // Both closures are needed, since the new value is the opposite of what graphVisible
        // reports at the time of the click.
        if (m_parts.setGraphVisible && m_parts.graphVisible)
            m_parts.setGraphVisible(!m_parts.graphVisible());
    });

    // Primary actions, at the trailing edge.
    auto* spacer = new QWidget(this);
    // The empty widget takes all the spare width, which pushes everything added after it to the
    // trailing edge.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    m_find = addItem(QStringLiteral("Find"), Editor::KelvoSymbol::search, QStringLiteral("Find in note"), {},
                     KeyEquivalent::key(u'f', KeyEquivalent::command));
    connect(m_find, &QAction::triggered, this, [this] { m_parts.find.setFindVisible(!m_parts.find.isFindVisible()); });

    // The side-column toggle: its title, symbol and help are its own.
    m_sideColumn = addItem(QStringLiteral("Outline"), Editor::KelvoSymbol::outline,
                           QStringLiteral("Show or hide the outline"), QStringLiteral("KelvoSideColumn"));
    m_sideColumn->setCheckable(true);
    // Qt has already flipped the action's check mark when triggered arrives. The handler ignores
    // that mark and flips the setting, which stays the authority; refresh then sets the mark from
    // it.
    connect(m_sideColumn, &QAction::triggered, this,
            [this] { m_parts.settings.setOutlineVisible(!m_parts.settings.outlineVisible()); });

    m_writingModes = new QMenu(this);
    m_writingModes->setObjectName(QStringLiteral("editor.writingModes.menu"));
    // Makes one menu entry bound to a getter and setter pair of the settings. The handler copies
    // both member pointers, so it still works after this local lambda is gone.
    const auto addSwitch = [this](const QString& title, bool (Editor::EditorSettings::*read)() const,
                                  void (Editor::EditorSettings::*write)(bool)) {
        QAction* action = m_writingModes->addAction(Localized::string(title));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this, read, write](bool on) {
            // Writes only a value that differs, so a toggle that merely repeats the setting causes
            // no further change.
            if ((m_parts.settings.*read)() != on)
                (m_parts.settings.*write)(on);
        });
        return action;
    };
    m_typewriter = addSwitch(QStringLiteral("Typewriter Mode"), &Editor::EditorSettings::typewriterMode,
                             &Editor::EditorSettings::setTypewriterMode);
    m_focus = addSwitch(QStringLiteral("Focus Mode"), &Editor::EditorSettings::focusMode,
                        &Editor::EditorSettings::setFocusMode);
    m_source = addSwitch(QStringLiteral("Source Mode"), &Editor::EditorSettings::rawSourceMode,
                         &Editor::EditorSettings::setRawSourceMode);
    m_writingModeButton = new QToolButton(this);
    // A press opens the menu at once; the button has no action of its own to run.
    m_writingModeButton->setPopupMode(QToolButton::InstantPopup);
    m_writingModeButton->setMenu(m_writingModes);
    m_writingModeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_writingModeButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_writingModeButton->setObjectName(QStringLiteral("editor.writingModes"));
    m_writingModeButton->setAccessibleName(Localized::string(QStringLiteral("Writing Mode")));
    m_writingModeButton->setToolTip(Localized::string(QStringLiteral("Writing Mode")));
    // The toolbar wraps the button in an action, and refresh keeps the symbol on that action. The
    // button is not linked to its icon, so every new icon must be copied across by hand.
    m_writingMode = addWidget(m_writingModeButton);
    m_writingMode->setText(Localized::string(QStringLiteral("Writing Mode")));
    m_writingMode->setObjectName(QStringLiteral("editor.writingModes"));

    m_settings = addItem(QStringLiteral("Settings…"), Editor::KelvoSymbol::settings, QStringLiteral("Settings…"),
                         QStringLiteral("editor.settings"));
    connect(m_settings, &QAction::triggered, this, [this] {
        if (m_parts.showSettings)
            m_parts.showSettings();
    });

    // The signal's name puts it before the change, and refresh reads the settings back, so
    // refreshing inside the signal could still show the old values. Hence the scheduled call.
    connect(&m_parts.settings, &Editor::EditorSettings::willChange, this, &WorkspaceToolbar::scheduleRefresh);
    connect(&m_parts.workspace, &Editor::Workspace::rootChanged, this, &WorkspaceToolbar::scheduleRefresh);
    connect(&m_parts.open, &OpenDocuments::documentsChanged, this, &WorkspaceToolbar::scheduleRefresh);
    connect(&m_parts.open, &OpenDocuments::activeIDChanged, this, &WorkspaceToolbar::scheduleRefresh);
    // Run directly so that the enabled states, check marks and the writing mode button's first
    // icon are in place before the toolbar is shown.
    refresh();
}

WorkspaceToolbar::~WorkspaceToolbar() = default;

// Adds a plain button and returns its action for the caller to connect. The key is only written
// into the tooltip, as in "Quick open (Ctrl+Shift+P)"; no shortcut is set on the action here.
QAction* WorkspaceToolbar::addItem(const QString& title, const QString& symbol, const QString& help,
                                   const QString& identifier, const KeyEquivalent& key)
{
    QAction* action = addAction(Localized::string(title));
    // The shortcut as this platform writes it ("Ctrl+Shift+P"), never the
    // design's glyphs.
    QString tip = Localized::string(help);
    if (!key.isEmpty())
        tip += QStringLiteral(" (") + key.sequence().toString(QKeySequence::NativeText) + u')';
    action->setToolTip(tip);
    if (QWidget* button = widgetForAction(action)) {
        // A screen reader says the title; the identifier stays the name
        // scripts and tests find the button by.
        button->setAccessibleName(action->text());
        if (!identifier.isEmpty())
            button->setObjectName(identifier);
    }
    // Action and button share one identifier, so a lookup by name must also give the type.
    if (!identifier.isEmpty())
        action->setObjectName(identifier);
    setSymbol(action, symbol, false);
    return action;
}

// Returns true only when a new icon was set. With the graph symbol stored unaccented, asking for
// it accented draws again and returns true; asking once more returns false. A null icon is always
// replaced, even when both properties match.
bool WorkspaceToolbar::setSymbol(QAction* action, const QString& symbol, bool accented)
{
    if (action->property(symbolProperty).toString() == symbol && action->property(accentProperty).toBool() == accented
        && !action->icon().isNull())
        return false;
    action->setProperty(symbolProperty, symbol);
    action->setProperty(accentProperty, accented);
    action->setIcon(tinted(symbol, accented, palette()));
    return true;
}

void WorkspaceToolbar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    // A new theme brings a new accent and ink: tint every symbol again.
    if (event->type() == QEvent::PaletteChange) {
        // Calls setIcon directly, because setSymbol would see the same symbol and accent and skip
        // the work. The search also finds the menu's entries, which have no symbol and are passed
        // over.
        for (QAction* action : findChildren<QAction*>())
            if (const QString symbol = symbolOf(action); !symbol.isEmpty())
                action->setIcon(tinted(symbol, isAccented(action), palette()));
        if (m_writingModeButton && m_writingMode)
            m_writingModeButton->setIcon(m_writingMode->icon());
    }
}

void WorkspaceToolbar::paintEvent(QPaintEvent*)
{
    // Flat in the theme's toolbar colour (the window chrome sets it as the
    // palette's window colour); the style's gradient would shade it. Not
    // movable: there is no handle to draw.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

QString WorkspaceToolbar::symbolOf(const QAction* action)
{
    return action->property(symbolProperty).toString();
}

bool WorkspaceToolbar::isAccented(const QAction* action)
{
    return action->property(accentProperty).toBool();
}

// One button stands for three modes: with Focus Mode alone on, this is already true and the button
// shows the "on" symbol.
bool WorkspaceToolbar::anyWritingMode() const
{
    const Editor::EditorSettings& settings = m_parts.settings;
    return settings.typewriterMode() || settings.focusMode() || settings.rawSourceMode();
}

void WorkspaceToolbar::scheduleRefresh()
{
    m_refreshCall.schedule();
}

// Can be called at any time and repeated without effect when nothing changed. New Document and
// Open Today's Note are not touched here, so they stay enabled.
void WorkspaceToolbar::refresh()
{
    // A direct call does the waiting call's work too, so that one is dropped.
    m_refreshCall.cancel();
    const Editor::EditorSettings& settings = m_parts.settings;
    const bool hasActive = m_parts.open.activeDocument() != nullptr;

    // Controls of views not drawn yet stay disabled (see BuiltViews).
    m_quickOpen->setEnabled(isBuilt(View::quickOpen));
    m_settings->setEnabled(isBuilt(View::settingsWindow));
    // Depends on any open document, while Find and the outline below need an active one.
    m_home->setEnabled(!m_parts.open.documents().isEmpty());
    m_graph->setEnabled(m_parts.workspace.root().has_value());
    setSymbol(m_graph, Editor::KelvoSymbol::graph, m_parts.graphVisible && m_parts.graphVisible());
    m_find->setEnabled(hasActive && isBuilt(View::findBar));

    m_sideColumn->setVisible(!settings.focusMode());
    m_sideColumn->setEnabled(hasActive && isBuilt(View::sideColumn));
    // Needs no signal blocker: setChecked emits toggled, and this action's handler listens to
    // triggered, which only a user's activation sends.
    m_sideColumn->setChecked(settings.outlineVisible());
    setSymbol(m_sideColumn, Editor::KelvoSymbol::outline, settings.outlineVisible());

    // These three listen to toggled, which setChecked does emit. The blockers, held until the
    // function returns, keep this copy from settings to menu from running the handlers that write
    // back.
    const QSignalBlocker typewriter(m_typewriter), focus(m_focus), source(m_source);
    m_typewriter->setChecked(settings.typewriterMode());
    m_focus->setChecked(settings.focusMode());
    m_source->setChecked(settings.rawSourceMode());
    const QString eye = anyWritingMode() ? Editor::KelvoSymbol::writingModeOn : Editor::KelvoSymbol::writingMode;
    // A button's new icon lays the whole window out again: only a new symbol
    // is handed over, never the same one on every keystroke.
    if (setSymbol(m_writingMode, eye, false) || m_writingModeButton->icon().isNull())
        m_writingModeButton->setIcon(m_writingMode->icon());
}

} // namespace Kelvo
