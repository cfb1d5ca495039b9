#pragma once

#include <Editor/Model/MarkdownFile.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/SerialQueue.h>

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace Kelvo {

// Writes note texts off the main thread, one at a time and in order, and
// refuses to overwrite a file changed elsewhere since the document last saw
// it. Each write carries copies of what it needs; the outcome comes back on
// the main thread. start, discard, isWriting, nextSequence, waitForDisk and
// takeOutcome are called on the main thread only.
class NoteWriter final {
public:
    struct Write {
        QString id; // the OpenDocument's id
        Platform::FileURL url;
        QString text;
        qsizetype caret = 0;                                // carried, not used here
        std::optional<Platform::FileIdentity> diskIdentity; // the file as the document last saw it
        QString lastSavedText;
        // Where the note's links led when the document took its file: a
        // link put in its place since is never written through.
        std::optional<Platform::FileURL> leadsTo;
        qint64 sequence = 0;
    };

    struct Outcome {
        struct Written {
            std::optional<Platform::FileIdentity> identity; // of the bytes written; none: the texts decide
            friend bool operator==(const Written&, const Written&) = default;
        };
        struct Conflicted {
            QString diskText; // nothing was written
            friend bool operator==(const Conflicted&, const Conflicted&) = default;
        };
        struct Failed {
            Editor::MarkdownFileError error; // its description names the note
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        std::variant<Written, Conflicted, Failed> value;

        static Outcome written(std::optional<Platform::FileIdentity> identity) { return {Written{identity}}; }
        static Outcome conflicted(QString diskText) { return {Conflicted{std::move(diskText)}}; }
        static Outcome failed(Editor::MarkdownFileError error) { return {Failed{std::move(error)}}; }
        bool isWritten() const { return std::holds_alternative<Written>(value); }
        bool isConflicted() const { return std::holds_alternative<Conflicted>(value); }
        bool isFailed() const { return std::holds_alternative<Failed>(value); }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Callable from any thread; runs on the writer's queue only.
    using Perform = std::function<Outcome(const Write&)>;
    using Completion = std::function<void(const Outcome&)>;
    // The note file's safe write (temporary file, sync, rename), given the
    // file as last seen when it must still be that file right before it is
    // replaced; it gives the identity of the bytes it wrote (none when
    // another write already stands there). A seam: the state object's saves
    // all go through one, which tests replace to make the disk fail.
    using StepResult = std::expected<Platform::FileSystem::Written, Editor::MarkdownFileError>;
    using WriteStep = std::function<StepResult(const Editor::MarkdownFile&, const QString&,
                                               const std::optional<Platform::FileIdentity>& unchangedSince)>;
    static StepResult
    safeWrite(const Editor::MarkdownFile& file, const QString& text,
              const std::optional<Platform::FileIdentity>& unchangedSince = std::nullopt);

    // A write refused because the file changed elsewhere and could not be
    // read to tell whether the change is ours.
    static Editor::MarkdownFileError unreadableChange(const Platform::FileURL& url);

    NoteWriter();
    explicit NoteWriter(Perform perform);
    ~NoteWriter();

    NoteWriter(const NoteWriter&) = delete;
    NoteWriter& operator=(const NoteWriter&) = delete;

    qint64 nextSequence() { return ++m_sequence; }
    qint64 sequence() const { return m_sequence; }

    // Queues the write; the completion runs later on the main thread (unless
    // the writer is gone by then), after the id has left `writing`.
    Write start(Write write, Completion completion);
    void discard(const QString& id) { m_writing.remove(id); }
    bool isWriting(const QString& id) const { return m_writing.contains(id); }

    // Blocks until every write queued before the call has finished on disk.
    // Their completions still wait on the main queue.
    void waitForDisk();
    // Whether a thread is blocked in waitForDisk; callable from any thread.
    bool isWaitedFor() const { return m_queue->waitingCallers() > 0; }

    // The outcome of a write that has run and whose completion has not yet
    // been delivered, removed; none otherwise. A caller that takes over a
    // write after `waitForDisk` learns from it whether the write landed.
    std::optional<Outcome> takeOutcome(qint64 sequence);

    // The standard perform: the note road of `NoteWriting::write`.
    static Outcome perform(const Write& write, const WriteStep& step = safeWrite);
    static Perform standardPerform(WriteStep step = safeWrite);

    const QString& label() const { return m_queue->label(); }

private:
    struct Outcomes {
        std::mutex mutex;
        std::map<qint64, Outcome> bySequence;
    };

    Perform m_perform;
    qint64 m_sequence = 0;
    QSet<QString> m_writing;
    std::shared_ptr<Outcomes> m_outcomes = std::make_shared<Outcomes>();
    // The weak reference of the completions: gone with the writer.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    // Last member: destroyed first, running what is still queued while the
    // rest of the writer exists.
    std::unique_ptr<Platform::SerialQueue> m_queue;
};

} // namespace Kelvo
