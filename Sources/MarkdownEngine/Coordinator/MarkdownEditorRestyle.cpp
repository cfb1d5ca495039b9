// The restyle loop of the editor coordinator: scheduling, the full pass, the
// selection-only pass, statistics, outline and the style trace.

#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include "MarkdownEngine/Coordinator/CodeCacheKey.h"
#include "MarkdownEngine/Coordinator/CoordinatorText.h"
#include "MarkdownEngine/Coordinator/IdleSlices.h"
#include "MarkdownEngine/Coordinator/RestyleRanges.h"
#include "MarkdownEngine/Coordinator/RestyleScheduler.h"
#include "MarkdownEngine/Coordinator/RetiredPassRelease.h"

#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QScopedValueRollback>
#include <QtCore/QSet>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace MarkdownEngine {

using Platform::AttributedText;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;

namespace {

// Roles whose look depends on where the caret is.
bool isSelectionSensitive(Role role)
{
    switch (role) {
    case Role::headingMarker:
    case Role::blockquoteMarker:
    case Role::listMarker:
    case Role::fenceMarker:
    case Role::fenceInfo:
    case Role::codeMarker:
    case Role::linkMarker:
    case Role::linkDestination:
    case Role::table:
    case Role::tableRule:
    case Role::tableAlignment:
    case Role::imageEmbed:
    case Role::imageAlt:
    case Role::latex:
    case Role::directive:
    case Role::directiveMarker:
    case Role::footnoteMarker:
    case Role::emphasisMarker:
    case Role::escapeMarker:
        return true;
    default:
        return false;
    }
}

// KELVO_FULL_RESTYLE=1 runs every pass over the whole note, to compare.
bool restylesWhole()
{
    static const bool whole = qEnvironmentVariable("KELVO_FULL_RESTYLE") == QLatin1String("1");
    return whole;
}

} // namespace

void MarkdownEditorCoordinator::scheduleRestyle()
{
    m_scheduler->scheduleRestyle();
}

void MarkdownEditorCoordinator::restyleNow()
{
    m_scheduler->restyleNow();
}

bool MarkdownEditorCoordinator::isScheduled() const
{
    return m_scheduler->isScheduled();
}

void MarkdownEditorCoordinator::attachmentDidBecomeReady()
{
    m_isRestyled = false;
    m_scheduler->scheduleRestyle();
}

// Reached through the scheduler, which has already dropped the pass when the
// text view is busy.
void MarkdownEditorCoordinator::restylePass()
{
    const QScopedValueRollback styling(m_stylingDepth, m_stylingDepth + 1);
    // Characters written over with the same ones (a composition committing
    // what it replaced) leave the text as the last pass styled it, but not
    // the storage's attributes over them: they take the edit's road.
    if (m_isRestyled && !m_editedRange && documentIsCurrent() && m_document.options() == m_parseOptions) {
        restyleSelectionNow();
        m_textView.refreshTypingAttributesAtCaret();
    } else {
        fullPass();
    }
    if (m_picturesArrived && isSettledForIdleWork())
        restyleArrivedPictures();
    // Spell checking waits for the styling, which tells prose from code.
    m_textView.spellingContextDidChange();
}

