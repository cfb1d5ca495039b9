/*
 * Builds the sidebar column: a storage picker on top, then either an empty state or a header, a
 * files/tags switch, the listing and a footer. The constructor makes the widgets and connects the
 * model signals to refresh(), which reads the models and decides through content() which page of
 * the nested stacks shows. refreshTheme() sets the inks and ends in refresh(), so a theme change
 * also renews the contents. User actions go out through the callbacks in SidebarActions, most of
 * them tested for being set before the call. The view also runs the sheet that names a new folder,
 * and holds back the sync conflict sheet until typing in the window has paused.
 */
#include "Kelvo/Sidebar/SidebarView.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/WorkspaceIconButton.h"
#include "Kelvo/Shell/RenameSheet.h"
#include "Kelvo/Sidebar/FolderSearch/FolderSearchBox.h"
#include "Kelvo/Sidebar/FolderSearch/FolderSearchResults.h"
#include "Kelvo/Sidebar/SidebarTreeModel.h"
#include "Kelvo/Sidebar/SidebarDrop.h"
#include "Kelvo/Sidebar/SidebarTreeView.h"
#include "Kelvo/Sidebar/Storage/StorageLocationMenu.h"
#include "Kelvo/Sidebar/Sync/SyncConflictSheet.h"
#include "Kelvo/Sidebar/Tags/TagSidebarView.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/PendingSyncConflict.h"
#include "Kelvo/State/SidebarState.h"

#include "Kelvo/Storage/PlaceNames.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Themes/FolderArtworkColor.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

