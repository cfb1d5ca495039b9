#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include "MarkdownEngine/Coordinator/AttachmentReadyNotifier.h"
#include "MarkdownEngine/Coordinator/CoordinatorText.h"
#include "MarkdownEngine/Coordinator/InlinePreviewKey.h"
#include "MarkdownEngine/Coordinator/RestyleScheduler.h"
#include "MarkdownEngine/Coordinator/RetiredPassRelease.h"

#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Core/Strings.h>

#include <typeinfo>
#include <utility>

namespace MarkdownEngine {

using Platform::TextRange;

MarkdownEditorCoordinator::MarkdownEditorCoordinator(MarkdownEditorConfiguration config, MarkdownTextView& textView,
                                                     QString documentId)
    : m_textView(textView)
    , m_config(std::move(config))
    , m_attachmentFactory(std::make_shared<MarkdownEditorAttachmentFactory>(m_config.services))
    , m_document(MarkdownDocument::parse(QString(), m_config.parseOptions()))
    , m_parseOptions(m_config.parseOptions())
    , m_documentId(std::move(documentId))
    , m_lifetime(std::make_shared<int>(0))
{
    m_scheduler = std::make_unique<RestyleScheduler>(RestyleScheduler::Hooks{
        // The text view owns its storage for its whole life.
        [] { return true; },
        [this] { return isBusy(); },
        [this] { restylePass(); },
    });
    m_retiredPass = std::make_unique<RetiredPassRelease>();
    m_textView.setConfig(m_config);
    m_textView.setEditorDelegate(std::shared_ptr<MarkdownTextViewDelegate>(m_lifetime, this));
    recomputeEditorState();
    m_lastPassLength = m_textView.text().size();
    // Where the characters changed since the last pass: a text compare cannot
    // tell which of two equal runs was typed, and the storage's runs moved
    // with the real edit. The observer outlives nothing it reads: it checks
    // the lifetime token first.
    m_textView.textStorage().addObserver(
        [this, alive = std::weak_ptr<int>(m_lifetime)](const Platform::TextStorageEdit& edit) {
            if (!alive.expired() && edit.charactersChanged)
                noteEditedCharacters(edit.editedRange, edit.changeInLength);
        });
    // The scheduler is the context: the registration dies with the coordinator.
    m_attachmentReadyConnection = QObject::connect(
        &AttachmentReadyNotifier::instance(), &AttachmentReadyNotifier::attachmentReady, m_scheduler.get(),
        [this] { picturesDidArrive(); }, Qt::QueuedConnection);
    restyleNow();
    reserveTextForTyping();
}

MarkdownEditorCoordinator::~MarkdownEditorCoordinator()
{
    // The text view may already be on its way out: leave it alone. Its weak
    // reference to this delegate expires with the lifetime token.
    QObject::disconnect(m_attachmentReadyConnection);
    m_lifetime.reset();
}

void MarkdownEditorCoordinator::noteEditedCharacters(TextRange edited, qsizetype changeInLength)
{
    m_unchangedSinceParse.prefix = std::min(m_unchangedSinceParse.prefix, edited.location);
    m_unchangedSinceParse.suffix
        = std::min(m_unchangedSinceParse.suffix, m_textView.textStorage().length() - edited.end());
    if (m_editedRange) {
        // The earlier range, moved into the text after this edit.
        const qsizetype removedEnd = edited.location + edited.length - changeInLength;
        const auto moved = [&](qsizetype position) {
            if (position <= edited.location)
                return position;
            return position >= removedEnd ? position + changeInLength : edited.end();
        };
        edited = TextRange::fromBounds(std::min(moved(m_editedRange->location), edited.location),
                                       std::max(moved(m_editedRange->end()), edited.end()));
    }
    m_editedRange = edited;
}

bool MarkdownEditorCoordinator::isBusy() const
{
    return m_textView.isComposingText();
}

bool MarkdownEditorCoordinator::documentIsCurrent() const
{
    const quint64 revision = m_textView.textStorage().characterRevision();
    if (m_documentCharacterRevision == revision)
        return true;
    // Edits that put back what they took (a letter typed and deleted).
    const QString& text = m_textView.text();
    if (text.size() != m_document.textLength() || text != m_document.text())
        return false;
    m_documentCharacterRevision = revision;
    return true;
}

const QString& MarkdownEditorCoordinator::documentText() const
{
    return documentIsCurrent() ? m_textView.text() : m_document.text();
}

void MarkdownEditorCoordinator::documentWasParsed(std::optional<MarkdownTextStatistics> statistics)
{
    m_documentCharacterRevision = m_textView.textStorage().characterRevision();
    m_documentIsLastPass = false;
    m_parsedTextStatistics = std::move(statistics);
    m_unchangedSinceParse = CoordinatorText::untouchedEnds;
}

const QString& MarkdownEditorCoordinator::text() const
{
    return m_textView.text();
}

TextRange MarkdownEditorCoordinator::selectedRange() const
{
    return m_textView.selectedRange();
}

QRectF MarkdownEditorCoordinator::caretRect() const
{
    return std::as_const(m_textView).caretRect();
}

MarkdownEditorCoordinator::CaretKey MarkdownEditorCoordinator::caretKey() const
{
    return CaretKey{m_textView.textStorage().revision(), m_textView.text().size(), m_textView.selectedRange(), isBusy(),
                    qint64(m_textView.fragmentRevision())};
}

void MarkdownEditorCoordinator::recomputeEditorState()
{
    // Only the text and the selection decide it.
    const CaretKey key{m_textView.textStorage().revision(), m_textView.text().size(), m_textView.selectedRange()};
    if (m_editorStateKey == key)
        return;
    m_editorState = CoordinatorText::editorState(m_textView.text(), {key.selection});
    m_editorStateKey = key;
}

const QList<TextRange>& MarkdownEditorCoordinator::caretActiveLines()
{
    recomputeEditorState();
    if (m_caretActiveLinesKey != m_editorStateKey) {
        m_caretActiveLines = MarkdownASTStyler::activeLineRanges(m_editorState, m_textView.text());
        m_caretActiveLinesKey = m_editorStateKey;
    }
    return m_caretActiveLines;
}

// --- Host operations ---

void MarkdownEditorCoordinator::setText(const QString& text, qsizetype caretAt)
{
    ++m_textRevision;
    m_isRestyled = false;
    // The caret is placed while still applying style, so that neither the
    // text nor the selection is reported as the user's input.
    m_textView.setApplyingStyle(true);
    // The storage shares the caller's text (the open note's) while the note
    // is untouched; its first edit copies the text once, into a buffer of
    // the storage's own.
    m_textView.setText(text);
    m_textView.setSelectedRange(TextRange{std::clamp<qsizetype>(caretAt, 0, text.size()), 0});
    m_textView.setApplyingStyle(false);
    m_textView.resetInputNotifications();
    recomputeEditorState();
    m_documentIsLastPass = false;
    m_lastPassLength = 0;
    m_codeCache.clear();
    m_codeCacheCharacters = 0;
    m_isOpening = true;
    restyleNow();
    reserveTextForTyping();
}

void MarkdownEditorCoordinator::select(TextRange range)
{
    m_textView.setSelectedRange(CoordinatorText::clamped(range, m_textView.text().size()));
    recomputeEditorState();
}

void MarkdownEditorCoordinator::selectAndReveal(TextRange range)
{
    select(range);
    m_textView.scrollRangeToVisible(m_textView.selectedRange());
    m_textView.revealCaret(true);
}

void MarkdownEditorCoordinator::revealCaret()
{
    m_textView.revealCaret(true);
}

bool MarkdownEditorCoordinator::revealHeading(const QString& title)
{
    const std::optional<OutlineEntry> entry = MarkdownOutline::entry(title, outlineEntries());
    if (!entry)
        return false;
    selectAndReveal(MarkdownOutline::range(*entry, m_textView.text()));
    return true;
}

bool MarkdownEditorCoordinator::revealLine(qsizetype line, const QString& query)
{
    selectAndReveal(CoordinatorText::revealLineRange(m_textView.text(), line, query));
    return true;
}

void MarkdownEditorCoordinator::reveal(const EditorReveal& request)
{
    if (const auto* range = std::get_if<EditorReveal::Range>(&request.value))
        selectAndReveal(range->range);
    else if (const auto* find = std::get_if<EditorReveal::Find>(&request.value))
        revealLine(find->line, find->query);
    else if (const auto* heading = std::get_if<EditorReveal::Heading>(&request.value))
        revealHeading(heading->title);
}

MarkdownFormatState MarkdownEditorCoordinator::formatState()
{
    const QString& text = m_textView.text();
    if (m_cachedFenceRevision != m_textRevision) {
        m_cachedFenceLineStarts = CoordinatorText::fenceLineStarts(text);
        m_cachedFenceRevision = m_textRevision;
    }
    const qsizetype caret = std::clamp<qsizetype>(m_textView.selectedRange().location, 0, text.size());
    const qsizetype lineStart = Platform::lineBounds(text, caret).start;
    return MarkdownFormatReader::state(text, caret, CoordinatorText::isInsideFence(m_cachedFenceLineStarts, lineStart));
}

void MarkdownEditorCoordinator::perform(const MarkdownEditorCommand& command)
{
    m_textView.perform(command);
}

namespace {

template <typename Service> std::optional<QString> fingerprint(const std::shared_ptr<Service>& service)
{
    if (!service)
        return std::nullopt;
    return service->fingerprint();
}

// Hosts build their services afresh with each configuration: a picture,
// maths or diagram service counts as changed only when it is of another
// kind (the settings switch one on or off), never for a new copy.
template <typename Service> bool sameKind(const std::shared_ptr<Service>& one, const std::shared_ptr<Service>& other)
{
    if (!one || !other)
        return !one == !other;
    return typeid(*one) == typeid(*other);
}

// Whether the two themes give the note's text the same colours: they differ
// at most in the page's background, painted behind the text, never carried by it.
bool coloursTextAlike(const MarkdownEditorTheme& one, MarkdownEditorTheme other)
{
    other.background = one.background;
    return other == one;
}

// Diagrams are drawn on the page's background: a note that shows one is
// restyled to draw them again.
bool holdsDiagram(const MarkdownDocument& document)
{
    bool found = false;
    document.forEachBlock([&](const MarkdownBlock& block) {
        const auto* fence = block.kind().as<MarkdownBlockKinds::Fence>();
        found = found || (fence && MarkdownDiagramKind::kind(fence->language));
    });
    return found;
}

} // namespace

void MarkdownEditorCoordinator::update(const MarkdownEditorConfiguration& config)
{
    const bool sameHighlighter
        = fingerprint(config.services.syntaxHighlighter) == fingerprint(m_config.services.syntaxHighlighter);
    // No styled run reads the wiki-link resolver's answers: a new snapshot of
    // the folder's notes (a rename, a note added) restyles nothing, where a
    // whole pass of a long note holds the main thread for seconds. Only a
    // resolver coming or going counts; a switched service (pictures, maths,
    // diagrams turned off or on) comes as another kind.
    const bool servicesUnchanged = bool(config.services.wikiLinks) == bool(m_config.services.wikiLinks)
                                   && sameHighlighter && sameKind(config.services.images, m_config.services.images)
                                   && sameKind(config.services.latex, m_config.services.latex)
                                   && sameKind(config.services.diagrams, m_config.services.diagrams);
    const bool sameStyle = config.hasSameStyle(m_config);
    const bool coloursOnly = config.hasSameStyleButColours(m_config);
    // A new page background alone leaves every run of the styled note as it
    // is: the view is repainted in it, nothing restyled.
    const bool repaintsOnly = coloursOnly && servicesUnchanged && m_isRestyled
                              && coloursTextAlike(config.theme, m_config.theme) && !holdsDiagram(m_document);
    m_config = config;
    m_parseOptions = m_config.parseOptions();
    if (sameStyle && servicesUnchanged)
        return;
    m_textView.setConfig(m_config);
    // The text view defers its own configuration while composing; the layout
    // manager takes it now.
    m_textView.markdownLayoutManager().setConfig(m_config);
    if (repaintsOnly)
        return;
    if (!servicesUnchanged)
        m_attachmentFactory = std::make_shared<MarkdownEditorAttachmentFactory>(m_config.services);
    m_attachmentFactory->invalidate();
    // Coloured code is the highlighter's alone: the same highlighter colours
    // the same code alike, whatever else changed.
    if (!sameHighlighter) {
        m_codeCache.clear();
        m_codeCacheCharacters = 0;
    }
    // New colours leave every line where it was: the pass rewrites only the
    // runs whose attributes it changes, and only those are laid out again.
    if (coloursOnly && servicesUnchanged && !m_scheduler->isScheduled() && colourPass())
        return;
    m_isRestyled = false;
    m_rewritesAllAttributes = !coloursOnly;
    restyleNow();
}

// --- Find highlights ---

void MarkdownEditorCoordinator::setFindHighlights(QList<TextRange> ranges)
{
    m_findHighlights = std::move(ranges);
    applyFindHighlights();
}

void MarkdownEditorCoordinator::applyFindHighlights()
{
    if (isBusy())
        return;
    const TextRange whole{0, m_textView.text().size()};
    std::vector<Platform::AttributedText::Layer> layers;
    const Platform::TextAttributes colour{{Platform::TextAttribute::backgroundColor, m_config.theme.findMatchHighlight}};
    for (TextRange range : std::as_const(m_findHighlights)) {
        if (const std::optional<TextRange> clipped = range.intersection(whole); clipped && clipped->length >= 1)
            layers.push_back({*clipped, colour});
    }
    if (layers.empty())
        return;
    const bool wasApplyingStyle = m_textView.isApplyingStyle();
    m_textView.setApplyingStyle(true);
    Platform::TextStorage& storage = m_textView.textStorage();
    storage.beginEditing();
    // In one sweep: a common letter in a long note has thousands of matches.
    storage.addAttributesInOrder(layers);
    storage.endEditing();
    m_textView.setApplyingStyle(wasApplyingStyle);
}

void MarkdownEditorCoordinator::clearFindHighlights()
{
    m_findHighlights.clear();
    // The styled text of the last pass, unedited since: only the painted
    // ranges go back to the backgrounds their fragments give (a full pass
    // over a long note at every key of a query costs far more).
    if (isBusy() || !m_isRestyled || !documentIsCurrent() || m_editedRange) {
        m_isRestyled = false;
        restyleNow();
        return;
    }
    Platform::TextStorage& storage = m_textView.textStorage();
    const TextRange whole{0, storage.length()};
    // What carries the find colour now, whatever was asked for since.
    std::vector<TextRange> painted;
    storage.attributedText().forEachValue(Platform::TextAttribute::backgroundColor, whole,
                                          [&](TextRange run, const Platform::AttributeValue* value) {
                                              const QColor* colour = value ? std::get_if<QColor>(value) : nullptr;
                                              if (colour && *colour == m_config.theme.findMatchHighlight)
                                                  painted.push_back(run);
                                          });
    if (painted.empty())
        return;
    std::vector<Platform::AttributeRun> plain;
    std::vector<MarkdownEditorFragment> backgrounds;
    for (TextRange range : painted) {
        const std::optional<TextRange> clipped = range.intersection(whole);
        if (!clipped || clipped->isEmpty())
            continue;
        storage.attributedText().forEachRun(*clipped, [&](TextRange run, const Platform::TextAttributes& attributes) {
            Platform::TextAttributes kept = attributes;
            kept.remove(Platform::TextAttribute::backgroundColor);
            plain.push_back({run, std::move(kept)});
        });
        for (MarkdownEditorFragment& fragment : m_fragments.fragments(*clipped)) {
            fragment.range = fragment.range.intersection(*clipped).value_or(TextRange{clipped->location, 0});
            backgrounds.push_back(std::move(fragment));
        }
    }
    std::vector<Platform::AttributedText::Layer> layers;
    for (const MarkdownEditorFragment& fragment : MarkdownEditorFragmentStore::applicationOrder(std::move(backgrounds))) {
        if (fragment.range.isEmpty())
            continue;
        const Platform::TextAttributes effective = fragment.effectiveAttributes();
        for (const Platform::TextAttributes* attributes : {&effective, &fragment.replacementAttributes()})
            if (const auto* colour = attributes->value(Platform::TextAttribute::backgroundColor))
                layers.push_back({fragment.range, {{Platform::TextAttribute::backgroundColor, *colour}}});
    }
    const bool wasApplyingStyle = m_textView.isApplyingStyle();
    m_textView.setApplyingStyle(true);
    storage.beginEditing();
    // Backgrounds alone change: the lines are drawn again, not laid out.
    storage.setBackgrounds(plain);
    if (!layers.empty())
        storage.addAttributesInOrder(layers);
    storage.endEditing();
    m_textView.setApplyingStyle(wasApplyingStyle);
}

// --- Completion pop-ups ---

void MarkdownEditorCoordinator::refreshInlineSelection()
{
    // Asked again over the same text, caret and fragments, the tracker
    // answers what it answered.
    const CaretKey key = caretKey();
    if (std::exchange(m_inlineSelectionKey, key) == key)
        return;
    if (!m_inlineTracker.refresh(m_textView.text(), m_textView.selectedRange(), isBusy(), m_textView.fragments(),
                                 qint64(m_textView.fragmentRevision())))
        return;
    if (const auto host = delegate())
        host->didChangeInlineSelection(*this, m_inlineTracker.inlineSelection());
}

const QList<TextRange>& MarkdownEditorCoordinator::inlineCodeRanges()
{
    return m_inlineTracker.inlineCodeRanges(m_textView.fragments(), qint64(m_textView.fragmentRevision()));
}

bool MarkdownEditorCoordinator::apply(const InlineReplacementRequest& request)
{
    const std::optional<TextRange> range = InlineSelectionTracker::replacementRange(
        request, m_documentId, isBusy(), /*hasTextStorage*/ true, m_textView.text().size());
    if (!range)
        return false;
    if (!m_textView.replace(*range, request.storageFragment))
        return false;
    refreshInlineSelection();
    return true;
}

// --- Text view callbacks ---

void MarkdownEditorCoordinator::textViewDidChange(MarkdownTextView&)
{
    if (isBusy())
        return;
    ++m_textRevision;
    scheduleRestyle();
    holdDeferredWorkForTyping();
    refreshInlineSelection();
    if (const auto host = delegate())
        host->coordinatorDidChangeText(*this);
}

void MarkdownEditorCoordinator::textViewDidChangeSelection(MarkdownTextView&)
{
    if (isBusy())
        return;
    const QList<MarkdownSourceRange> oldLines = m_editorState.selectedLineRanges;
    recomputeEditorState();
    refreshInlineSelection();
    if (const auto host = delegate())
        host->didChangeSelection(*this, m_editorState);
    publishStatisticsIfChanged();
    if (m_editorState.selectedLineRanges == oldLines
        && MarkdownASTStyler::formulaUnderSelection(m_editorState, m_fragments) == m_lastFormulaUnderCaret)
        return;
    scheduleRestyle();
}

void MarkdownEditorCoordinator::textViewDidChangeMarkedText(MarkdownTextView&)
{
    refreshInlineSelection();
    m_scheduler->markedTextDidChange();
}

void MarkdownEditorCoordinator::textViewWillBeginMarkedText(MarkdownTextView&)
{
    m_scheduler->willBeginMarkedText();
}

void MarkdownEditorCoordinator::textViewDidInsertNewline(MarkdownTextView&)
{
    m_scheduler->newlineInserted();
}

bool MarkdownEditorCoordinator::taskIsDone(qsizetype location) const
{
    const QString& text = m_textView.text();
    if (text.isEmpty())
        return false;
    const qsizetype position = std::min(text.size() - 1, std::max<qsizetype>(location, 0));
    const TextRange line = Platform::lineRange(text, position);
    const QStringView lineText = QStringView(text).sliced(line.location, line.length);
    return lineText.contains(u"[x]") || lineText.contains(u"[X]");
}

void MarkdownEditorCoordinator::didToggleCheckbox(MarkdownTextView&, qsizetype location)
{
    if (isBusy())
        return;
    const QString text = m_textView.text();
    const qsizetype clamped = std::clamp<qsizetype>(location, 0, text.size());
    const std::optional<MarkdownEditingCommands::Edit> edit
        = MarkdownEditingCommands::toggleTaskCheckbox(text, clamped);
    if (!edit)
        return;
    const bool wasDone = taskIsDone(clamped);
    // The selection stays where it was, not where the command would put it.
    m_textView.apply(MarkdownEditingCommands::Edit{edit->text, m_textView.selectedRange()});
    const bool isDone = taskIsDone(clamped);
    if (isDone == wasDone)
        return;
    if (const auto host = delegate())
        host->didToggleTaskItem(*this, isDone);
}

void MarkdownEditorCoordinator::didActivateWikiLink(MarkdownTextView&, const QString& target,
                                                    const std::optional<QString>& heading)
{
    if (const auto host = delegate())
        host->didActivateWikiLink(*this, target, heading);
}

void MarkdownEditorCoordinator::didActivateTag(MarkdownTextView&, const QString& tag)
{
    if (const auto host = delegate())
        host->didActivateTag(*this, tag);
}

void MarkdownEditorCoordinator::didPerform(MarkdownTextView&, const MarkdownEditorCommand& command)
{
    if (const auto host = delegate())
        host->didPerform(*this, command);
}

std::optional<QString> MarkdownEditorCoordinator::markdownForPastedImage(MarkdownTextView&, const PastedImage& image)
{
    if (const auto host = delegate())
        return host->markdownForPastedImage(*this, image);
    return std::nullopt;
}

bool MarkdownEditorCoordinator::handlePopUpKey(MarkdownTextView&, const QKeyEvent& event)
{
    const std::optional<InlinePreviewKey> key = InlinePreviewKeys::key(event);
    if (!key)
        return false;
    if (const auto host = delegate())
        return host->handleInlinePreviewKey(*this, *key);
    return false;
}

std::optional<Platform::AttributedText> MarkdownEditorCoordinator::renditionFor(MarkdownTextView&, TextRange range)
{
    // A copy carries the styling and the colours of its code, far from the
    // view as well.
    styleDeferredBlocksIn(range);
    colourDeferredFencesIn(range);
    return rendition(m_textView.textStorage().attributedText(), m_textView.fragments(), range);
}

} // namespace MarkdownEngine