void MarkdownEditorCoordinator::fullPass()
{
    const bool rewritesAll = std::exchange(m_rewritesAllAttributes, true);
    const QString text = m_textView.text();
    if (std::exchange(m_isOpening, false) && !restylesWhole() && openingPass(text))
        return;
    const bool forceAllAttributes = !m_isRestyled && rewritesAll;
    const TextRange changed = changedSinceLastPass();
    if (!documentIsCurrent() || m_editedRange || m_document.options() != m_parseOptions) {
        // Carried over while the document still holds the text they count.
        std::optional<MarkdownTextStatistics> statistics;
        if (m_parsedTextStatistics)
            statistics = currentStatistics();
        if (restylesWhole()) {
            MarkdownDocument parsed = MarkdownDocument::parse(text, m_parseOptions);
            m_retiredPass->retire(std::exchange(m_document, std::move(parsed)));
            documentWasParsed(std::move(statistics));
        } else {
            // The storage holds the last pass's styling of the previous
            // text, moved along by the edit: only then can a pass build on it.
            const bool builds = m_isRestyled && !m_config.rawSourceMode && m_lastPassLength > 0 && m_documentIsLastPass
                                && m_document.options() == m_parseOptions;
            MarkdownDocument::BlockChange change;
            // All but the spans of the block the edit is in: the re-parse
            // takes the previous document, and the pass may restyle that
            // block only around the span the re-parse made again.
            // A block still left plain by an opening has no fragments to
            // keep: it is restyled whole.
            std::optional<PartialRestyle::BlockBefore> before;
            if (builds && m_editedRange && !isDeferredAt(m_editedRange->location))
                before = PartialRestyle::blockBefore(m_document, m_editedRange->location);
            // Blocks left plain about the edit have no fragments to tell the
            // pass what the re-parse replaced.
            const PlainAroundEdit plainAround
                = builds && m_editedRange ? plainAroundEdit(*m_editedRange) : PlainAroundEdit();
            // Every character edit since the last pass lies in the edited
            // range, so the parse compares that much of the texts, not all.
            if (m_editedRange && m_documentIsLastPass)
                m_document
                    = MarkdownDocument::parse(text, m_parseOptions, std::move(m_document), *m_editedRange, &change);
            else
                m_document = MarkdownDocument::parse(text, m_parseOptions, std::move(m_document), &change);
            documentWasParsed(std::move(statistics));
            if (builds && !change.isWhole
                && incrementalPass(change, before,
                                   m_editedRange ? replacedPlainBlocks(plainAround, change) : hasDeferredStyling()))
                return;
        }
    }
    recomputeEditorState();
    // The document's own text, not the storage's: the styled text shares
    // it until it is retired after the paint, and a storage sharing its
    // buffer would copy the whole note at the next key.
    const MarkdownASTStyler::Request request(m_document, m_editorState, m_config, m_attachmentFactory,
                                             m_maximumEmbedWidth, highlightedCode(m_document));
    MarkdownASTStyler::Result result = MarkdownASTStyler::style(request);
    ++m_fullStylePassCount;
    m_awaitingPictures = QSet<qint64>(result.awaitingPictures.begin(), result.awaitingPictures.end());
    m_awaitingPicturesRevision = m_textRevision;
    // Every block is styled now, those an opening left plain too.
    m_deferredBlocks.clear();
    applyStyled(result.attributedString, result.activeLines, forceAllAttributes, changed);
    // The storage took what it needed; the rest is freed after the paint.
    m_retiredPass->retire(std::move(result.attributedString));

    // Held here, the old store outlives the copies the text view and the
    // layout manager drop below.
    m_retiredPass->retire(m_fragments);
    m_fragments = result.fragments;
    m_textView.setFragments(m_fragments);
    m_textView.markdownLayoutManager().update(m_fragments, m_config.theme);
    finishPass(result.activeLines);
}

// What every full or incremental pass ends with, once the storage, the
// fragments and the layout hold its styling: the state the next pass builds
// on, then what follows the styling (outline, statistics, find, typing).
void MarkdownEditorCoordinator::finishPass(const QList<TextRange>& activeLines)
{
    m_textView.refreshWritingModes(true, true);

    m_documentIsLastPass = true;
    m_lastPassLength = m_document.textLength();
    m_editedRange.reset();
    m_lastActiveLines = activeLines;
    m_lastSelection = m_textView.selectedRange();
    m_lastFormulaUnderCaret = MarkdownASTStyler::formulaUnderSelection(m_editorState, m_fragments);
    m_isRestyled = true;

    refreshOutline();
    publishStatisticsIfChanged();
    applyFindHighlights();
    m_textView.refreshTypingAttributesAtCaret();
    traceStorage("end-of-pass");
}