// A segment of the files/tags switch.
class ModeSegment final : public QAbstractButton {
public:
    ModeSegment(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        // Auto-exclusive buttons under one parent act as a radio group: checking one segment
        // unchecks its sibling, and a click on the checked segment cannot leave both off.
        setAutoExclusive(true);
        // Without a focus policy a click on the switch leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Both colours are written by refreshTheme() and read at the next paint; until then they are
    // invalid QColor values, so the theme has to be applied once after the segments are made.
    QColor ink;
    QColor fill;
    QSize sizeHint() const override { return {60, 22}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            // The fill sits one point inside the segment on each side: a segment of 60 by 22 gets
            // a rounded patch of 58 by 20. The unchecked segment draws its text alone.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
        painter.setFont(ChromeText::systemFont(12, isChecked() ? QFont::Medium : QFont::Normal));
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// An area that stands for the workspace's top folder as a whole (the
// header and the footer bar): what is dropped on it goes to the top level,
// moved with its links kept or imported, without recording positions.
// Taking the drag here also keeps it from the window, where a dropped folder
// would become the workspace.
class FolderDropArea final : public QWidget {
public:
    // The workspace and the actions are kept by reference, so both must outlive the area.
    // SidebarView passes its own m_actions member, not the constructor parameter it was moved
    // from.
    FolderDropArea(Editor::Workspace& workspace, const SidebarActions& actions, QWidget* parent)
        : QWidget(parent)
        , m_workspace(workspace)
        , m_actions(actions)
    {
        setAcceptDrops(true);
    }

protected:
    // QDragEnterEvent derives from QDragMoveEvent, so entering and moving share one check and give
    // the same answer throughout the drag.
    void dragEnterEvent(QDragEnterEvent* event) override { follow(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { follow(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        setTargeted(false);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        // Qt sends no leave event after a drop, so the highlight has to be taken off here.
        setTargeted(false);
        const auto folder = m_workspace.root();
        // Checked again although follow() has already accepted the drag: the root is an optional
        // that is dereferenced below, and the workspace may have changed since the last move
        // event.
        if (!folder || !event->mimeData() || !SidebarDrop::accepts(*event->mimeData())) {
            event->ignore();
            return;
        }
        const bool tracing = SidebarDropTrace::enabled();
        if (tracing)
            SidebarDropTrace::write(QStringLiteral("drop-perform target=") + folder->lastPathComponent()
                                    + QStringLiteral(" providers=") + QString::number(event->mimeData()->urls().size()));
        // The URLs are read out while the event is being handled, because its mime data cannot be
        // relied on once the handler returns. The request then owns what the deferred call needs.
        const SidebarDropRequest request{SidebarDrop::fileURLs(*event->mimeData()), *folder, std::nullopt, false};
        if (tracing)
            SidebarDropTrace::write(QStringLiteral("drop-loaded target=") + folder->lastPathComponent()
                                    + QStringLiteral(" urls=") + QString::number(request.urls.size()));
        // The callback is copied so that the deferred lambda carries its own, without reaching
        // back into this area. An unset callback counts as a drop that was not handled.
        const SidebarDropReceiver receive = m_actions.receiveDrop;
        // Carried out on the next turn, outside the platform's drag loop.
        Platform::MainQueue::async(this, [receive, request, tracing] {
            const bool handled = receive ? receive(request) : false;
            if (tracing)
                SidebarDropTrace::write(QStringLiteral("drop-result handled=")
                                        + (handled ? QStringLiteral("true") : QStringLiteral("false")));
        });
        // The drag source is answered at once, before the request has been carried out, so the
        // action reported here does not depend on the result of the receiver.
        event->setDropAction(dropAction(*event));
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_targeted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The highlight stays two points away from the top and bottom edges, which leaves the
        // one-point rule above the footer uncovered.
        path.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 6, 6);
        painter.fillPath(path,
                         ChromeColors::withAlpha(Platform::systemColor(Platform::SystemColor::controlAccent), 0.14));
    }

private:
    // A move when the drag comes from Kelvo's own tree; a copy from another
    // program, so the source never deletes a file not imported yet.
    static Qt::DropAction dropAction(const QDropEvent& event)
    {
        // QDropEvent::source() is null when the drag started in another application, and that is
        // what tells the two cases apart.
        return event.source() ? Qt::MoveAction : Qt::CopyAction;
    }
    // Decides whether the area takes the drag: there must be a root folder and mime data that
    // SidebarDrop accepts. A refusal also clears the highlight, since an earlier move of the same
    // drag may have set it.
    void follow(QDragMoveEvent* event)
    {
        if (!m_workspace.root() || !event->mimeData() || !SidebarDrop::accepts(*event->mimeData())) {
            setTargeted(false);
            event->ignore();
            return;
        }
        setTargeted(true);
        // The action is set before accept(), because accept() keeps whichever action the event
        // holds. acceptProposedAction() would put the proposed action back.
        event->setDropAction(dropAction(*event));
        event->accept();
    }
    void setTargeted(bool targeted)
    {
        // Move events arrive in a steady stream, so repeats stop here. The trace line and the
        // repaint then happen once per change and not once per mouse move.
        if (m_targeted == targeted)
            return;
        m_targeted = targeted;
        if (SidebarDropTrace::enabled())
            if (const auto& folder = m_workspace.root())
                SidebarDropTrace::write((targeted ? QStringLiteral("drop-entered target=")
                                                  : QStringLiteral("drop-exited target="))
                                        + folder->lastPathComponent());
        update();
    }

    Editor::Workspace& m_workspace;
    const SidebarActions& m_actions;
    bool m_targeted = false;
};

} // namespace

// The actions parameter is moved into m_actions, so the body must read the member and never the
// parameter. Order matters below: the widgets come first, then the signal connections, then
// refreshTheme(), because refresh() uses nearly every widget pointer without a null test.
SidebarView::SidebarView(const SidebarModels& models, SidebarActions actions, QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_actions(std::move(actions))
    , m_theme(models.themes.current())
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(localizedText(QStringLiteral("Sidebar")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // These callbacks are copied into the picker's lambda. When the cloud choice is taken, the
    // local folder is remembered first and the vault is opened after that; either callback may be
    // unset.
    const auto remember = m_actions.rememberLocalFolder;
    const auto openVault = m_actions.openICloudVault;
    m_picker = new StorageLocationPicker(
        [remember, openVault] {
            if (remember)
                remember();
            if (openVault)
                openVault();
        },
        m_actions.useLocalStorage, this);
    auto* pickerHolder = new QWidget(this);
    auto* pickerLayout = new QVBoxLayout(pickerHolder);
    pickerLayout->setContentsMargins(12, 10, 12, 0);
    pickerLayout->addWidget(m_picker);
    layout->addWidget(pickerHolder);

    // Page 0 is the empty state and page 1 is the column with header, listing and footer.
    // refresh() and paintEvent() use these numbers, so the pages must be added in this order.
    m_root = new QStackedWidget(this);
    m_root->addWidget(makeEmptyState());

    auto* column = new QWidget(m_root);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(makeHeader());
    columnLayout->addWidget(makeModePicker());

    // Page 0 lists files and page 1 lists tags, the same order as the entries of m_modeButtons;
    // refresh() picks both with one index.
    m_mode = new QStackedWidget(column);
    auto* files = new QWidget(m_mode);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(0);
    auto& search = models.folderSearch;
    // The callback handed to the search box hides the box and ends the search. The signal
    // isActiveChanged is connected to refresh(), which then puts the tree back in place of the
    // results.
    m_searchBox = new FolderSearchBox(
        search, m_theme,
        [this] {
            m_models.sidebar.setSearchVisible(false);
            m_models.folderSearch.deactivate();
        },
        files);
    auto* boxHolder = new QWidget(files);
    auto* boxLayout = new QVBoxLayout(boxHolder);
    boxLayout->setContentsMargins(12, 0, 12, 8);
    boxLayout->addWidget(m_searchBox);
    filesLayout->addWidget(boxHolder);
    // Starts with the tree alone; refresh() adds the results page later. Pages are chosen here by
    // widget and not by index, so the late arrival needs no reserved place.
    m_files = new QStackedWidget(files);
    m_tree = new SidebarTreeView(models.workspace, models.open, models.sidebar, models.themes, models.editor, m_actions,
                                 m_files);
    m_files->addWidget(m_tree);
    filesLayout->addWidget(m_files, 1);
    m_mode->addWidget(files);
    // The tag sidebar is made each time tags mode comes on, so its expanded
    // set starts empty as it should.
    m_tagsHolder = new QWidget(m_mode);
    // The holder remains page 1 of m_mode while the tag view inside it comes and goes, so the page
    // numbers do not shift.
    auto* tagsLayout = new QVBoxLayout(m_tagsHolder);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    m_mode->addWidget(m_tagsHolder);
    columnLayout->addWidget(m_mode, 1);
    columnLayout->addWidget(makeFooter());
    m_root->addWidget(column);
    layout->addWidget(m_root, 1);

    connect(m_tree, &SidebarTreeView::renameRequested, this, &SidebarView::renameRequested);
    // The tree names the parent folder itself, whereas the header button takes the workspace's
    // creation directory. Both requests meet in requestNewFolder().
    connect(m_tree, &SidebarTreeView::newFolderRequested, this,
            [this](const Platform::FileURL& folder, const QString& name) { requestNewFolder(folder, name); });

    auto& workspace = models.workspace;
    // One full refresh serves all of these signals. It reads the current state afresh each time,
    // so the order in which several signals arrive does not matter.
    const auto refreshNow = [this] { refresh(); };
    connect(&workspace, &Editor::Workspace::rootChanged, this, refreshNow);
    connect(&workspace, &Editor::Workspace::notesChanged, this, refreshNow);
    connect(&workspace, &Editor::Workspace::cloudStatesChanged, this, refreshNow);
    connect(&search, &Editor::FolderSearchModel::isActiveChanged, this, refreshNow);
    connect(&models.sidebar, &SidebarState::modeChanged, this, refreshNow);
    connect(&models.open, &OpenDocuments::activeIDChanged, this, refreshNow);
    connect(&models.open, &OpenDocuments::documentsChanged, this, refreshNow);
    connect(&models.conflict, &PendingSyncConflict::conflictChanged, this, [this] { presentConflict(); });
    connect(&models.themes, &Editor::ThemeLibrary::changed, this, [this] { refreshTheme(); });
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this, [this] { update(); });
    // Also does the first fill, as refreshTheme() ends with refresh().
    refreshTheme();
    // Presented once the column sits in its window.
    Platform::MainQueue::async(this, [this] { presentConflict(); });
}

SidebarView::~SidebarView() = default;

// Builds page 0 of m_root, shown while the workspace has no root. The symbol and the text carry
// object names because refreshTheme() looks them up by name to colour them.
QWidget* SidebarView::makeEmptyState()
{
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("sidebar-empty-state"));
    auto* layout = new QVBoxLayout(empty);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* symbol = new QLabel(empty);
    symbol->setObjectName(QStringLiteral("empty-symbol"));
    symbol->setAlignment(Qt::AlignHCenter);
    layout->addWidget(symbol);
    auto* title = new QLabel(localizedText(QStringLiteral("No Folder")), empty);
    title->setFont(ChromeText::systemFont(13, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto* text = new QLabel(
        localizedText(QStringLiteral("Choose a folder to show as a tree on the left of the window.")), empty);
    text->setObjectName(QStringLiteral("empty-text"));
    text->setFont(ChromeText::systemFont(12));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    auto* open = new QPushButton(localizedText(QStringLiteral("Open Folder…")), empty);
    open->setObjectName(QStringLiteral("Open Folder…"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_actions.openFolder)
            m_actions.openFolder();
    });
    layout->addWidget(open, 0, Qt::AlignHCenter);
    // Both storage links share this holder so that refresh() can hide or show them together,
    // depending on whether the cloud is available.
    m_cloudLinks = new QWidget(empty);
    auto* links = new QVBoxLayout(m_cloudLinks);
    links->setContentsMargins(0, 0, 0, 0);
    // The key serves twice: untranslated as the object name, and translated as the visible text.
    // The action is copied into the click handler, so a callback put into m_actions later would
    // not reach the button.
    const auto link
        = [this](const QString& key, const QString& symbolName, const QString& help, std::function<void()> action) {
              auto* button = new QToolButton(m_cloudLinks);
              button->setObjectName(key);
              button->setText(localizedText(key));
              button->setIcon(Editor::KelvoSymbol::icon(symbolName));
              button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
              button->setAutoRaise(true);
              button->setToolTip(localizedText(help));
              connect(button, &QToolButton::clicked, this, [action] {
                  if (action)
                      action();
              });
              return button;
          };
    links->addWidget(link(QStringLiteral("Use iCloud Drive"), Editor::KelvoSymbol::cloud,
                          QStringLiteral("Keep notes in iCloud Drive so they sync across your Macs."),
                          m_actions.openICloudVault),
                     0, Qt::AlignHCenter);
    links->addWidget(link(QStringLiteral("Keep Notes on This Mac"), Editor::KelvoSymbol::localStorage,
                          QStringLiteral("Keep notes in a folder on this Mac only. They do not sync."),
                          m_actions.useLocalStorage),
                     0, Qt::AlignHCenter);
    layout->addWidget(m_cloudLinks);
    layout->addStretch(2);
    return empty;
}

// Builds the top bar as a drop area for the root folder. The labels and buttons made here are kept
// in members, since refresh() and refreshTheme() update them in place.
QWidget* SidebarView::makeHeader()
{
    auto* header = new FolderDropArea(m_models.workspace, m_actions, this);
    header->setObjectName(QStringLiteral("sidebar-header"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 10, 8, 8);
    layout->setSpacing(2);

    auto* nameButton = new QToolButton(header);
    nameButton->setObjectName(QStringLiteral("folder-name"));
    nameButton->setAutoRaise(true);
    nameButton->setToolTip(localizedText(QStringLiteral("Select the root folder")));
    nameButton->setFocusPolicy(Qt::NoFocus);
    auto* nameLayout = new QHBoxLayout(nameButton);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(7);
    m_folderSymbol = new QLabel(nameButton);
    // The symbol and the name lie on top of the button. Letting the mouse through both labels
    // makes a click on either one count as a click on the button.
    m_folderSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_folderName = new QLabel(nameButton);
    m_folderName->setFont(ChromeText::systemFont(13, QFont::DemiBold));
    m_folderName->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameLayout->addWidget(m_folderSymbol);
    nameLayout->addWidget(m_folderName, 1);
    nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nameButton->setMinimumHeight(24);
    // Selects the root itself. The root is read at the time of the click, so a workspace that has
    // changed folders since needs no new connection.
    connect(nameButton, &QToolButton::clicked, this, [this] { m_models.workspace.select(m_models.workspace.root()); });
    layout->addWidget(nameButton, 1);
    layout->addSpacing(6);

    // Makes a header button and records it in m_headerButtons. The object name is the untranslated
    // title, which is what headerButton() compares, so lookups work in every language.
    const auto button = [&](const QString& symbol, const QString& title, std::function<void()> action) {
        auto* made = new WorkspaceIconButton(symbol, localizedText(title), std::move(action), header);
        made->setObjectName(title);
        layout->addWidget(made);
        m_headerButtons.append(made);
        return made;
    };
    button(Editor::KelvoSymbol::newDocument, QStringLiteral("New Document"), [this] {
        if (m_actions.newNote)
            m_actions.newNote(QStringLiteral("Untitled"), std::nullopt);
    });
    // The creation folder is taken now, not when the sheet is committed.
    button(Editor::KelvoSymbol::newFolder, QStringLiteral("New Folder"),
           [this] { requestNewFolder(m_models.workspace.creationDirectory(), QStringLiteral("New Folder")); });
    // refresh() turns this button off while a folder search is active, and finds it by this exact
    // title.
    button(Editor::KelvoSymbol::collapseAll, QStringLiteral("Collapse All Folders"),
           [this] { m_models.workspace.collapseAll(); });

    auto* more = new QToolButton(header);
    more->setObjectName(QStringLiteral("Folder Actions"));
    const QString moreTitle = localizedText(QStringLiteral("Folder Actions"));
    more->setToolTip(moreTitle);
    more->setAccessibleName(moreTitle);
    more->setAutoRaise(true);
    more->setFixedSize(24, 28);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    more->setFocusPolicy(Qt::NoFocus);
    more->setIconSize(QSize(12, 12));
    m_moreButton = more;
    m_folderActions = new QMenu(more);
    more->setMenu(m_folderActions);
    // The menu is emptied and filled again whenever it is about to open, so its enabled states and
    // storage entries match the workspace at that moment without a connection to any model.
    connect(m_folderActions, &QMenu::aboutToShow, this, [this] {
        m_folderActions->clear();
        const auto add = [this](const QString& title, std::function<void()> action) {
            QAction* made = m_folderActions->addAction(localizedText(title));
            made->setObjectName(title);
            // The action is called without a test, so what is passed to add() must be a real
            // callable. The lambdas below test the optional callbacks themselves.
            connect(made, &QAction::triggered, this, [action] { action(); });
            return made;
        };
        add(QStringLiteral("Open Folder…"), [this] {
            if (m_actions.openFolder)
                m_actions.openFolder();
        });
        add(QStringLiteral("Reveal Active Note"), [this] {
            revealActiveNote();
        })->setEnabled(m_models.open.activeDocument() != nullptr);
        m_folderActions->addSeparator();
        QMenu* storage = m_folderActions->addMenu(localizedText(QStringLiteral("Storage Location")));
        storage->setObjectName(QStringLiteral("Storage Location"));
        // The three facts given to the storage menu are, in order: whether a root is open, whether
        // it lies in iCloud, and whether the cloud can be used. An unset cloudAvailable callback
        // counts as no.
        const auto& workspace = m_models.workspace;
        StorageMenu::fill(*storage, StorageMenu::items({workspace.root().has_value(), workspace.isInICloud(),
                                                        m_actions.cloudAvailable && m_actions.cloudAvailable()},
                                                       m_actions, true));
        m_folderActions->addSeparator();
        add(QStringLiteral("Show in Finder"), [this] {
            if (const auto& root = m_models.workspace.root(); root && m_actions.showInFileManager)
                m_actions.showInFileManager(*root);
        });
    });
    layout->addWidget(more);
    return header;
}

QWidget* SidebarView::makeModePicker()
{
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(12, 0, 12, 8);
    auto* picker = new QWidget(holder);
    picker->setObjectName(QStringLiteral("sidebar-mode"));
    picker->setAccessibleName(localizedText(QStringLiteral("Sidebar Contents")));
    picker->setToolTip(localizedText(QStringLiteral("Choose what the sidebar lists")));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    // The order of this list fixes the indices in m_modeButtons: files is 0 and tags is 1.
    // refresh() depends on it, so a new mode would need both places changed.
    for (const auto mode : {Editor::SidebarMode::files, Editor::SidebarMode::tags}) {
        auto* segment = new ModeSegment(
            localizedText(mode == Editor::SidebarMode::files ? QStringLiteral("Files") : QStringLiteral("Tags")),
            picker);
        segment->setObjectName(mode == Editor::SidebarMode::files ? QStringLiteral("Files") : QStringLiteral("Tags"));
        // Connected to clicked and not to toggled. When refresh() checks a segment from code,
        // toggled is emitted but clicked is not, so showing the mode never sets it again.
        connect(segment, &QAbstractButton::clicked, this, [this, mode] { m_models.sidebar.setMode(mode); });
        segments->addWidget(segment);
        m_modeButtons.append(segment);
    }
    layout->addWidget(picker);
    return holder;
}

QWidget* SidebarView::makeFooter()
{
    auto* footer = new FolderDropArea(m_models.workspace, m_actions, this);
    footer->setObjectName(QStringLiteral("sidebar-footer"));
    auto* layout = new QHBoxLayout(footer);
    // The top margin of 5 is the one-point rule drawn by SidebarView::paintEvent() plus 4 points
    // of space, which equals the 4 points at the bottom.
    layout->setContentsMargins(16, 5, 8, 4); // one point of it is the rule
    layout->setSpacing(10);
    m_noteCount = new QLabel(footer);
    m_noteCount->setObjectName(QStringLiteral("note-count"));
    m_noteCount->setFont(ChromeText::systemFont(11));
    layout->addWidget(m_noteCount);
    m_storageMenu = new StorageLocationMenu(m_models.workspace, m_actions, footer);
    layout->addWidget(m_storageMenu);
    layout->addStretch(1);
    m_revealButton = new WorkspaceIconButton(
        Editor::KelvoSymbol::revealActive, localizedText(QStringLiteral("Reveal Active Note")),
        [this] { revealActiveNote(); }, footer);
    m_revealButton->setObjectName(QStringLiteral("Reveal Active Note"));
    layout->addWidget(m_revealButton);
    return footer;
}

// Shared by the header menu and the footer button. It does nothing without an active document or
// without a callback; both controls are also disabled when no document is active.
void SidebarView::revealActiveNote()
{
    if (auto* document = m_models.open.activeDocument(); document && m_actions.revealInSidebar)
        m_actions.revealInSidebar(document->url());
}

// Expects the untranslated title given when the button was made. An unknown title stops a debug
// build at the assertion; with assertions off, the first button is returned, so the list must not
// be empty.
WorkspaceIconButton& SidebarView::headerButton(const QString& title) const
{
    for (auto* button : m_headerButtons)
        if (button->objectName() == title)
            return *button;
    Q_ASSERT_X(false, "headerButton", "no such button");
    return *m_headerButtons.first();
}

// The order of the tests is the order of precedence. A missing root wins over everything, and tags
// mode wins over a search: with a search active in tags mode the answer is tags, and the results
// come back when the mode returns to files.
SidebarView::Content SidebarView::content() const
{
    if (!m_models.workspace.root())
        return Content::emptyState;
    if (m_models.sidebar.mode() == Editor::SidebarMode::tags)
        return Content::tags;
    return m_models.folderSearch.isActive() ? Content::searchResults : Content::tree;
}

QString SidebarView::noteCountText() const
{
    return localizedText(QStringLiteral("%lld notes"), {qlonglong(m_models.workspace.notes().size())});
}

SyncConflictSheet* SidebarView::conflictSheet() const
{
    return m_conflictSheet.data();
}

// Hides everything below the storage picker while a folder is awaited. Retaining the size of the
// hidden stack keeps its share of the layout, so the picker does not move or stretch into the gap.
void SidebarView::setAwaitingFolder(bool awaiting)
{
    // The storage picker above keeps its place.
    QSizePolicy policy = m_root->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_root->setSizePolicy(policy);
    m_root->setVisible(!awaiting);
}

// Brings every part that depends on the models up to date. It can be called at any time after
// construction and as often as needed, because the tag view and the results view are made only
// when missing.
void SidebarView::refresh()
{
    const auto& workspace = m_models.workspace;
    const Content shown = content();
    m_root->setCurrentIndex(shown == Content::emptyState ? 0 : 1);
    const bool cloudAvailable = m_actions.cloudAvailable && m_actions.cloudAvailable();
    m_cloudLinks->setVisible(cloudAvailable);
    m_picker->refresh(workspace.isInICloud(), cloudAvailable, ChromeColors::primaryInk(&m_theme),
                      ChromeColors::accent(&m_theme), ChromeColors::control(&m_theme));

    // Read from the mode and not from the content, because without a root content() answers
    // emptyState whatever the mode is. The switch therefore still matches the mode behind the
    // empty state.
    const bool tags = m_models.sidebar.mode() == Editor::SidebarMode::tags;
    m_modeButtons[tags ? 1 : 0]->setChecked(true);
    // A tag view is made only with a root open. If the root goes away during tags mode an existing
    // view is kept, as neither branch applies; leaving tags mode is what deletes it.
    if (tags && !m_tags && shown != Content::emptyState) {
        m_tags = new TagSidebarView(m_models.open, m_models.sidebar, m_models.tags, m_models.themes, m_actions,
                                    m_tagsHolder);
        m_tagsHolder->layout()->addWidget(m_tags);
    } else if (!tags && m_tags) {
        // Deleting the widget also takes it out of the holder's layout. The pointer must be
        // cleared with it, since the test above reads it to decide whether to make a new view.
        delete m_tags;
        m_tags = nullptr;
    }
    m_mode->setCurrentIndex(tags ? 1 : 0);
    if (shown == Content::searchResults && !m_results) {
        // Made when a search first shows: a launch has no use for it.
        m_results = new FolderSearchResults(m_models.folderSearch, m_theme, m_files);
        m_files->addWidget(m_results);
    }
    // The cast gives both branches a common pointer type, which two unrelated widget classes do
    // not have. For tags and for the empty state the tree is made current here, out of sight
    // behind the other page.
    m_files->setCurrentWidget(shown == Content::searchResults ? static_cast<QWidget*>(m_results) : m_tree);

    const QString name = Platform::DisplayNames::shown(workspace.displayName());
    // The label may still have no useful width before its first layout, so the name is fitted to
    // at least 60 points: a width of 0 or 40 gives 60, a width of 180 stays 180. The tooltip
    // carries the full name.
    m_folderName->setText(
        m_folderName->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(60, m_folderName->width())));
    m_folderName->setToolTip(name);
    m_folderSymbol->setPixmap(
        ChromePainting::symbolPixmap(workspace.isInICloud() ? Editor::KelvoSymbol::cloud : Editor::KelvoSymbol::folder,
                                     12, Editor::FolderArtworkColor::color(name, m_theme)));
    // Follows the search itself and not the page shown, so the button also stays off in tags mode
    // while a search is active.
    headerButton(QStringLiteral("Collapse All Folders")).setEnabled(!m_models.folderSearch.isActive());
    m_noteCount->setText(noteCountText());
    m_revealButton->setEnabled(m_models.open.activeDocument() != nullptr);
    m_storageMenu->refresh();
    update();
}

// Takes the current theme into m_theme and hands its colours to the widgets. m_theme has to be
// replaced first, because the colours below are derived from it.
void SidebarView::refreshTheme()
{
    m_theme = m_models.themes.current();
    const QColor primary = ChromeColors::primaryInk(&m_theme);
    const QColor secondary = ChromeColors::secondaryInk(&m_theme, Platform::Accessibility::shared().increaseContrast());
    // The primary ink is set on the sidebar as a whole first, and the secondary ink on chosen
    // parts afterwards, so that the narrower settings have the last word.
    ChromeText::setInk(this, primary);
    for (auto* widget : findChildren<QWidget*>(QStringLiteral("sidebar-header")))
        ChromeText::setInk(widget, secondary);
    ChromeText::setInk(m_noteCount, secondary);
    for (auto* label : findChildren<QLabel*>(QStringLiteral("empty-text")))
        ChromeText::setInk(label, secondary);
    for (auto* label : findChildren<QLabel*>(QStringLiteral("empty-symbol")))
        label->setPixmap(ChromePainting::symbolPixmap(Editor::KelvoSymbol::folder, 28, secondary));
    for (auto* button : m_headerButtons) {
        button->setTheme(m_theme);
        button->setInk(secondary);
    }
    m_revealButton->setTheme(m_theme);
    m_revealButton->setInk(secondary);
    m_moreButton->setIcon(QIcon(ChromePainting::symbolPixmap(Editor::KelvoSymbol::more, 12, secondary)));
    m_storageMenu->setInk(secondary);
    for (auto* button : m_modeButtons) {
        // The cast is valid because makeModePicker() is the place that fills this list, and it
        // appends nothing but ModeSegment objects.
        auto* segment = static_cast<ModeSegment*>(button);
        segment->ink = primary;
        segment->fill = ChromeColors::control(&m_theme);
    }
    m_searchBox->setTheme(m_theme);
    // The results view may not exist yet. When refresh() makes it later, it receives the m_theme
    // of that time, so no theme change is missed.
    if (m_results)
        m_results->setTheme(m_theme);
    refresh();
}

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ChromePainting::paintNavigationSurface(painter, rect(), &m_theme);
    // The footer's rule.
    if (m_root->currentIndex() == 1) {
        if (auto* footer = findChild<QWidget*>(QStringLiteral("sidebar-footer"))) {
            // The footer's top edge is translated into the sidebar's coordinates, since the footer
            // sits several widgets deep. The rule is painted on the sidebar beneath it and shows
            // through because the footer paints no background of its own.
            const QPoint top = footer->mapTo(this, QPoint(0, 0));
            painter.fillRect(QRect(0, top.y(), width(), 1), ChromeColors::hairline(&m_theme));
        }
    }
}

// Opens the sheet that asks for the new folder's name. The parent folder is stored now and used by
// commitNewFolder(), so a change of selection while the sheet is open does not move the new folder
// elsewhere.
void SidebarView::requestNewFolder(const std::optional<Platform::FileURL>& folder, const QString& proposedName)
{
    // An earlier sheet is closed before the new folder and name are stored, because closing clears
    // m_newFolderName.
    if (m_newFolderSheet)
        closeNewFolderSheet();
    m_pendingFolder = folder;
    m_newFolderName = proposedName;
    // Said as what it does: this sheet makes a folder, it renames nothing. A
    // name no folder may take keeps it open with the reason and the text.
    const auto create = RenameSheet::takingValidNames(QStringLiteral("New Folder"),
                                                      [this](const QString& name) { commitNewFolder(name); });
    auto* sheet = new RenameSheet(proposedName, create, this, {QStringLiteral("New Folder"), QStringLiteral("Create")});
    sheet->setObjectName(QStringLiteral("new-folder-sheet"));
    // textEdited fires for typing and not for setText(), so m_newFolderName follows what the user
    // enters.
    connect(&sheet->field(), &QLineEdit::textEdited, this, [this](const QString& text) { m_newFolderName = text; });
    // Runs however the sheet ends. The comparison keeps a sheet that was already let go from
    // clearing state: closeNewFolderSheet() nulls the member before done(), so this handler then
    // just schedules the deletion.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Dismissal clears the proposed name.
        if (m_newFolderSheet == sheet) {
            m_newFolderSheet = nullptr;
            m_newFolderName.reset();
        }
        // Deferred because the sheet is still emitting its own signal at this point; deleting it
        // directly would destroy it in the middle of the call.
        sheet->deleteLater();
    });
    m_newFolderSheet = sheet;
    // open() returns at once and leaves the sheet modal to its window. The selection set
    // afterwards lets the first typed letter replace the proposed name.
    sheet->open();
    sheet->field().selectAll();
    sheet->field().setFocus();
}

void SidebarView::commitNewFolder(const QString& name)
{
    // A request that named no folder falls back to the root. With no root either, nothing is
    // created, and the pending folder is cleared all the same.
    const std::optional<Platform::FileURL> target = m_pendingFolder ? m_pendingFolder : m_models.workspace.root();
    // The name goes as typed: the workspace judges it.
    if (target && m_actions.newFolder)
        m_actions.newFolder(name, target);
    m_pendingFolder.reset();
}

void SidebarView::closeNewFolderSheet()
{
    if (QDialog* sheet = m_newFolderSheet) {
        // Cleared before done(), which emits finished at once; the handler in requestNewFolder()
        // then sees that this sheet is no longer the current one.
        m_newFolderSheet = nullptr;
        m_newFolderName.reset();
        sheet->done(QDialog::Accepted);
    }
}

// Matches the sheet on screen to the pending conflict, and may be called again at any time. A
// sheet whose conflict has the same id stays, one whose conflict is gone or replaced is dismissed,
// and a new one opens once the keys have been quiet long enough.
void SidebarView::presentConflict()
{
    const auto& conflict = m_models.conflict.conflict();
    if (m_conflictSheet && (!conflict || m_conflictSheet->conflict().id != conflict->id)) {
        // The state dropped or replaced the conflict: this sheet is done.
        SyncConflictSheet* old = m_conflictSheet;
        // The member is cleared before dismiss(), so that anything the dismissal sets off finds no
        // current sheet here.
        m_conflictSheet = nullptr;
        old->dismiss();
    }
    // Any earlier wait is dropped on every call, so at most one delayed attempt is outstanding,
    // and none is left when the conflict has gone.
    m_conflictWait.cancel();
    if (!conflict || m_conflictSheet)
        return;
    // While the user types, the sheet waits for a pause; the keys keep
    // reaching the note, and the sheet then shows the text as it stands.
    const auto pause = Platform::Scheduler::seconds(conflictTypingPause);
    // If no key has been seen yet, the pause counts as already over and the sheet opens at once.
    // Otherwise the wait is the remainder: with a pause of 2 seconds and a last key 0.5 seconds
    // ago, it is 1.5 seconds. A key pressed meanwhile makes the next attempt wait again.
    const auto quiet = m_lastKey ? m_models.scheduler.now() - *m_lastKey : pause;
    if (quiet < pause) {
        m_conflictWait = m_models.scheduler.schedule(pause - quiet, [this] { presentConflict(); });
        return;
    }
    auto* sheet
        = new SyncConflictSheet(m_models.open, m_models.workspace, m_models.themes, *conflict, m_actions, window());
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_conflictSheet = sheet;
    sheet->holdKeys(m_models.scheduler);
    sheet->open();
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every key the window takes passes its window handle first, whichever
    // view has the focus (installing again changes nothing).
    if (QWindow* handle = window()->windowHandle())
        handle->installEventFilter(this);
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    // Records the time of the key and nothing else. The clock is the scheduler's, the same one
    // presentConflict() subtracts from, so the two times can be compared.
    if (event->type() == QEvent::KeyPress)
        m_lastKey = m_models.scheduler.now();
    // The base class returns false, which lets the event go on to its receiver; returning true
    // here would swallow the window's keys.
    return QWidget::eventFilter(watched, event);
}

} // namespace Kelvo
