#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Shell/WorkspaceScreen.h"

#include "Kelvo/Shell/RenameSheet.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/EditorHost/EditorArea.h"
#include "Kelvo/EditorHost/WorkspaceToolbar.h"
#include "Kelvo/Operations/LaunchArguments.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/QuickOpen/QuickOpenPanel.h"
#include "Kelvo/Shell/AppDelegate.h"
#include "Kelvo/Shell/AppNotifications.h"
#include "Kelvo/GraphViews/LocalGraphPanel.h"
#include "Kelvo/SideColumn/SideColumn.h"
#include "Kelvo/Sidebar/SidebarDrop.h"
#include "Kelvo/Sidebar/SidebarView.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/ViewWiring.h"
#include "Kelvo/TemplatePicker/TemplatePickerPanel.h"

#include <Editor/Localized.h>
#include <Editor/Model/MarkdownDrop.h>
#include <Editor/Tags/TagIndex.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTextStream>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Kelvo {

namespace {

// The ring drawn over the window while it would accept a drop; it takes no
// mouse events, so the drop still reaches the screen.
class DropRing final : public QWidget {
public:
    explicit DropRing(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
    }
};

bool dropTraceEnabled()
{
    static const bool enabled = qEnvironmentVariable("KELVO_TRACE_DROP") == QLatin1String("1");
    return enabled;
}

template <typename Actions, typename Kind> void exportDocument(Actions& actions, Kind kind)
{
    if constexpr (requires {
                      actions.exportHTML();
                      actions.exportPDF();
                      actions.exportImage();
                  }) {
        switch (kind) {
        case Kind::html:
            actions.exportHTML();
            break;
        case Kind::pdf:
            actions.exportPDF();
            break;
        case Kind::png:
            actions.exportImage();
            break;
        }
    }
}

template <typename Actions> void printDocument(Actions& actions)
{
    if constexpr (requires { actions.print(); })
        actions.print();
}

} // namespace

WorkspaceScreen::WorkspaceScreen(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("WorkspaceScreen"));
    setMinimumSize(minimumWidth, minimumHeight);
    setAcceptDrops(true);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("WorkspaceSplit"));
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(sidebarModels(state), sidebarActions(state), m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);

    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("DetailColumn"));
    auto* detailLayout = new QHBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_editorArea = new EditorArea(editorAreaParts(state), m_detail);
    detailLayout->addWidget(m_editorArea, 1);
    // The outline and backlinks of the open note, beside the editor area.
    m_sideColumn = new OwnSideColumn(EditorSidePlacement::trailing, state.openDocuments(), state.themes(),
                                     state.settings(), state.side(), QStringLiteral("KelvoSideColumn"), m_detail);
    detailLayout->addWidget(m_sideColumn);

    // The window puts the toolbar in its own toolbar area.
    m_toolbar = new WorkspaceToolbar(toolbarParts(state), this);
    followGraphAndSettings(*m_toolbar, state);
    m_toolbar->hide();

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(1, 1);
    // The width the user last dragged the sidebar to, kept across launches.
    const int sidebarWidth
        = int(std::clamp<qint64>(state.userDefaults().integer(sidebarWidthKey).value_or(sidebarIdealWidth),
                                 sidebarMinimumWidth, sidebarMaximumWidth));
    m_splitter->setSizes({sidebarWidth, 1100 - sidebarWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    auto* ring = new DropRing(this);
    ring->setObjectName(QStringLiteral("DropRing"));

    wire();
}

void WorkspaceScreen::completeAfterFirstPaint()
{
    if (m_completed)
        return;
    m_completed = true;
    // The side column's last section: the open note's local graph, laid out
    // only while shown.
    m_sideColumn->column().addSection(new LocalGraphPanel(graphParts(m_state), m_state.localGraph(),
                                                          [weak = QPointer<AppState>(&m_state)](bool shown) {
                                                              if (weak)
                                                                  weak->setLocalGraphShown(shown);
                                                          }));
    // Over everything of the content while shown, the template picker above
    // quick open. Asked for before they exist, they show as they are made:
    // they follow their models.
    new QuickOpenOverlay(m_state.quickOpen(), m_state.themes(), *this);
    new TemplatePickerOverlay(m_state.templatePicker(), m_state.themes(), m_state.settings(), *this);
}

WorkspaceScreen::~WorkspaceScreen()
{
    for (const auto& connection : m_connections)
        disconnect(connection);
}

void WorkspaceScreen::wire()
{
    AppState& state = m_state;
    Editor::EditorSettings& settings = state.settings();
    m_connections << connect(&state, &AppState::exportRequestedChanged, this,
                             [this] { runExport(m_state.exportRequested()); });
    m_connections << connect(&state, &AppState::printRequestedChanged, this, [this] { runPrint(); });
    // Without a settings window there is nothing to open (the menus keep
    // their Settings items disabled until there is one).
    m_connections << connect(&state, &AppState::settingsRequestIDChanged, this, [this] {
        if (openSettings)
            openSettings();
    });

    AppNotifications& notifications = AppNotifications::instance();
    m_connections << connect(&notifications, &AppNotifications::newFolder, this,
                             [this] { (void)m_state.newFolder(QStringLiteral("New Folder")); });
    m_connections << connect(&notifications, &AppNotifications::rename, this, [this] { renameOpenNote(); });
    // A note made from a template is named by the user first, the template's
    // name proposed: never a silent "Meeting Template".
    m_connections << connect(&state, &AppState::newNoteNameRequested, this,
                             [this](const Editor::WorkspaceFile& file) { beginNamingNote(file); });
    // The sidebar's context menus rename any note or folder through the same sheet.
    m_connections << connect(m_sidebar, &SidebarView::renameRequested, this,
                             [this](const Platform::FileURL& url, const QString& name) { beginRename(url, name); });
    m_connections << connect(&notifications, &AppNotifications::openDocument, this, [this](const QUrl& url) {
        if (url.isValid() && !url.isEmpty())
            m_state.openAny(url);
    });

    m_connections << connect(&settings, &Editor::EditorSettings::showsSidebarChanged, this, [this] {
        applyColumns(columnsFor(m_state.settings().showsSidebar(), m_state.settings().focusMode()), true);
    });
    m_connections << connect(&state.index(), &DocumentIndex::generationChanged, this,
                             [this] { m_state.refreshGraph(); });
    m_connections << connect(&state, &AppState::activeIDChanged, this, [this] { m_state.refreshGraph(); });
    // Another note saved or reloaded may link differently now: the links a
    // pass rewrote after a rename change no listing, only the notes' texts.
    m_connections << connect(&state, &AppState::otherNotesSavedChanged, this, [this] { m_state.refreshGraph(); });
    // A note written outside the editor (a mention linked, another program's
    // change) keeps the note list, so the index's generation stays; the
    // rescan after it counts the content generation the backlinks follow.
    m_connections << connect(&state.workspace(), &Editor::Workspace::contentGenerationChanged, this,
                             [this] { m_state.refreshGraph(); });
    // A tag scan that changed which notes carry which tags changes the graph's tag nodes.
    m_connections << connect(&state.tags(), &Editor::TagIndex::notesByTagChanged, this,
                             [this] { m_state.refreshGraph(); });
    m_connections << connect(&settings, &Editor::EditorSettings::focusModeChanged, this, [this] {
        applyColumns(columnsFor(m_state.settings().showsSidebar(), m_state.settings().focusMode()), true);
    });
    // The user's own collapse of the sidebar (dragging the divider to the edge).
    m_connections << connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (m_applyingColumns)
            return;
        const int width = m_splitter->sizes().value(0);
        if (width > 0)
            m_state.userDefaults().set(sidebarWidthKey, width);
        setColumns(width == 0 ? Columns::detailOnly : Columns::all);
    });
}