// The coloured code of the fences near the view, of those coloured before,
// and of the first others up to a budget, the table by block id made afresh;
// the rest are left to the deferred colouring.
QHash<QString, AttributedText> MarkdownEditorCoordinator::highlightedCode(const MarkdownDocument& document)
{
    // Small notes are coloured whole in the pass: the fences out of the
    // view's window too, up to this much code. A long note colours none of
    // them: they wait for the view (and each of them, without a language,
    // has its language guessed over every grammar).
    constexpr qsizetype synchronousCharacters = 8192;
    constexpr qsizetype colouredWholeCharacters = qsizetype(1) << 16;
    QHash<QString, AttributedText> result;
    m_highlightedByBlock.clear();
    m_deferredFences.clear();
    // A highlighter still to load its engine would hold up the first paint:
    // then every fence is coloured after it.
    const std::shared_ptr<SyntaxHighlighter>& highlighter = m_config.services.syntaxHighlighter;
    const TextRange near = highlighter && !highlighter->isReady() ? TextRange{} : viewWindow();
    qsizetype spent = (highlighter && !highlighter->isReady()) || document.textLength() > colouredWholeCharacters
                          ? synchronousCharacters
                          : 0;
    for (const MarkdownBlockPointer& pointer : document.blocks()) {
        const MarkdownBlock& block = *pointer;
        const TextRange content = block.contentRange();
        if (!block.kind().isFence() || content.length <= 0)
            continue;
        const QString key = MarkdownASTStyler::codeKey(block);
        std::optional<AttributedText> coloured = cachedCode(block);
        if (!coloured) {
            const bool isNear = content.intersects(near);
            if (!isNear && spent >= synchronousCharacters) {
                m_deferredFences.insert(block.id());
                continue;
            }
            if (!isNear)
                spent += content.length;
            coloured = colouredCode(block);
        }
        if (coloured) {
            m_highlightedByBlock.insert(block.id(), *coloured);
            result.emplace(key, std::move(*coloured));
        }
    }
    m_highlightedAfterPrune = m_highlightedByBlock.size();
    if (!m_deferredFences.isEmpty())
        scheduleDeferredFences(IdleSlices::afterFirstPaintMilliseconds);
    return result;
}

MarkdownEditorCoordinator::SavedView MarkdownEditorCoordinator::saveView() const
{
    return SavedView{m_textView.selectedRange(),
                     QPoint(m_textView.horizontalScrollBar()->value(), m_textView.verticalScrollBar()->value())};
}

void MarkdownEditorCoordinator::restore(const SavedView& saved)
{
    const TextRange selection = CoordinatorText::clamped(saved.selection, m_textView.text().size());
    if (selection != m_textView.selectedRange())
        m_textView.setSelectedRange(selection, false);
    if (saved.scrollOrigin) {
        m_textView.horizontalScrollBar()->setValue(saved.scrollOrigin->x());
        m_textView.verticalScrollBar()->setValue(saved.scrollOrigin->y());
    }
}

TextRange MarkdownEditorCoordinator::changedSinceLastPass() const
{
    const QString& text = m_textView.text();
    // Only a setText or the first pass leaves no last pass: from the empty text.
    if (!m_documentIsLastPass)
        return RestyleRanges::changedTextRange(text, QStringView());
    // Every character edit since lies in the edited range.
    if (!m_editedRange)
        return {};
    // The document's text read around the edit only: it may hold the last
    // keys apart from its buffer.
    const TextRange edited = *m_editedRange;
    const qsizetype lastLength = m_document.textLength();
    const qsizetype lastStop = edited.end() - (text.size() - lastLength);
    if (edited.location < 0 || edited.length < 0 || edited.end() > text.size() || lastStop < edited.location
        || lastStop > lastLength)
        return RestyleRanges::changedTextRange(text, m_document.text());
    return RestyleRanges::changedTextRange(text, lastLength,
                                           m_document.textIn(TextRange::fromBounds(edited.location, lastStop)), edited);
}

// Rewrites the dirty lines and, besides them, every range where the storage's
// attributes differ from the styled text's: a third backtick or a closing
// front-matter "---" restyles lines far from the edit, and the storage must
// end every pass equal to the styled text.
void MarkdownEditorCoordinator::applyStyled(const AttributedText& styled, const QList<TextRange>& activeLines,
                                            bool forceAllAttributes, TextRange changed)
{
    Platform::TextStorage& storage = m_textView.textStorage();
    const SavedView saved = saveView();
    m_textView.setApplyingStyle(true);
    storage.beginEditing();
    const TextRange dirty = RestyleRanges::dirtyRange(storage.string(), m_lastActiveLines, activeLines, changed);
    if (storage.string() == styled.string()) {
        const QList<TextRange> ranges
            = RestyleRanges::rangesToRewrite(storage.attributedText(), styled, dirty, forceAllAttributes);
        RestyleRanges::copyAttributes(styled, ranges, storage);
    } else {
        storage.setAttributedText(styled);
    }
    // The styled text already carries its tables' column layout.
    storage.endEditing();
    restore(saved);
    m_textView.setApplyingStyle(false);
    recomputeEditorState();
    trace(styled);
}

