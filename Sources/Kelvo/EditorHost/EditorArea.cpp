#include "Kelvo/Find/FindController.h"
#include "Kelvo/EditorHost/EditorArea.h"

#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/Completion/SlashMenuList.h"
#include "Kelvo/Completion/TagCompletionList.h"
#include "Kelvo/EditorHost/CompletionKeys.h"
#include "Kelvo/GraphViews/GraphScreen.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/SideColumnModels/EditorSide.h"
#include "Kelvo/Panels/FindBar.h"
#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/Panels/StatusBarView.h"
#include "Kelvo/Panels/WelcomeView.h"
#include "Kelvo/Panels/WikiCompletionList.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/Shell/BuiltViews.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/StatusLine.h"
#include "Kelvo/StylesBar/StylesBar.h"

#include <Editor/Localized.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <Platform/Core/MainQueue.h>

#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace Kelvo {

namespace {

// Holds one bar at its own size, without a layout: a bar whose items
// change width while typing (the word count) lays out its own row, and not
// the whole window with it.
class BarSlot final : public QWidget {
public:
    BarSlot(QWidget* parent)
        : QWidget(parent)
    {
    }

    void hold(QWidget* bar)
    {
        m_bar = bar;
        bar->setParent(this);
        setFixedHeight(bar->minimumHeight());
    }
    QSize sizeHint() const override { return m_bar ? m_bar->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return m_bar ? m_bar->minimumSizeHint() : QSize(); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_bar)
            m_bar->setGeometry(rect());
    }

private:
    QWidget* m_bar = nullptr;
};

} // namespace

