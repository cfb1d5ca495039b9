#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Coordinator/EditorReveals.h>
#include <MarkdownEngine/Coordinator/InlineSelection.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h>
#include <MarkdownEngine/Core/MarkdownEditorAttachment.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <MarkdownEngine/Parser/MarkdownParseOptions.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>
#include <MarkdownEngine/TextView/MarkdownTextViewDelegate.h>

#include <Platform/Text/AttributedText.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>

// The stored state of the live editor's objects with the values every one of
// them starts from. The editor's classes hold one of these each, so a
// constructor only replaces what it must (its text, its selection, the host's
// configuration) and every cache starts out unfilled: revisions at -1 while
// the counters they are compared with start at 0.
namespace MarkdownEngine {

struct EditorRevealsState {
    qint64 generation = 0;     // raised by one with each request
    QList<EditorReveal> queue; // not yet carried out, first in first out
};

struct MarkdownEditorCoordinatorState {
    MarkdownEditorFragmentStore fragments = MarkdownEditorFragmentStore::empty();
    // Of the whole note or of the selection, as last told to the host.
    MarkdownTextStatistics statistics = MarkdownTextStatistics::empty();
    // Replaced by a snapshot of the text view's selection when the coordinator is made.
    MarkdownSourceEditorState editorState = MarkdownSourceEditorState::none();
    QList<OutlineEntry> outlineEntries;
    // Coloured fence code by code key, kept from pass to pass.
    QHash<QString, Platform::AttributedText> codeCache;
    QString lastText;
    QList<Platform::TextRange> lastActiveLines;
    bool scheduled = false;
    // While false, the next restyle is a full pass.
    bool isRestyled = false;
    // Replaced by the configuration's parse options when the coordinator is made.
    MarkdownParseOptions parseOptions = MarkdownParseOptions::default_();
    qint64 textRevision = 0;
    qint64 cachedStatisticsRevision = -1;
    MarkdownTextStatistics cachedDocumentStatistics = MarkdownTextStatistics::empty();
    qint64 cachedFenceRevision = -1;
    QList<qint64> cachedFenceLineStarts;
    qint64 cachedCodeRangesRevision = -1; // compared with the text view's fragment revision
    QList<Platform::TextRange> cachedCodeRanges;
    std::optional<QString> lastOutlineText;
    QHash<QString, Platform::AttributedText> lastHighlightedCode;
    QList<Platform::TextRange> selectionSensitiveRanges;
    std::optional<Platform::TextRange> lastFormulaUnderCaret;
    qint64 fullStylePassCount = 0;
    qint64 selectionStylePassCount = 0;
    qint64 statisticsMeasurementCount = 0;
    // Points; carried into every styling request until a host assigns another width.
    double maximumEmbedWidth = 720;
    QList<Platform::TextRange> findHighlights;
    std::weak_ptr<MarkdownEditorCoordinatorDelegate> delegate;
    // The unfinished wiki link, image embed, tag or slash command at the caret.
    std::optional<InlineSelectionState> inlineSelection;
    // The observer of the attachment-ready announcement; the constructor connects it.
    QMetaObject::Connection attachmentReadyObserver;
};

struct MarkdownEditorViewState {
    bool focusesOnFirstAttachment = false;
    bool didFocusOnAttachment = false;
};

struct MarkdownTextViewState {
    // An input method's echo of a list marker right after a blank new line is
    // recognised by this: the caret location and the uptime in seconds.
    struct ReturnGuard {
        qint64 location = 0;
        double time = 0;
        friend bool operator==(const ReturnGuard&, const ReturnGuard&) = default;
    };

    // The coordinator sets itself here while it is made.
    std::weak_ptr<MarkdownTextViewDelegate> editorDelegate;
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    MarkdownEditorFragmentStore fragments = MarkdownEditorFragmentStore::empty();
    qint64 fragmentRevision = 0; // raised by one with each assignment of fragments
    bool isApplyingStyle = false;
    qint64 inputTransactionDepth = 0;
    qint64 keyboardInputDepth = 0;
    bool pendingTextNotification = false;
    bool pendingSelectionNotification = false;
    bool configurationPending = false;
    QString lastNotifiedText;
    QList<Platform::TextRange> lastNotifiedSelection;
    bool lastNotifiedMarkedText = false;
    bool isUpdatingOverscroll = false;
    bool isCenteringCaret = false;
    bool isSelectingContinuously = false;
    qint64 selectionTransactionDepth = 0;
    std::optional<ReturnGuard> returnGuard;
    qint64 spellingStateTag = 0; // 0 until one is drawn from the spell checker
};

struct MarkdownTextViewLayoutManagerState {
    struct LineMetrics {
        double height = 0;
        double descent = 0;
    };
    struct RangeOrder {
        bool operator()(Platform::TextRange a, Platform::TextRange b) const
        {
            return a.location != b.location ? a.location < b.location : a.length < b.length;
        }
    };

    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    MarkdownEditorFragmentStore fragments = MarkdownEditorFragmentStore::empty();
    std::map<Platform::TextRange, MarkdownEditorAttachmentPointer, RangeOrder> attachments;
    QList<Platform::TextRange> collapsed;
    QHash<MarkdownEditorFragmentRole, QList<MarkdownEditorFragment>> decorationsByRole;
    // Keyed by font name and point size.
    QHash<QString, LineMetrics> lineMetrics;
    QList<Platform::TextRange> focusedParagraphRanges;
};

} // namespace MarkdownEngine