WorkspaceScreen::Columns WorkspaceScreen::columnsFor(bool showsSidebar, bool focusMode)
{
    return showsSidebar && !focusMode ? Columns::all : Columns::detailOnly;
}

void WorkspaceScreen::start()
{
    applyColumns(columnsFor(m_state.settings().showsSidebar(), m_state.settings().focusMode()));
    // The named folder (or a first launch's note's) is scanned after the first paint.
    if (launchNamesFolder() || LaunchArguments::folderOfLaunchNote(m_state.session(), AppDelegate::launchURLs))
        m_sidebar->setAwaitingFolder(true);
}

bool WorkspaceScreen::launchNamesFolder()
{
    return std::ranges::any_of(AppDelegate::launchURLs, [](const QUrl& url) {
        return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
    });
}

void WorkspaceScreen::openLaunchItems()
{
    // A folder named at launch takes the session's place at once: opening
    // the session's folder first would scan a large folder for nothing. A
    // note named at a first launch brings its own folder in place of the
    // default one.
    if (const auto noteFolder = LaunchArguments::folderOfLaunchNote(m_state.session(), AppDelegate::launchURLs))
        m_state.openWorkspace(*noteFolder);
    else if (!launchNamesFolder())
        m_state.restoreSessionFolder();
    for (const QUrl& url : AppDelegate::launchURLs)
        m_state.openAny(url);
    // A plain relaunch brings back the note that was open.
    LaunchArguments::reopenSessionNote(m_state.session(), m_state.openDocuments(), m_state.workspace(),
                                       [this](const Platform::FileURL& note) { m_state.open(note, true); });
    AppDelegate::flushPendingLinks();
    m_sidebar->setAwaitingFolder(false);
    // The first run has no folder yet: ask once the window is up.
    Platform::MainQueue::async(this, [this] {
        if (m_state.workspace().root() || !m_state.documents().isEmpty() || !chooseFolder)
            return;
        if (const auto folder = chooseFolder())
            m_state.openWorkspace(*folder);
    });
}

void WorkspaceScreen::applyColumns(Columns columns, bool animated)
{
    if (animated && m_sidebar->isVisible() != (columns == Columns::all))
        WorkspaceMotion::crossFade(m_splitter, WorkspaceMotion::navigation());
    m_columns = columns;
    m_applyingColumns = true;
    m_sidebar->setVisible(columns == Columns::all);
    m_applyingColumns = false;
}

