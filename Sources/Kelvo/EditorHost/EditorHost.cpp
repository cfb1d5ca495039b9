#include "Kelvo/EditorHost/EditorHost.h"

#include "Kelvo/State/OpenDocument.h"

#include <Editor/Assets/ImageAssets.h>
#include <Editor/Localized.h>
#include <Editor/Rendering/DiagramViewport.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Parser/ParseMemory.h>
#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/HeapMemory.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Strings.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Kelvo {

using MarkdownEngine::MarkdownEditorCoordinator;

// The editor coordinator's delegate: turns its reports into the owner's
// closures. Held weakly by the engine, strongly by the host.
class EditorHost::Coordinator final : public MarkdownEngine::MarkdownEditorCoordinatorDelegate {
public:
    explicit Coordinator(EditorHost& host)
        : m_host(host)
    {
    }

    bool isEditing = false;

    const EditorHostCallbacks& callbacks() const { return m_host.m_value.callbacks; }
    OpenDocument* document() const { return m_host.m_value.document; }

    // Statistics, outline, format state and editor state, in that order.
    void publish(MarkdownEditorCoordinator& coordinator, bool outlineNow = true)
    {
        const EditorHostCallbacks& parent = callbacks();
        if (parent.onStatistics)
            parent.onStatistics(coordinator.statistics());
        if (outlineNow)
            m_host.publishOutline();
        else
            m_host.publishOutlineLater();
        if (parent.onFormatState)
            parent.onFormatState(m_host.formatState());
        if (parent.onState)
            parent.onState(coordinator.editorState());
    }

    void storeCaret(MarkdownEditorCoordinator& coordinator)
    {
        const qsizetype caret = coordinator.selectedRange().location;
        OpenDocument* note = document();
        // setCaret tells the caret state itself, and only on a change.
        note->setCaret(caret);
        note->caretState().updateCaret(caret);
    }

    void coordinatorDidChangeText(MarkdownEditorCoordinator& coordinator) override
    {
        if (coordinator.textView().isComposingText() || !document())
            return;
        isEditing = true;
        // The text first: a caret stored against the old line starts reads
        // the next line for a moment when typing at a line's end.
        const QString text = coordinator.text();
        const bool headingsChanged = m_host.publishText(text);
        storeCaret(coordinator);
        if (callbacks().onTextChange)
            callbacks().onTextChange(text);
        publish(coordinator, headingsChanged);
        isEditing = false;
    }

    void didChangeSelection(MarkdownEditorCoordinator& coordinator,
                            const MarkdownEngine::MarkdownSourceEditorState& state) override
    {
        if (coordinator.textView().isComposingText() || !document())
            return;
        storeCaret(coordinator);
        if (callbacks().onFormatState)
            callbacks().onFormatState(m_host.formatState());
        if (callbacks().onState)
            callbacks().onState(state);
    }

    void didChangeStatistics(MarkdownEditorCoordinator&,
                             const MarkdownEngine::MarkdownTextStatistics& statistics) override
    {
        if (callbacks().onStatistics)
            callbacks().onStatistics(statistics);
    }

    void didActivateWikiLink(MarkdownEditorCoordinator&, const QString& target,
                             const std::optional<QString>& heading) override
    {
        if (callbacks().onWikiLink)
            callbacks().onWikiLink(target, heading);
    }

    void didActivateTag(MarkdownEditorCoordinator&, const QString& tag) override
    {
        if (callbacks().onTagClick)
            callbacks().onTagClick(tag);
    }

    void didToggleTaskItem(MarkdownEditorCoordinator&, bool isDone) override
    {
        if (callbacks().onTaskToggle)
            callbacks().onTaskToggle(isDone);
    }

    void didPerform(MarkdownEditorCoordinator&, const MarkdownEngine::MarkdownEditorCommand& command) override
    {
        if (callbacks().onCommand)
            callbacks().onCommand(command);
    }

    void didChangeInlineSelection(MarkdownEditorCoordinator&,
                                  const std::optional<MarkdownEngine::InlineSelectionState>& selection) override
    {
        if (!callbacks().onInlineSelection)
            return;
        if (!selection) {
            callbacks().onInlineSelection(std::nullopt, std::nullopt);
            return;
        }
        std::optional<QRectF> caret;
        if (EditorHandle* handle = m_host.m_value.handle; handle && handle->view)
            caret = handle->view->caretRectForOverlay();
        callbacks().onInlineSelection(selection, caret);
    }

    bool handleInlinePreviewKey(MarkdownEditorCoordinator&, MarkdownEngine::InlinePreviewKey key) override
    {
        return callbacks().onInlinePreviewKey && callbacks().onInlinePreviewKey(key);
    }

