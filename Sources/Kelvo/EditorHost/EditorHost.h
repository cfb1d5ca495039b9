#pragma once

#include "Kelvo/EditorHost/OutlineTracker.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/TextChange.h"

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Coordinator/InlinePreviewKey.h>
#include <MarkdownEngine/Coordinator/InlineSelection.h>
#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>
#include <MarkdownEngine/Editing/MarkdownFormatState.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>
#include <Platform/Core/CoalescedCall.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Kelvo {

class OpenDocument;

// What the host tells its owner. Every closure may be left empty.
struct EditorHostCallbacks {
    std::function<void(const MarkdownEngine::MarkdownSourceEditorState&)> onState;
    std::function<void(const MarkdownEngine::MarkdownTextStatistics&)> onStatistics;
    std::function<void(const QList<MarkdownEngine::OutlineEntry>&)> onOutline;
    std::function<void(const MarkdownEngine::MarkdownFormatState&)> onFormatState;
    std::function<void(const QString& text)> onTextChange;
    std::function<void(const QString& target, const std::optional<QString>& heading)> onWikiLink;
    std::function<void(const QString& tag)> onTagClick;
    // The unfinished link, tag, embed or slash command at the caret, with the
    // caret in the editor view's coordinates.
    std::function<void(const std::optional<MarkdownEngine::InlineSelectionState>&, const std::optional<QRectF>&)>
        onInlineSelection;
    // Whether an open pop-up took the key.
    std::function<bool(MarkdownEngine::InlinePreviewKey)> onInlinePreviewKey;
    std::function<void(bool isChecked)> onTaskToggle;
    std::function<void(const MarkdownEngine::MarkdownEditorCommand&)> onCommand;
    std::function<void(const QList<QUrl>&)> onOpenURLs;
    std::function<void(const std::optional<QString>& message)> onStatus;
    std::function<void(const QString& title, const std::optional<QString>& message)> onAlert;
};

// Everything the owner decides about a host; handed over again on every update.
struct EditorHostValue {
    QPointer<OpenDocument> document;
    MarkdownEngine::MarkdownEditorConfiguration configuration;
    EditorHandle* handle = nullptr;
    EditorHostCallbacks callbacks;
    // With a clock, an outline whose headings a keystroke only moved is
    // published once typing pauses for `outlinePause` seconds; without one,
    // on every change.
    Platform::Scheduler* scheduler = nullptr;
    double outlinePause = 0;
};

// One live editor for one open note, and the only road between them: the
// editor's text and caret reach the document here (and through it the
// autosave), and a change made to the document elsewhere (a replace-all, a
// reload) reaches the editor at the next update, never while an input method
// composes. The editor view is made once and keeps the document id it was
// made with; an update may show another document in it. Main thread only.
class EditorHost final : public QWidget {
    Q_OBJECT
public:
    explicit EditorHost(EditorHostValue value, QWidget* parent = nullptr);
    // A host whose note held at least `largeNoteCharacters` hands the memory
    // its editor freed back to the system once the editor is gone.
    ~EditorHost() override;
    static constexpr qsizetype largeNoteCharacters = 1024 * 1024;

    // The owner's current value: callbacks, configuration, document and handle
    // are taken over, the document's text and caret are pushed into the
    // editor when they changed elsewhere, and the handle points here again.
    void update(EditorHostValue value);
    // The same value again: the document's changes reach the editor and the
    // handle points here, the configuration stays.
    void update();
    // The document-to-editor steps alone.
    void synchronizeDocument();

    MarkdownEngine::MarkdownEditorView& view() const { return *m_view; }
    OpenDocument* document() const { return m_value.document; }
    // True only while an editor change is being pushed into the document.
    bool isEditing() const;

    // What the host last published: the outline of the text the document
    // was given, and the format state at the caret.
    const QList<MarkdownEngine::OutlineEntry>& outlineEntries() const { return m_outline.entries(); }
    MarkdownEngine::MarkdownFormatState formatState() const;

private:
    class Coordinator;

    void pointHandle();
    // The editor's text goes to the document and the outline, from the
    // lines the edits since the last time touched when that is known. True
    // when the outline's headings may have changed, not only moved.
    bool publishText(const QString& text);
    // The outline to the owner now, or once typing pauses.
    void publishOutline();
    void publishOutlineLater();

    EditorHostValue m_value;
    MarkdownEngine::MarkdownEditorView* m_view = nullptr;
    std::shared_ptr<Coordinator> m_coordinator;
    // The note the text was last published to and its text revision then,
    // and the edits made to the editor's text since (from the text storage,
    // so a keystroke never compares, reads or copies the whole note).
    const OpenDocument* m_publishedTo = nullptr;
    quint64 m_publishedRevision = 0;
    std::optional<TextChange> m_pendingChange;
    // The note, its text revision and the editor's character revision when
    // the two texts were last known equal.
    struct InStep {
        const OpenDocument* note = nullptr;
        quint64 revision = 0;
        quint64 editorRevision = 0;
    };
    InStep m_inStep;
    quint64 editorTextRevision() const;
    void noteInStep();
    bool isInStep() const;
    int m_storageObserver = 0;
    OutlineTracker m_outline;
    Platform::Cancellable m_outlineCall;

    // The note's scroll position: kept in the document as the text position
    // at the top of the view once a scroll settles, and put back when the
    // note is shown, once the view has its size.
    void storeTop();
    void restoreTop();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::optional<qsizetype> m_pendingTop;
    std::unique_ptr<Platform::CoalescedCall> m_topCall;
};

} // namespace Kelvo
