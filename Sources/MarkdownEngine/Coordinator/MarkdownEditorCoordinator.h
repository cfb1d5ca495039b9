#pragma once

#include "MarkdownEngine/Coordinator/CoordinatorText.h"
#include "MarkdownEngine/Coordinator/EditorReveals.h"
#include "MarkdownEngine/Coordinator/InlineSelection.h"
#include "MarkdownEngine/Coordinator/InlineSelectionTracker.h"
#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h"
#include "MarkdownEngine/Coordinator/PartialRestyle.h"

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorAttachmentFactory.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>
#include <MarkdownEngine/Editing/MarkdownFormatState.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>
#include <MarkdownEngine/TextView/MarkdownTextViewDelegate.h>

#include <Platform/Core/TextRange.h>
#include <Platform/Text/AttributedText.h>
#include <Platform/Text/TextAttributesPool.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace MarkdownEngine {

class MarkdownTextView;
class RestyleScheduler;
class RetiredPassRelease;

// The controller of one live editor: the delegate of its text view, keeper of
// the parsed note, the fragments of the last styling pass, the selection
// snapshot, statistics and outline, runner of the restyle loop, and the
// host's way into the editor. Made once per open note and never switched to
// another (documentId is fixed). Nothing fails: operations that cannot apply
// do nothing or answer false. Main thread only.
//
// While the text view is busy (an input transaction open or an input method
// holding marked text) the coordinator changes nothing on its own: passes
// asked for then are dropped and asked for again when the change is published.
class MarkdownEditorCoordinator final : public MarkdownTextViewDelegate {
public:
    // The text view must outlive the coordinator. Gives the text view the
    // configuration, becomes its delegate and runs a first pass at once.
    MarkdownEditorCoordinator(MarkdownEditorConfiguration config, MarkdownTextView& textView, QString documentId);
    ~MarkdownEditorCoordinator() override;

    MarkdownEditorCoordinator(const MarkdownEditorCoordinator&) = delete;
    MarkdownEditorCoordinator& operator=(const MarkdownEditorCoordinator&) = delete;

    // --- Reading ---
    MarkdownTextView& textView() const { return m_textView; }
    const QString& text() const;
    Platform::TextRange selectedRange() const;
    QRectF caretRect() const;
    const MarkdownEditorConfiguration& config() const { return m_config; }
    const std::shared_ptr<MarkdownEditorAttachmentFactory>& attachmentFactory() const { return m_attachmentFactory; }
    const MarkdownDocument& document() const { return m_document; }
    const MarkdownEditorFragmentStore& fragments() const { return m_fragments; }
    const MarkdownTextStatistics& statistics() const { return m_statistics; }
    const MarkdownSourceEditorState& editorState() const { return m_editorState; }
    // Of the text of the last full pass (there is no callback for it); worked
    // out when first read after a pass, not on every keystroke.
    const QList<OutlineEntry>& outlineEntries() const;
    const QString& documentId() const { return m_documentId; }
    const std::optional<InlineSelectionState>& inlineSelection() const { return m_inlineTracker.inlineSelection(); }

    // The widest embedded image or diagram the styling is given, in points.
    qreal maximumEmbedWidth() const { return m_maximumEmbedWidth; }
    void setMaximumEmbedWidth(qreal width) { m_maximumEmbedWidth = width; }