    std::optional<QString> markdownForPastedImage(MarkdownEditorCoordinator&,
                                                  const MarkdownEngine::PastedImage& image) override
    {
        std::optional<Platform::FileURL> note;
        if (document())
            note = document()->url();
        const auto placed = Editor::ImageAssets::place(image, note);
        if (placed)
            return Editor::ImageAssets::markdown(*placed, note);
        if (placed.error().code == Editor::ImageAssetsError::Code::noNote) {
            if (callbacks().onAlert)
                callbacks().onAlert(Editor::Localized::string(QStringLiteral("Save the document before adding images")),
                                    Editor::Localized::string(QStringLiteral(
                                        "Images are kept in an assets folder next to the document, so it needs a "
                                        "place on disk first.")));
        } else if (callbacks().onStatus) {
            callbacks().onStatus(placed.error().localizedDescription());
        }
        return std::nullopt;
    }

    void open(MarkdownEditorCoordinator&, const QList<Platform::FileURL>& urls) override
    {
        if (!callbacks().onOpenURLs)
            return;
        QList<QUrl> links;
        links.reserve(urls.size());
        for (const Platform::FileURL& url : urls)
            links.append(url.toQUrl());
        callbacks().onOpenURLs(links);
    }

private:
    EditorHost& m_host;
};

EditorHost::EditorHost(EditorHostValue value, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_coordinator(std::make_shared<Coordinator>(*this))
{
    const QString documentId = m_value.document ? m_value.document->id() : QString();
    m_view = new MarkdownEngine::MarkdownEditorView(m_value.configuration, documentId, this);
    // Before the text: its diagrams far from the screen are put off from the first pass.
    new Editor::DiagramViewport(m_view->textView());
    const std::optional<Platform::FileURL> keysStay
        = m_value.handle ? std::exchange(m_value.handle->keysStayForNote, std::nullopt) : std::nullopt;
    m_view->setFocusesOnFirstAttachment(!keysStay || !m_value.document
                                        || keysStay->standardized() != m_value.document->url().standardized());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // In place of a shown note, the view takes its place's size and shows
    // before the text goes in: a hidden view measures the text at Qt's
    // placeholder width, and a caret revealed on the first turn would
    // scroll by those heights once the view appears.
    if (QWidget* place = parentWidget(); place && place->isVisible()) {
        setGeometry(place->layout() ? place->rect().marginsRemoved(place->layout()->contentsMargins())
                                    : place->rect());
        show();
    }
    pointHandle();
    if (m_value.document) {
        m_view->coordinator().setText(m_value.document->text(), m_value.document->caret());
        m_publishedTo = m_value.document;
        m_publishedRevision = m_value.document->textRevision();
        noteInStep();
    }
    m_outline.reset(m_view->coordinator().text());
    Platform::TextStorage& storage = m_view->textView().textStorage();
    m_storageObserver = storage.addObserver([this, &storage](const Platform::TextStorageEdit& edit) {
        if (!edit.charactersChanged)
            return;
        if (m_pendingChange)
            m_pendingChange->add(edit.editedRange, edit.changeInLength, storage.length());
        else
            m_pendingChange = TextChange::of(edit.editedRange, edit.changeInLength, storage.length());
    });
    m_view->setDelegate(m_coordinator);
    m_topCall = std::make_unique<Platform::CoalescedCall>(this, [this] { storeTop(); });
    Platform::TextView& textView = m_view->textView();
    connect(textView.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_pendingTop)
            m_topCall->schedule();
    });
    textView.installEventFilter(this);
    if (m_value.document) {
        m_pendingTop = m_value.document->top();
        restoreTop();
    }
    // The owner hears about the freshly loaded note on the next turn.
    QMetaObject::invokeMethod(
        this, [this] { m_coordinator->publish(m_view->coordinator()); }, Qt::QueuedConnection);
}

EditorHost::~EditorHost()
{
    if (m_topCall->isScheduled())
        storeTop();
    m_view->textView().removeEventFilter(this);
    m_view->setDelegate({});
    m_view->textView().textStorage().removeObserver(m_storageObserver);
    if (m_view->coordinator().text().size() < largeNoteCharacters)
        return;
    // A long note's parse, styling and layout are freed with the view, after
    // this body: what the parser keeps for another whole parse, and the heap
    // freed in its middle, would otherwise stay with the process at the size
    // of the note's peak. Walking a heap of gigabytes is no work for the
    // main thread, and never for a keystroke: once, when the view is gone.
    Platform::MainQueue::async([] {
        Platform::Background::start([] {
            MarkdownEngine::ParseMemory::releaseFree();
            Platform::HeapMemory::releaseFree();
        });
    });
}