void MarkdownEditorCoordinator::restyleSelectionNow()
{
    recomputeEditorState();
    const QList<TextRange> activeLines = MarkdownASTStyler::activeLineRanges(m_editorState, documentText());
    const std::optional<TextRange> formula = MarkdownASTStyler::formulaUnderSelection(m_editorState, m_fragments);
    if (activeLines == m_lastActiveLines && formula == m_lastFormulaUnderCaret)
        return;
    const auto finish = [&] {
        m_lastActiveLines = activeLines;
        m_lastSelection = m_textView.selectedRange();
        m_lastFormulaUnderCaret = formula;
    };
    const QList<TextRange> affected = activeLines + m_lastActiveLines;
    // Asked of the fragments on the affected lines only, not of every one.
    const bool sensitive = std::any_of(affected.begin(), affected.end(), [&](TextRange line) {
        return m_fragments.containsFragment(line, [](const MarkdownEditorFragment& fragment) {
            return fragment.isHidden || isSelectionSensitive(fragment.role);
        });
    });
    if (!m_config.markers.revealsMarkersOnActiveLine || m_config.rawSourceMode || !sensitive)
        return finish();

    const std::vector<qsizetype> blocks = MarkdownASTStyler::blocksOnLines(m_document, affected);
    MarkdownASTStyler::Request request(m_document, m_editorState, m_config, m_attachmentFactory, m_maximumEmbedWidth,
                                       highlightedCodeOf(blocks));
    request.text = documentText();
    const MarkdownASTStyler::SelectionResult answer = MarkdownASTStyler::blockFragments(request, blocks, affected);
    noteAwaitingPictures(answer.awaitingPictures, blocks);
    if (answer.ranges.isEmpty())
        return finish();

    const MarkdownEditorFragmentStore answered(answer.fragments);
    const std::vector<MarkdownEditorFragment>& newFragments = answered.fragments();
    std::vector<MarkdownEditorFragment> inPlace;
    // An empty fragment (an empty table cell) of an answered block is
    // answered again too: kept, it would stand twice in the store.
    const auto isAnswered = [&](const MarkdownEditorFragment& fragment) {
        return std::any_of(answer.ranges.begin(), answer.ranges.end(),
                           [&](TextRange range) { return fragment.isMadeWithin(range); });
    };
    const MarkdownEditorFragmentStore store = m_fragments.replacing(
        std::vector<TextRange>(answer.ranges.begin(), answer.ranges.end()), std::numeric_limits<qsizetype>::max(), 0,
        [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
            if (!isAnswered(fragment))
                return fragment;
            inPlace.push_back(fragment);
            return std::nullopt;
        },
        newFragments);
    if (inPlace == newFragments)
        return finish();

    // The road the incremental pass takes: each range styled from the body
    // base with the lists its fragments share, tables aligned, and only the
    // runs that differ written. A caret entering a line a megabyte long
    // answers tens of thousands of markers, and a list of its own for each
    // of them would make every merge a new one.
    writeRestyledRanges(answer.ranges, store, blocks);

    m_fragments = store;
    m_textView.setFragments(store);
    m_textView.markdownLayoutManager().updateSelection(
        store, std::vector<TextRange>(answer.ranges.begin(), answer.ranges.end()));
    m_textView.refreshWritingModes(true, true);
    applyFindHighlights();
    ++m_selectionStylePassCount;
    finish();
}

// The same base a full pass gives body text, so a restyled line looks
// exactly like one styled by a full pass.
Platform::TextAttributes MarkdownEditorCoordinator::bodyBaseAttributes() const
{
    const QFont bodyFont = MarkdownASTStyler::bodyFont(m_config);
    return Platform::TextAttributes{{Platform::TextAttribute::font, bodyFont},
                                    {Platform::TextAttribute::foregroundColor, m_config.theme.bodyText},
                                    {Platform::TextAttribute::paragraphStyle,
                                     MarkdownASTStyler::bodyParagraphStyle(m_config, bodyFont.pointSizeF())}};
}