    // The host, held weakly.
    std::shared_ptr<MarkdownEditorCoordinatorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MarkdownEditorCoordinatorDelegate> delegate) { m_delegate = std::move(delegate); }

    // --- Host operations ---
    // Replaces the whole text (not as user input), puts the caret at caretAt
    // clamped into the text and restyles every attribute at once.
    void setText(const QString& text, qsizetype caretAt = 0);
    // Clamped to the text.
    void select(Platform::TextRange range);
    void selectAndReveal(Platform::TextRange range);
    void revealCaret();
    // False when no heading of the outline matches the title.
    bool revealHeading(const QString& title);
    // 1-based; with a query, selects its first case-insensitive match on the line.
    bool revealLine(qsizetype line, const QString& query = {});
    // Carries out one request of the reveal queue.
    void reveal(const EditorReveal& request);
    MarkdownFormatState formatState();
    void perform(const MarkdownEditorCommand& command);
    // Restyles only when the style or the services (by fingerprint) changed.
    void update(const MarkdownEditorConfiguration& config);

    // In-note find matches. Setting paints them at once; painting only adds
    // colour, clearing restyles to remove it.
    const QList<Platform::TextRange>& findHighlights() const { return m_findHighlights; }
    void setFindHighlights(QList<Platform::TextRange> ranges);
    void applyFindHighlights();
    void clearFindHighlights();

    // --- The restyle loop ---
    // One pass on a later turn of the main queue; changes of one turn share it.
    void scheduleRestyle();
    // The pending pass, now; the queued work item then does nothing.
    void restyleNow();
    bool isScheduled() const;
    bool isRestyled() const { return m_isRestyled; }
    // The next pass is full and rewrites every attribute, as for a picture
    // that became ready whose blocks are not known.
    void attachmentDidBecomeReady();
    // A picture announced as ready (any note's): the blocks of this note
    // that wait for one are restyled, and only those, once the text is
    // styled and settled. A note that waits for none does nothing.
    void picturesDidArrive();
    bool isAwaitingPictures() const { return !m_awaitingPictures.isEmpty(); }
    // Of the selection, or of the whole text when nothing is selected (cached per text revision).
    MarkdownTextStatistics measureStatistics();
    qint64 textRevision() const { return m_textRevision; }

    // Diagnostics only; the editor never reads them.
    int fullStylePassCount() const { return m_fullStylePassCount; }
    int selectionStylePassCount() const { return m_selectionStylePassCount; }
    // Of the full passes, those that restyled only the blocks an edit changed.
    int incrementalStylePassCount() const { return m_incrementalStylePassCount; }
    // Of those, the ones that restyled the edited block only around the edit.
    int partialBlockPassCount() const { return m_partialBlockPassCount; }
    int statisticsMeasurementCount() const { return m_statisticsMeasurementCount; }
    // Passes that restyled only the blocks waiting for a picture.
    int pictureStylePassCount() const { return m_pictureStylePassCount; }

    // --- Fence colouring ---
    // A pass colours the fences near the view and a little more; the others
    // near it are coloured afterwards a slice at a time on idle turns of the
    // main queue, and those far from it when the view comes near them, so a
    // note of many fences shows at once and colours only what is looked at.
    bool hasDeferredFences() const { return !m_deferredFences.isEmpty(); }
    // Colours every deferred fence at once.
    void colourDeferredFencesNow();
    // Colours at once the deferred fences meeting the range (what a copy
    // of it needs).
    void colourDeferredFencesIn(Platform::TextRange range);

    // --- Styling left for later ---
    // Opening a long note styles the blocks near the view and the caret
    // before the first paint and leaves the others as plain body text. Those
    // within a few screens of the view are styled a slice at a time on idle
    // turns of the main queue, from the view down first (a key pressed
    // meanwhile waits for one slice at most); those far from it when the
    // view comes near them (a scroll, a jump, a find match, the caret) or
    // when something needs them (a copy), so a long note styles only what is
    // looked at. What is styled is styled as one full pass styles it.
    bool hasDeferredStyling() const { return !m_deferredBlocks.isEmpty(); }
    // Idle slices are still to style blocks about the view.
    bool hasIdleStylingPending() const;
    // Styles every block left for later at once.
    void styleDeferredBlocksNow();
    // Styles at once the blocks left for later that meet the range.
    void styleDeferredBlocksIn(Platform::TextRange range);

    // --- Completion pop-ups ---
    void refreshInlineSelection();
    // Where no pop-up may open: code spans, fences and front matter.
    const QList<Platform::TextRange>& inlineCodeRanges();
    // Puts a chosen completion in place; false when refused (composing,
    // another document, a range that no longer fits, the text view refused).
    bool apply(const InlineReplacementRequest& request);

    // --- MarkdownTextViewDelegate ---
    void textViewDidChange(MarkdownTextView& view) override;
    void textViewDidChangeSelection(MarkdownTextView& view) override;
    void textViewDidChangeMarkedText(MarkdownTextView& view) override;
    void textViewWillBeginMarkedText(MarkdownTextView& view) override;
    void didToggleCheckbox(MarkdownTextView& view, qsizetype location) override;
    void didActivateWikiLink(MarkdownTextView& view, const QString& target,
                             const std::optional<QString>& heading) override;
    void didActivateTag(MarkdownTextView& view, const QString& tag) override;
    void didPerform(MarkdownTextView& view, const MarkdownEditorCommand& command) override;
    std::optional<QString> markdownForPastedImage(MarkdownTextView& view, const PastedImage& image) override;
    // The range as copied: hidden markers removed or replaced, no kerning and
    // no "Kelvo." attributes.
    std::optional<Platform::AttributedText> renditionFor(MarkdownTextView& view, Platform::TextRange range) override;
    bool handlePopUpKey(MarkdownTextView& view, const QKeyEvent& event) override;
    void textViewDidInsertNewline(MarkdownTextView& view) override;
    bool hasSettledStyling(MarkdownTextView& view, Platform::TextRange range) override;
    void textViewWillReveal(MarkdownTextView& view, Platform::TextRange range) override;

    // The copy rendition's rules over any styled text and its fragments.
    static std::optional<Platform::AttributedText> rendition(const Platform::AttributedText& text,
                                                             const MarkdownEditorFragmentStore& fragments,
                                                             Platform::TextRange range);

