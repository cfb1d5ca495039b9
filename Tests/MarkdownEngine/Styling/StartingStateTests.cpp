/*
 * Pins what the editor's state structs hold before any text has been parsed, styled or shown, and
 * one rule of the base paragraph style. The structs are built without arguments and their fields
 * read directly, so no coordinator, view or layout manager has to run.
 */
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/Styling/MarkdownEditorStartingState.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

// Every cache starts unfilled: its revision is -1 while the counters it is
// compared with start at 0.
TEST(StartingState, CoordinatorStartsWithEmptyCachesAndStatistics)
{
    const MarkdownEditorCoordinatorState state;
    EXPECT_TRUE(state.fragments.isEmpty());
    EXPECT_EQ(state.statistics, MarkdownTextStatistics::empty());
    // One sum stands for three zero checks, which works as long as no count is negative.
    EXPECT_EQ(state.statistics.words + state.statistics.characters + state.statistics.cjkCharacters, 0);
    EXPECT_FALSE(state.statistics.isSelection);
    EXPECT_EQ(state.cachedDocumentStatistics, MarkdownTextStatistics::empty());
    EXPECT_TRUE(state.editorState.selectedRanges.isEmpty());
    EXPECT_TRUE(state.editorState.selectedLineRanges.isEmpty());
    EXPECT_EQ(state.parseOptions, MarkdownParseOptions::default_());
    EXPECT_EQ(state.textRevision, 0);
    // Starting at 0 would match the text revision, and the empty statistics would pass for an
    // up-to-date measurement of the first text.
    EXPECT_EQ(state.cachedStatisticsRevision, -1);
    EXPECT_EQ(state.cachedFenceRevision, -1);
    EXPECT_EQ(state.cachedCodeRangesRevision, -1);
    EXPECT_LT(state.cachedStatisticsRevision, state.textRevision);
    // An absent value differs from an empty string: no outline text has been recorded yet, as
    // opposed to one recorded for an empty document.
    EXPECT_FALSE(state.lastOutlineText.has_value());
    EXPECT_FALSE(state.lastFormulaUnderCaret.has_value());
    EXPECT_EQ(state.fullStylePassCount + state.selectionStylePassCount + state.statisticsMeasurementCount, 0);
    EXPECT_EQ(state.maximumEmbedWidth, 720);
    EXPECT_FALSE(state.scheduled);
    EXPECT_FALSE(state.isRestyled);
    // The delegate is held weakly, so the state does not keep it alive, and one that was never set
    // reads as expired.
    EXPECT_TRUE(state.delegate.expired());
    EXPECT_FALSE(state.inlineSelection.has_value());
    EXPECT_FALSE(bool(state.attachmentReadyObserver));
}

TEST(StartingState, RevealQueueTextViewAndLayoutManager)
{
    const EditorRevealsState reveals;
    EXPECT_EQ(reveals.generation, 0);
    EXPECT_TRUE(reveals.queue.isEmpty());

    const MarkdownTextViewState view;
    EXPECT_TRUE(view.editorDelegate.expired());
    // Compared with the default configuration instead of a number, so the check follows a change
    // of the default size.
    EXPECT_EQ(view.config.bodySize, MarkdownEditorConfiguration::default_().bodySize);
    EXPECT_TRUE(view.fragments.isEmpty());
    EXPECT_EQ(view.fragmentRevision, 0);
    // These depths start at 0, meaning no transaction or keyboard input is open.
    EXPECT_EQ(view.inputTransactionDepth + view.keyboardInputDepth + view.selectionTransactionDepth, 0);
    EXPECT_FALSE(view.returnGuard.has_value());
    EXPECT_EQ(view.spellingStateTag, 0);

    const MarkdownTextViewLayoutManagerState layout;
    // The layout manager's state has a configuration of its own, which must start with the same
    // body size as the view's.
    EXPECT_EQ(layout.config.bodySize, MarkdownEditorConfiguration::default_().bodySize);
    EXPECT_TRUE(layout.attachments.empty());
    EXPECT_TRUE(layout.collapsed.isEmpty());
    EXPECT_TRUE(layout.decorationsByRole.isEmpty());
    EXPECT_TRUE(layout.lineMetrics.isEmpty());

    const MarkdownEditorViewState editorView;
    EXPECT_FALSE(editorView.focusesOnFirstAttachment);
    EXPECT_FALSE(editorView.didFocusOnAttachment);
}

// Paragraph styles wrap by words; the mode takes part in equality.
TEST(StartingState, ParagraphStylesWrapByWords)
{
    const auto style = MarkdownASTStyler::baseParagraphStyle(MarkdownEditorConfiguration::default_(), 15);
    EXPECT_EQ(style.lineBreakMode(), Platform::LineBreakMode::byWordWrapping);
    // The copy differs in the line break mode alone, so only that can make the two unequal. If
    // equality ignored the mode, a change of wrapping would look like no change.
    Platform::TextParagraphStyle clipped = style;
    clipped.setLineBreakMode(Platform::LineBreakMode::byClipping);
    EXPECT_FALSE(clipped == style);
}