bool EditorHost::publishText(const QString& text)
{
    OpenDocument* note = m_value.document;
    const std::optional<TextChange> change = std::exchange(m_pendingChange, std::nullopt);
    // The change is told from the published text: it holds for the
    // document only while the document still has that very text.
    const bool fromPublished = change && note == m_publishedTo && note->textRevision() == m_publishedRevision;
    if (fromPublished)
        note->setText(text, *change);
    else
        note->setText(text);
    bool headingsChanged = true;
    if (change)
        headingsChanged = m_outline.update(text, *change);
    else
        m_outline.reset(text);
    m_publishedTo = note;
    m_publishedRevision = note->textRevision();
    noteInStep();
    return headingsChanged;
}

void EditorHost::noteInStep()
{
    m_inStep = InStep{m_value.document, m_value.document->textRevision(), editorTextRevision()};
}

quint64 EditorHost::editorTextRevision() const
{
    return m_view->textView().textStorage().characterRevision();
}

bool EditorHost::isInStep() const
{
    const OpenDocument* note = m_value.document;
    return note && note == m_inStep.note && note->textRevision() == m_inStep.revision
           && editorTextRevision() == m_inStep.editorRevision;
}

void EditorHost::publishOutline()
{
    m_outlineCall.cancel();
    if (m_value.callbacks.onOutline)
        m_value.callbacks.onOutline(m_outline.entries());
}

void EditorHost::publishOutlineLater()
{
    if (!m_value.scheduler) {
        publishOutline();
        return;
    }
    m_outlineCall
        = m_value.scheduler->schedule(Platform::Scheduler::seconds(m_value.outlinePause), [this] { publishOutline(); });
}

MarkdownEngine::MarkdownFormatState EditorHost::formatState() const
{
    MarkdownEditorCoordinator& coordinator = m_view->coordinator();
    const QString& text = coordinator.text();
    // The fence lines are known for the published text; for any other the
    // engine reads them itself.
    if (m_pendingChange)
        return coordinator.formatState();
    const qsizetype caret = std::clamp<qsizetype>(coordinator.selectedRange().location, 0, text.size());
    const qsizetype lineStart = Platform::lineBounds(text, caret).start;
    return MarkdownEngine::MarkdownFormatReader::state(text, caret, m_outline.isInsideFence(lineStart));
}

bool EditorHost::isEditing() const
{
    return m_coordinator->isEditing;
}

void EditorHost::pointHandle()
{
    if (m_value.handle)
        m_value.handle->attach(m_view);
}

void EditorHost::update(EditorHostValue value)
{
    const bool otherNote = value.document != m_value.document;
    // A moved outline still owed belongs to the note shown until now.
    if (otherNote) {
        m_outlineCall.cancel();
        if (m_topCall->isScheduled())
            storeTop();
        m_topCall->cancel();
    }
    m_value = std::move(value);
    m_view->setConfig(m_value.configuration);
    synchronizeDocument();
    pointHandle();
    if (otherNote && m_value.document) {
        m_pendingTop = m_value.document->top();
        restoreTop();
    }
}

void EditorHost::storeTop()
{
    m_topCall->cancel();
    if (m_value.document && !m_pendingTop)
        m_value.document->storeTop(m_view->textView().topPosition());
}

void EditorHost::restoreTop()
{
    // A hidden view measures the text at a width it will not have: the
    // scroll waits for the view to show.
    Platform::TextView& textView = m_view->textView();
    if (!m_pendingTop || !textView.isVisible())
        return;
    textView.scrollToTop(*std::exchange(m_pendingTop, std::nullopt));
}

bool EditorHost::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pendingTop && watched == &m_view->textView()
        && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(
            this, [this] { restoreTop(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void EditorHost::update()
{
    synchronizeDocument();
    pointHandle();
}

void EditorHost::synchronizeDocument()
{
    OpenDocument* note = m_value.document;
    if (!note || m_coordinator->isEditing || m_view->textView().isComposingText())
        return;
    MarkdownEditorCoordinator& coordinator = m_view->coordinator();
    // A whole-text replacement; the engine also clears the undo history,
    // whose steps no longer fit the new text. Every keystroke passes here:
    // texts known to be equal are not compared.
    if (!isInStep()) {
        if (coordinator.text() != note->text())
            coordinator.setText(note->text(), note->caret());
        noteInStep();
    }
    if (note->caret() != coordinator.selectedRange().location) {
        const qsizetype caret = std::clamp<qsizetype>(note->caret(), 0, coordinator.text().size());
        coordinator.select({caret, 0});
    }
}

} // namespace Kelvo