private:
    bool isBusy() const;
    // Whether the storage still holds the text the document was parsed
    // from: told by the character edits since, and only when some were made
    // to a text of the same length by comparing the texts.
    bool documentIsCurrent() const;
    // The document's text, read as the storage's while the two are equal:
    // the document may hold the last keys apart from its buffer, and reading
    // its text whole would write them in.
    const QString& documentText() const;
    // To be called with the document just parsed from the storage's text.
    void documentWasParsed(std::optional<MarkdownTextStatistics> statistics);
    // The whole-text statistics of the storage's text: those of the
    // document's text, carried across the edits made since its parse.
    MarkdownTextStatistics currentStatistics();
    void recomputeEditorState();
    void restylePass();
    void fullPass();
    // Restyles the blocks a re-parse changed and what depends on them; false
    // when the change needs a full pass. `before` is the block that held the
    // edit, taken before the re-parse.
    // `replacedPlain`: whether blocks the re-parse replaced were left plain
    // (they have no fragments to tell what they were).
    bool incrementalPass(const MarkdownDocument::BlockChange& change,
                         const std::optional<PartialRestyle::BlockBefore>& before, bool replacedPlain);
    // Restyles the given blocks (indices, sorted) over the storage's runs;
    // the change moves the fragments outside them. The active lines are
    // those of the editor state over the document's text. A narrowed block
    // among them is restyled only around its remade span.
    void restyleBlocks(const std::vector<qsizetype>& blocks, const MarkdownDocument::BlockChange& change,
                       const QList<Platform::TextRange>& activeLines, const QList<Platform::TextRange>& extraRanges,
                       const std::optional<PartialRestyle::Narrowed>& narrowed = std::nullopt);
    // Once no idle slice is left about the view (blocks and fences far from
    // it may still wait for it), the store as one list of its own size,
    // given to the view and the layout as well.
    void compactFragmentsWhenSettled();
    // Arms the storage's and the document's own buffers for the user's first
    // press in the view (see DeferredStyling.cpp).
    void reserveTextForTyping();
    // The end both passes share; the active lines are the pass's own.
    void finishPass(const QList<Platform::TextRange>& activeLines);
    // Writes the restyled ranges' styling (the fragments inside them, the
    // tables among the blocks) over the storage's runs.
    void writeRestyledRanges(const QList<Platform::TextRange>& ranges, const MarkdownEditorFragmentStore& store,
                             const std::vector<qsizetype>& blocks);
    // The characters on and around the screen.
    Platform::TextRange viewWindow() const;
    // The text `screens` screens above the view's top and as many below its
    // bottom, at least `leastMargin` characters each way; the screen is laid
    // out for it if it is not yet.
    Platform::TextRange screensAboutView(qsizetype screens, qsizetype leastMargin) const;
    // The first character on screen.
    qsizetype topOfView() const;
    std::optional<Platform::AttributedText> cachedCode(const MarkdownBlock& block) const;
    void scheduleDeferredFences(int delayMilliseconds);
    // Colours the deferred fences meeting the range until the budget is
    // spent (at least one; no budget: all of them) and restyles them.
    void colourDeferredFences(Platform::TextRange within, std::optional<qint64> budgetNanoseconds);
    // Idle work runs only over a styled, settled text: a pending pass or a
    // composition comes first.
    bool isSettledForIdleWork() const;
    // Drops from ids the blocks an edit took away, once per revision of the
    // text rather than on every slice.
    void keepLiveBlocks(QSet<qint64>& ids, qint64& checkedRevision) const;
    // Leaves a fence for the colouring near the view once typing pauses.
    void deferFence(qint64 blockID);
    // The blocks of a pass that wait for a picture, and those restyled that
    // no longer do (restyled: indices into the document's blocks; a block
    // restyled only in part keeps its place).
    void noteAwaitingPictures(const std::vector<qint64>& awaiting, const std::vector<qsizetype>& restyled = {},
                              std::optional<qsizetype> partlyRestyled = std::nullopt);
    // Restyles the blocks that wait for a picture, over a settled text.
    void restyleArrivedPictures();
    // The pass that opens a long note: the whole note parsed, the blocks
    // near the view and the caret styled, the rest left for later.
    // False when the note is short enough to be styled whole at once.
    bool openingPass(const QString& text);
    // New colours over a styled long note: the blocks near the view and the
    // caret are restyled now, the others keep their old colours until idle
    // slices restyle them, so that a colour well's drag step fits a frame.
    // False when the note is short enough to be restyled whole at once.
    bool colourPass();
    // Both passes' end: the blocks near the view and the caret restyled, the
    // others left for idle slices.
    void styleNearViewDeferringTheRest();
    void scheduleDeferredStyling(int delayMilliseconds);
    // Styles the deferred blocks meeting the range, from the view down,
    // until the budget is spent (at least one block; no budget: all of them).
    void styleDeferredBlocks(Platform::TextRange within, std::optional<qint64> budgetNanoseconds);
    // Whether the block holding the position is still left for later.
    bool isDeferredAt(qsizetype position) const;
    bool isDeferredIn(Platform::TextRange range) const;
    // The blocks left for later that idle slices style: those about the view.
    Platform::TextRange idleStylingWindow() const;
    // The view moved (a scroll, a resize): what it shows is styled before it
    // is painted, and the slices move with it.
    void viewDidMove(bool mayStyleNow);
    // The end of the idle slices about the view.
    void idleStylingDidSettle();
    // Which of the blocks about an edit were left plain, read before the
    // re-parse replaces them: old indexes from `first`.
    struct PlainAroundEdit {
        qsizetype first = 0;
        std::vector<bool> plain;
    };
    PlainAroundEdit plainAroundEdit(Platform::TextRange edited) const;
    static bool replacedPlainBlocks(const PlainAroundEdit& around, const MarkdownDocument::BlockChange& change);
    // A text change puts the next slice of idle work off until typing pauses.
    void holdDeferredWorkForTyping();
    // The coloured code of the given fences (indices into the document's
    // blocks), keyed as the styler looks it up.
    QHash<QString, Platform::AttributedText> highlightedCodeOf(const std::vector<qsizetype>& blocks);
    // Coloured code looked up in the cache or made by the highlighter.
    std::optional<Platform::AttributedText> colouredCode(const MarkdownBlock& block);
    void dropHighlightsOfGoneBlocks();
    Platform::TextAttributes bodyBaseAttributes() const;
    void noteEditedCharacters(Platform::TextRange edited, qsizetype changeInLength);
    void restyleSelectionNow();
    QHash<QString, Platform::AttributedText> highlightedCode(const MarkdownDocument& document);
    // The characters changed since the last pass, widened by one on each
    // side (RestyleRanges::changedTextRange); read before the document is
    // parsed again, while it still holds the last pass's text.
    Platform::TextRange changedSinceLastPass() const;
    void applyStyled(const Platform::AttributedText& styled, const QList<Platform::TextRange>& activeLines,
                     bool forceAllAttributes, Platform::TextRange changed);
    struct SavedView {
        Platform::TextRange selection;
        std::optional<QPoint> scrollOrigin;
    };
    SavedView saveView() const;
    void restore(const SavedView& saved);
    void refreshOutline();
    void publishStatisticsIfChanged();
    bool taskIsDone(qsizetype location) const;
    void traceStorage(const char* label) const;
    void trace(const Platform::AttributedText& final) const;

    MarkdownTextView& m_textView;
    MarkdownEditorConfiguration m_config;
    std::shared_ptr<MarkdownEditorAttachmentFactory> m_attachmentFactory;
    MarkdownDocument m_document;
    MarkdownEditorFragmentStore m_fragments;
    // The attribute sets the restyles write, one list for equal sets.
    Platform::TextAttributesPool m_attributeSets;
    MarkdownTextStatistics m_statistics;
    MarkdownSourceEditorState m_editorState;
    // What the editor state and the inline selection were last worked out
    // for (the storage's revision and length, the selection, and for the inline
    // selection whether the view is busy and the fragments' revision): the
    // caret's line in a note that is one long line takes megabytes to find,
    // and a keystroke asks for both several times over the same text.
    struct CaretKey {
        quint64 revision = 0;
        qsizetype length = 0;
        Platform::TextRange selection;
        bool isBusy = false;
        qint64 fragmentRevision = 0;
        friend bool operator==(const CaretKey&, const CaretKey&) = default;
    };
    CaretKey caretKey() const;
    std::optional<CaretKey> m_editorStateKey;
    // activeLineRanges of the editor state over the text view's text, made
    // when first asked for that state.
    const QList<Platform::TextRange>& caretActiveLines();
    QList<Platform::TextRange> m_caretActiveLines;
    std::optional<CaretKey> m_caretActiveLinesKey;
    std::optional<CaretKey> m_inlineSelectionKey;
    mutable QList<OutlineEntry> m_outlineEntries;
    // Set by each pass: the entries are read again from the document's text.
    mutable bool m_outlineIsDue = true;
    QHash<QString, Platform::AttributedText> m_codeCache;
    qsizetype m_codeCacheCharacters = 0;
    // Ids of the fences a pass left uncoloured.
    QSet<qint64> m_deferredFences;
    qint64 m_deferredFencesRevision = -1; // the text revision their ids were checked against
    std::unique_ptr<QTimer> m_fenceTimer;
    // Ids of the blocks an opening pass left as plain text.
    QSet<qint64> m_deferredBlocks;
    qint64 m_deferredBlocksRevision = -1; // the text revision their ids were checked against
    // Block indexes, at one text revision, between which no block is left
    // plain: from `top` to `below` (the view down) and from the first block
    // to `above`. Each idle slice goes on where the last stopped instead of
    // walking again every block styled so far (a walk of the whole note per
    // slice). Only leaving blocks plain again makes it stale.
    struct DeferredScan {
        qint64 revision = -1;
        qsizetype top = 0;
        qsizetype below = 0;
        qsizetype above = 0;
    };
    DeferredScan m_deferredScan;
    std::unique_ptr<QTimer> m_styleTimer;
    // Characters a screen showed when last measured, standing for the
    // screen where a reveal will land.
    mutable qsizetype m_screenCharacters = 4096;
    // Set by an opening: once the idle slices about the view are done, the
    // memory its passes freed goes back.
    bool m_releasesWhenIdle = false;
    // Where a reveal is about to take the view, while it is styled.
    std::optional<Platform::TextRange> m_revealing;
    // Passes and slices under way: the scrolls they make themselves (putting
    // the view back) are no approach of the view.
    int m_stylingDepth = 0;
    // Ids of the blocks whose diagram or formula the services have not
    // drawn yet; a picture announced as ready restyles these alone.
    QSet<qint64> m_awaitingPictures;
    qint64 m_awaitingPicturesRevision = -1; // the text revision their ids were checked against
    // A picture arrived while a pass was due: restyle the waiting blocks after it.
    bool m_picturesArrived = false;
    // Characters a slice styles, sized by the last slice to fit its budget.
    qsizetype m_sliceCharacters = 16384;
    // Set by setText: the next full pass is an opening and may leave blocks for later.
    bool m_isOpening = false;
    // No copy of the note's text is kept here: the storage edits its text in
    // place only while nothing else holds it, and a copy would make every
    // keystroke copy the whole note. The text of the last pass is the
    // document's until the next parse, and only its length outlives it.
    bool m_documentIsLastPass = false;
    qsizetype m_lastPassLength = 0;
    // The storage's character revision when the document was parsed from
    // it; none at first: the document starts as the empty text's, and the
    // text view's first text is compared with it.
    mutable std::optional<quint64> m_documentCharacterRevision;
    // Covers every character edit since the last full or incremental pass.
    std::optional<Platform::TextRange> m_editedRange;
    QList<Platform::TextRange> m_lastActiveLines;
    // The selection the last pass styled for.
    Platform::TextRange m_lastSelection;
    bool m_isRestyled = false;
    // Cleared by a change of colours alone: the next full pass rewrites only
    // the runs it changes rather than every attribute.
    bool m_rewritesAllAttributes = true;
    MarkdownParseOptions m_parseOptions;
    qint64 m_textRevision = 0;
    qint64 m_cachedStatisticsRevision = -1;
    MarkdownTextStatistics m_cachedDocumentStatistics;
    // Those of the document's text, once measured.
    std::optional<MarkdownTextStatistics> m_parsedTextStatistics;
    // How much of both ends of the document's text every character edit
    // since its parse has left alone.
    CoordinatorText::CommonEnds m_unchangedSinceParse = CoordinatorText::untouchedEnds;
    qint64 m_cachedFenceRevision = -1;
    QList<qsizetype> m_cachedFenceLineStarts;
    // Each fence's coloured code by block id: a block kept by a re-parse
    // keeps its id and its code, so nothing is looked up again when text
    // above it moves it. Ids of blocks gone are dropped now and then.
    QHash<qint64, Platform::AttributedText> m_highlightedByBlock;
    qsizetype m_highlightedAfterPrune = 0;
    std::optional<Platform::TextRange> m_lastFormulaUnderCaret;
    int m_fullStylePassCount = 0;
    int m_selectionStylePassCount = 0;
    int m_incrementalStylePassCount = 0;
    int m_partialBlockPassCount = 0;
    int m_statisticsMeasurementCount = 0;
    int m_pictureStylePassCount = 0;
    qreal m_maximumEmbedWidth = 720;
    QList<Platform::TextRange> m_findHighlights;
    std::weak_ptr<MarkdownEditorCoordinatorDelegate> m_delegate;
    const QString m_documentId;
    InlineSelectionTracker m_inlineTracker;
    std::unique_ptr<RestyleScheduler> m_scheduler;
    // What the last pass replaced, freed once the new pass is on screen.
    std::unique_ptr<RetiredPassRelease> m_retiredPass;
    QMetaObject::Connection m_attachmentReadyConnection;
    // The text view holds its delegate weakly; this token's lifetime is the
    // coordinator's, so the text view's reference dies with it.
    std::shared_ptr<int> m_lifetime;
    // Waits for the user's first reach into the view (see reserveTextForTyping).
    QPointer<QObject> m_typingWatch;
};

} // namespace MarkdownEngine