EditorArea::EditorArea(Parts parts, QWidget* parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_formatState(new FormatStateModel(this))
{
    setObjectName(QStringLiteral("editorArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->hide();
    m_findDivider = divider;
    auto* welcome = new WelcomeView(m_parts.themes, m_parts.welcome, this);
    m_parts.followRecentNotes(*welcome);
    m_welcome = welcome;
    m_welcome->hide();

    m_editorGroup = new QWidget(this);
    m_editorGroup->hide();
    auto* group = new QVBoxLayout(m_editorGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    m_hostSlot = new QWidget(m_editorGroup);
    auto* slot = new QVBoxLayout(m_hostSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The pop-ups leave the keyboard with the editor: child overlays that
    // never take the focus, drawn over the host at its top-left corner.
    m_wikiOverlay = new WikiCompletionList(
        m_parts.wikiCompletion,
        [this](int row) {
            m_parts.wikiCompletion.choose(row);
            if (const auto request = m_parts.wikiCompletion.commit())
                commitCompletion(*request);
        },
        m_hostSlot);
    m_tagOverlay = new TagCompletionList(
        m_parts.tagCompletion,
        [this](int row) {
            m_parts.tagCompletion.choose(row);
            if (const auto request = m_parts.tagCompletion.commit())
                commitCompletion(*request);
        },
        m_hostSlot);
    m_slashOverlay = new SlashMenuList(
        m_parts.slashMenu,
        [this](int row) {
            m_parts.slashMenu.choose(row);
            if (const auto committed = m_parts.slashMenu.commit())
                CompletionKeys::runSlashMenuItem(m_parts.completion, committed->first, committed->second);
        },
        m_hostSlot);
    m_stylesBar = new StylesBar(*m_formatState, m_parts.editor, m_editorGroup);
    m_stylesBar->hide();
    // Below the editor, the home page and the graph alike: the status line
    // it carries reports links and commands also when no note is open.
    auto* statusSlot = new BarSlot(this);
    auto* statusBar = new StatusBarView(
        m_parts.statusLine, m_parts.side.backlinks(), m_parts.settings, m_parts.themes, m_parts.scheduler,
        m_parts.synchronizeWithDiskNow,
        statusSlot);
    m_statusBar = statusBar;
    statusSlot->hold(m_statusBar);
    statusSlot->hide();
    m_statusBar->hide();
    m_statusSlot = statusSlot;
    connect(statusBar, &StatusBarView::showsMessageChanged, this, &EditorArea::scheduleRefresh);
    group->addWidget(m_hostSlot, 1);
    group->addWidget(m_stylesBar);

    layout->addWidget(m_findDivider);
    layout->addWidget(m_editorGroup, 1);
    layout->addWidget(m_welcome, 1);
    layout->addWidget(m_statusSlot);

    m_parts.followChanges(*this, [this] { scheduleRefresh(); });
    connect(&m_parts.find, &FindController::findMatchesCounted, this, &EditorArea::scheduleRefresh);
    const auto configurationChanged = [this] {
        m_configurationChanged = true;
        scheduleRefresh();
    };
    connect(&m_parts.settings, &Editor::EditorSettings::willChange, this, configurationChanged);
    for (const auto signal : {&Editor::ThemeLibrary::changed, &Editor::ThemeLibrary::themesChanged})
        connect(&m_parts.themes, signal, this, [this, configurationChanged] {
            m_themeChanged = true;
            configurationChanged();
        });
    connect(&m_parts.workspace, &Editor::Workspace::rootChanged, this, configurationChanged);
    // The editor's link resolver is a snapshot of the index.
    connect(&m_parts.index, &DocumentIndex::generationChanged, this, configurationChanged);
    connect(&m_parts.wikiCompletion, &WikiCompletionModel::anchorChanged, this, &EditorArea::showPopUps);
    connect(&m_parts.wikiCompletion, &WikiCompletionModel::isVisibleChanged, this, &EditorArea::showPopUps);
    connect(&m_parts.tagCompletion, &TagCompletionModel::anchorChanged, this, &EditorArea::showPopUps);
    connect(&m_parts.tagCompletion, &TagCompletionModel::isVisibleChanged, this, &EditorArea::showPopUps);
    connect(&m_parts.slashMenu, &SlashMenuModel::anchorChanged, this, &EditorArea::showPopUps);
    connect(&m_parts.slashMenu, &SlashMenuModel::isVisibleChanged, this, &EditorArea::showPopUps);
    refresh();
}

EditorArea::~EditorArea() = default;

void EditorArea::buildGraphScreen()
{
    // Made the first time the graph shows: a launch that never shows it
    // pays nothing for its controls, filters and canvas.
    m_graph = new GraphScreen(m_parts.graph, m_parts.graphView, m_parts.toggleQuickOpen,
                              Platform::ScreenDisplayClock::factory(), this);
    m_graph->hide();
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_findDivider) + 1, m_graph, 1);
}

FindBarView& EditorArea::buildFindBar()
{
    if (!m_findBar) {
        // Above its divider, at the top of the column.
        m_findBar = new FindBarView(
            m_parts.find, m_parts.open, m_parts.editor, m_parts.themes,
            [this] { m_parts.find.setFindVisible(false); }, this);
        m_findBar->hide();
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(m_findDivider), m_findBar);
    }
    return *m_findBar;
}

QWidget* EditorArea::findBar()
{
    return &buildFindBar();
}

FindBarView* EditorArea::findBarView()
{
    return &buildFindBar();
}

void EditorArea::scheduleRefresh()
{
    m_refreshCall.schedule();
}

void EditorArea::refresh()
{
    m_refreshCall.cancel();
    OpenDocument* document = m_parts.open.activeDocument();
    const bool graph = m_parts.graphVisible();
    const Editor::EditorSettings& settings = m_parts.settings;

    const bool findShown = m_parts.find.isFindVisible() && document && !graph && isBuilt(View::findBar);
    const bool findWasShown = m_findBar && !m_findBar->isHidden();
    const bool stylesShown = settings.stylesBarVisible() && !settings.focusMode();
    // Opening the first note or going home always moves; the bars move
    // unless motion is reduced.
    if (m_welcome->isVisible() == (!graph && document))
        WorkspaceMotion::crossFade(this, WorkspaceMotion::navigationMilliseconds);
    else if (findWasShown != findShown || (document && m_stylesBar->isVisible() != stylesShown))
        WorkspaceMotion::crossFade(this, WorkspaceMotion::navigation());
    if (findShown)
        buildFindBar();
    if (m_findBar)
        m_findBar->setVisible(findShown);
    m_findDivider->setVisible(findShown);
    if (graph && !m_graph)
        buildGraphScreen();
    if (m_graph)
        m_graph->setVisible(graph);
    if (!graph && document)
        showEditor(document);
    else
        removeEditor();
    m_editorGroup->setVisible(!graph && document);
    m_welcome->setVisible(!graph && !document);
    // Every keystroke passes here: the theme is read only when it changed.
    if (std::exchange(m_themeChanged, false))
        m_stylesBar->setTheme(m_parts.themes.current());
    m_stylesBar->setVisible(stylesShown);
    // The bar belongs to the note's editor; a message shows it anywhere.
    auto* statusBar = static_cast<StatusBarView*>(m_statusBar);
    const bool statusShown = (!graph && document && !settings.focusMode()) || statusBar->showsMessage();
    statusBar->setVisible(statusShown);
    m_statusSlot->setVisible(statusShown);
    statusBar->setDocument(document);
    // Another note (or none) empties the side column's backlinks and shows
    // that note's last outline until its editor reports one.
    if (const auto url = document ? std::optional(document->url()) : std::nullopt; url != m_parts.side.fileURL())
        m_parts.side.update(url, document ? document->outline() : QList<MarkdownEngine::OutlineEntry>());
    showPopUps();
    // The bar searches when it appears, and hands the keyboard back to the
    // editor when it goes; both after the editor of this turn is in place.
    if (findShown && !findWasShown)
        m_findBar->appear();
    else if (!findShown && findWasShown)
        m_findBar->disappear();
    if (findShown)
        m_findBar->refresh();

    const QString key = m_host && document ? backlinksKey(*document) : QString();
    if (key != m_refreshKey) {
        m_refreshKey = key;
        if (!key.isEmpty()) {
            const QPointer<OpenDocument> note(document);
            Platform::MainQueue::async(this, [this, note] { runRefreshTask(note); });
        }
    }
}

void EditorArea::showEditor(OpenDocument* document)
{
    if (m_host && m_host->document() != document)
        removeEditor();
    if (!m_host) {
        m_parts.offerLeftoverWrites(*document);
        m_host = new EditorHost(hostValue(document), m_hostSlot);
        m_hostSlot->layout()->addWidget(m_host);
        m_documentConnection = connect(document, &OpenDocument::aboutToChange, this, &EditorArea::scheduleRefresh);
        m_configurationChanged = false;
        return;
    }
    // Every keystroke passes here: a configuration (with its services) is
    // made again only when what it is made from changed.
    if (m_configurationChanged) {
        m_configurationChanged = false;
        m_host->update(hostValue(document));
    } else {
        m_host->update();
    }
}

void EditorArea::removeEditor()
{
    if (!m_host)
        return;
    disconnect(m_documentConnection);
    delete m_host;
    m_host = nullptr;
}

QString EditorArea::backlinksKey(const OpenDocument& document) const
{
    return QStringList{document.id(), document.url().path(), QString::number(m_parts.index.generation()),
                       QString::number(m_parts.workspace.contentGeneration()),
                       QString::number(m_parts.otherNotesSaved())}
        .join(u'#');
}

bool EditorArea::outlinePresentation() const
{
    const Editor::EditorSettings& settings = m_parts.settings;
    return settings.outlineVisible() && !settings.focusMode();
}

void EditorArea::setOutlinePresentation(bool visible)
{
    if (!m_parts.settings.focusMode())
        m_parts.settings.setOutlineVisible(visible);
}

EditorHostValue EditorArea::hostValue(OpenDocument* document)
{
    // Typing moves the headings after the caret on every key: the side
    // column and the note take their new places once typing pauses.
    return {document,
            m_parts.configuration(document),
            &m_parts.editor,
            hostCallbacks(),
            &m_parts.scheduler,
            m_parts.outlinePause};
}

EditorHostCallbacks EditorArea::hostCallbacks()
{
    const QPointer<EditorArea> area(this);
    EditorHostCallbacks callbacks = m_parts.editorCallbacks;
    // The note keeps its outline; the side column hears every report.
    callbacks.onOutline = [open = &m_parts.open, side = &m_parts.side,
                           store = callbacks.onOutline](const QList<MarkdownEngine::OutlineEntry>& outline) {
        store(outline);
        if (const OpenDocument* document = open->activeDocument())
            side->update(document->url(), outline);
    };
    callbacks.onFormatState = [area](const MarkdownEngine::MarkdownFormatState& format) {
        if (area)
            area->m_formatState->refresh(format);
    };
    callbacks.onTextChange = [applyPendingReveal = m_parts.applyPendingReveal, refreshTags = m_parts.refreshTags,
                              refreshGraph = m_parts.refreshGraphAfterEdit](const QString&) {
        applyPendingReveal();
        // Tags typed or removed reach the tag tree, the tag pop-up and the graph.
        refreshTags();
        refreshGraph();
    };
    callbacks.onInlineSelection = [area](const std::optional<MarkdownEngine::InlineSelectionState>& selection,
                                         const std::optional<QRectF>& caret) {
        if (area)
            area->updatePopUps(selection, caret);
    };
    callbacks.onInlinePreviewKey = [area, completion = m_parts.completion](MarkdownEngine::InlinePreviewKey key) {
        return area && CompletionKeys::handle(completion, key, area->shownPopUps());
    };
    callbacks.onTaskToggle = [workspace = &m_parts.workspace](bool) { workspace->rescan(); };
    return callbacks;
}

void EditorArea::updatePopUps(const std::optional<MarkdownEngine::InlineSelectionState>& selection,
                              const std::optional<QRectF>& caret)
{
    std::optional<QRectF> anchor = caret;
    if (!anchor && m_parts.editor.view)
        anchor = m_parts.editor.view->caretRectForOverlay();
    const QString documentId = m_parts.open.activeDocument() ? m_parts.open.activeDocument()->id() : QString();
    // An image embed ranks the image files beside the notes, which the
    // index does not list.
    QList<Editor::WorkspaceFile> files = m_parts.index.files();
    if (selection && selection->kind == MarkdownEngine::InlineSelectionKind::imageEmbed)
        files += m_parts.index.imageFiles();
    m_parts.wikiCompletion.update(selection, documentId, files, anchor);
    m_parts.tagCompletion.update(selection, documentId, m_parts.tags.names(), anchor);
    m_parts.slashMenu.update(selection, documentId, anchor);
}

void EditorArea::commitCompletion(const MarkdownEngine::InlineReplacementRequest& request)
{
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_parts.editor.coordinator())
        coordinator->apply(request);
    if (m_parts.editor.view)
        m_parts.editor.view->focusEditor();
}

CompletionKeys::ShownPopUps EditorArea::shownPopUps() const
{
    return {m_slashOverlay->isOnScreen(), m_tagOverlay->isOnScreen(), m_wikiOverlay->isOnScreen()};
}

void EditorArea::showPopUps()
{
    // A pop-up whose view is not drawn yet stays hidden, and hides nothing.
    const bool slash
        = m_parts.slashMenu.isVisible() && m_parts.slashMenu.matchCount() > 0 && isBuilt(View::slashMenu);
    const bool tags = m_parts.tagCompletion.isVisible() && m_parts.tagCompletion.matchCount() > 0
                      && isBuilt(View::tagCompletion);
    const bool links
        = m_parts.wikiCompletion.isVisible() && !m_parts.wikiCompletion.matches().isEmpty() && !tags && !slash;
    // Read only for a pop-up on screen: typing passes here with none.
    std::optional<Editor::KelvoTheme> theme;
    const auto present = [&](CompletionList* list, bool shown, const std::optional<QRectF>& anchor) {
        if (shown) {
            if (!theme)
                theme = m_parts.themes.current();
            list->setTheme(*theme);
        }
        list->present(shown, anchor);
    };
    present(m_wikiOverlay, links, m_parts.wikiCompletion.anchor());
    present(m_tagOverlay, tags, m_parts.tagCompletion.anchor());
    present(m_slashOverlay, slash, m_parts.slashMenu.anchor());
}

void EditorArea::runRefreshTask(const QPointer<OpenDocument>& document)
{
    // The note's key may have moved on before this turn: a newer task runs.
    if (!document || document != m_parts.open.activeDocument() || backlinksKey(*document) != m_refreshKey)
        return;
    m_parts.refreshBacklinks(document->url());
    m_parts.refreshTags();
    m_parts.applyPendingReveal();
}

} // namespace Kelvo