MarkdownTextStatistics MarkdownEditorCoordinator::currentStatistics()
{
    if (!m_parsedTextStatistics)
        m_parsedTextStatistics = m_document.statistics(TextRange{0, m_document.textLength()}, false);
    if (documentIsCurrent())
        return *m_parsedTextStatistics;
    // A keystroke changes a line or two: carry the rest of the counts over,
    // reading the document's text around the edit only.
    return CoordinatorText::updatedStatistics(
        *m_parsedTextStatistics, m_document.textLength(),
        [&](TextRange range) {
            const QString before = m_document.textIn(range);
            return MarkdownTextStatistics::measure(before, TextRange{0, before.size()}, false);
        },
        m_textView.text(), m_unchangedSinceParse);
}

MarkdownTextStatistics MarkdownEditorCoordinator::measureStatistics()
{
    const QString& text = m_textView.text();
    const TextRange selection = CoordinatorText::clamped(m_textView.selectedRange(), text.size());
    if (selection.length == 0) {
        if (m_cachedStatisticsRevision != m_textRevision) {
            m_cachedDocumentStatistics = currentStatistics();
            m_cachedStatisticsRevision = m_textRevision;
            ++m_statisticsMeasurementCount;
        }
        return m_cachedDocumentStatistics;
    }
    ++m_statisticsMeasurementCount;
    return MarkdownTextStatistics::measure(text, selection, true);
}

void MarkdownEditorCoordinator::publishStatisticsIfChanged()
{
    const MarkdownTextStatistics measured = measureStatistics();
    if (measured == m_statistics)
        return;
    m_statistics = measured;
    if (const auto host = delegate())
        host->didChangeStatistics(*this, m_statistics);
}

// The outline is due for the text of this pass, the document's until the
// next; the entries follow when read.
void MarkdownEditorCoordinator::refreshOutline()
{
    m_outlineIsDue = true;
}

const QList<OutlineEntry>& MarkdownEditorCoordinator::outlineEntries() const
{
    if (m_outlineIsDue) {
        m_outlineEntries = MarkdownOutline::entries(documentText());
        m_outlineIsDue = false;
    }
    return m_outlineEntries;
}

// --- Style trace ---

namespace {

bool isTracing()
{
    return qEnvironmentVariableIsSet("KELVO_TRACE_STYLE");
}

// 15 points give "15.0".
QString pointSize(double size)
{
    QString written = QString::number(size, 'g', 15);
    if (!written.contains(u'.') && !written.contains(u'e') && !written.contains(u'n') && !written.contains(u'i'))
        written += QStringLiteral(".0");
    return written;
}

QString fontKey(const QFont& font)
{
    return font.family() + u'@' + pointSize(font.pointSizeF());
}

// "runs=<distinct fonts> <sorted fonts joined by ,>", then with samples the
// first six font runs as start:size.
QString describe(const AttributedText& text, bool withSamples)
{
    QSet<QString> distinct;
    QStringList samples;
    text.forEachValue(
        Platform::TextAttribute::font, text.fullRange(), [&](TextRange run, const Platform::AttributeValue* value) {
            const QFont* font = value ? std::get_if<QFont>(value) : nullptr;
            if (font)
                distinct.insert(fontKey(*font));
            if (samples.size() < 6)
                samples.append(QString::number(run.location) + u':' + pointSize(font ? font->pointSizeF() : 0.0));
        });
    QStringList sorted(distinct.begin(), distinct.end());
    sorted.sort();
    QString line = QStringLiteral("runs=") + QString::number(sorted.size()) + u' ' + sorted.join(u',');
    if (withSamples)
        line += QStringLiteral(" samples=") + samples.join(u' ');
    return line;
}

void writeTrace(const QString& line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void MarkdownEditorCoordinator::traceStorage(const char* label) const
{
    if (!isTracing())
        return;
    writeTrace(QStringLiteral("[trace] ") + QLatin1String(label) + u' '
               + describe(m_textView.textStorage().attributedText(), false));
}

void MarkdownEditorCoordinator::trace(const AttributedText& final) const
{
    if (!isTracing())
        return;
    writeTrace(QStringLiteral("[trace] final   ") + describe(final, true));
    writeTrace(QStringLiteral("[trace] storage ") + describe(m_textView.textStorage().attributedText(), true));
}

} // namespace MarkdownEngine