void WorkspaceScreen::setColumns(Columns columns)
{
    Editor::EditorSettings& settings = m_state.settings();
    if (settings.focusMode()) {
        // The sidebar cannot be shown in focus mode; the setting stays.
        applyColumns(Columns::detailOnly);
        return;
    }
    applyColumns(columns);
    const bool shows = columns != Columns::detailOnly;
    if (settings.showsSidebar() != shows)
        settings.setShowsSidebar(shows);
}

void WorkspaceScreen::beginNamingNote(const Editor::WorkspaceFile& templateFile)
{
    if (m_renameSheet)
        m_renameSheet->reject();
    // A blank name is the template's own, as creating takes it.
    const auto create = RenameSheet::takingValidNames(templateFile.name, [this, templateFile](const QString& name) {
        (void)m_state.dailyNotes().createNote(templateFile, name);
    });
    auto* sheet = new RenameSheet(templateFile.name, create, window(),
                                  {QStringLiteral("New Note from Template"), QStringLiteral("Create")});
    sheet->setObjectName(QStringLiteral("NewNoteNameSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_renameSheet = sheet;
    sheet->open();
}

void WorkspaceScreen::beginRename(const Platform::FileURL& target, const QString& text)
{
    if (m_renameSheet)
        m_renameSheet->reject();
    m_renameText = text;
    m_renameTarget = target;
    // A name no file may take: the user types another in the sheet still open.
    const auto rename = RenameSheet::takingValidNames(std::nullopt, [this](const QString& name) {
        m_renameText = name;
        if (const auto renamed = m_renameTarget)
            (void)m_state.renameLater(*renamed, name);
        m_renameTarget.reset();
    });
    auto* sheet = new RenameSheet(text, rename, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_renameSheet == sheet)
            m_renameTarget.reset();
    });
    connect(&sheet->field(), &QLineEdit::textChanged, this, [this](const QString& name) { m_renameText = name; });
    m_renameSheet = sheet;
    sheet->open();
}

void WorkspaceScreen::renameOpenNote()
{
    const OpenDocument* document = m_state.activeDocument();
    if (!document)
        return;
    beginRename(document->url(), document->url().deletingPathExtension().lastPathComponent());
}

void WorkspaceScreen::runExport(std::optional<ExportKind> kind)
{
    if (!kind)
        return; // also the echo of the clearing below
    m_state.setExportRequested(std::nullopt);
    const OpenDocument* document = m_state.activeDocument();
    if (!document)
        return;
    DocumentActions& actions = m_state.actions();
    actions.proxy = &m_state.editor();
    actions.fileURL = document->url();
    exportDocument(actions, *kind);
}

void WorkspaceScreen::runPrint()
{
    if (!m_state.printRequested())
        return;
    m_state.setPrintRequested(false);
    const OpenDocument* document = m_state.activeDocument();
    if (!document)
        return;
    DocumentActions& actions = m_state.actions();
    actions.proxy = &m_state.editor();
    actions.fileURL = document->url();
    printDocument(actions);
}

void WorkspaceScreen::setDroppingFiles(bool dropping)
{
    m_isDroppingFiles = dropping;
    if (auto* ring = findChild<QWidget*>(QStringLiteral("DropRing"), Qt::FindDirectChildrenOnly)) {
        ring->setGeometry(rect());
        ring->setVisible(dropping);
        ring->raise();
    }
}

void WorkspaceScreen::dragEnterEvent(QDragEnterEvent* event)
{
    // A row dragged out of the sidebar is a move that missed its target:
    // released here it would open the note, or make the folder the
    // workspace.
    if (event->mimeData() && SidebarDrop::isFromTree(*event->mimeData())) {
        event->ignore();
        return;
    }
    if (!Editor::MarkdownDrop::urls(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        setDroppingFiles(true);
    }
}

void WorkspaceScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && SidebarDrop::isFromTree(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void WorkspaceScreen::dragLeaveEvent(QDragLeaveEvent*)
{
    setDroppingFiles(false);
}

void WorkspaceScreen::dropEvent(QDropEvent* event)
{
    setDroppingFiles(false);
    const QMimeData* data = event->mimeData();
    if (data && SidebarDrop::isFromTree(*data)) {
        event->ignore();
        return;
    }
    if (dropTraceEnabled()) {
        const QList<QUrl> urls = data->urls();
        QTextStream(stderr) << "[drop] window-drop providers=" << urls.size()
                            << " types=" << data->formats().join(QLatin1Char(',')) << '\n';
    }
    const QPointer<AppState> state(&m_state);
    Editor::MarkdownDrop::handle(data, [state](const QUrl& url) {
        if (const auto file = Platform::FileURL::fromQUrl(url); state && file)
            state->open(*file, true);
    });
    // Accepted whatever the items hold.
    event->acceptProposedAction();
}

} // namespace Kelvo
