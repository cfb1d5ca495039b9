/*
 * Runs note writes one after another on a serial queue and brings each outcome back to the main
 * thread. `start` queues the write; the queue runs the perform function, parks the outcome under
 * the write's sequence number and posts the completion, which clears that entry. A caller that
 * cannot wait for the main queue calls `waitForDisk` and then `takeOutcome` with the same number.
 */
#include "Kelvo/State/NoteWriter.h"

#include "Kelvo/Documents/NoteWriting.h"

#include <Platform/Core/MainQueue.h>

namespace Kelvo {

Editor::MarkdownFileError NoteWriter::unreadableChange(const Platform::FileURL& url)
{
    return Editor::MarkdownFileError::withMessage(
        QStringLiteral("The note “%1” changed on disk and could not be read, so Kelvo did not write over it.")
            .arg(url.lastPathComponent()));
}

NoteWriter::NoteWriter()
    : NoteWriter(standardPerform())
{
}

NoteWriter::NoteWriter(Perform perform)
    : m_perform(std::move(perform))
    , m_queue(std::make_unique<Platform::SerialQueue>(QStringLiteral("org.kelvo.note-write")))
{
}

NoteWriter::~NoteWriter()
{
    // Queued writes still finish on disk; their completions find no context.
    m_queue.reset();
}

// The caller numbers the write with `nextSequence` beforehand: two writes left at the default 0
// would share one slot among the outcomes.
NoteWriter::Write NoteWriter::start(Write write, Completion completion)
{
    m_writing.insert(write.id);
    m_queue->async([this, perform = m_perform, outcomes = m_outcomes, context = m_context.get(), write,
                    completion = std::move(completion)] {
        Outcome outcome = perform(write);
        {
            // Parked before the completion is posted and before this job ends, so the outcome is
            // there to take once `waitForDisk` returns.
            std::lock_guard lock(outcomes->mutex);
            outcomes->bySequence.insert_or_assign(write.sequence, outcome);
        }
        // Tied to the context because the completion uses `this`: it must not run once the writer
        // is gone.
        Platform::MainQueue::async(context, [this, outcomes, id = write.id, sequence = write.sequence, completion,
                                             outcome = std::move(outcome)] {
            {
                std::lock_guard lock(outcomes->mutex);
                // Erases nothing when `takeOutcome` came first; the completion still runs, with
                // its own copy of the outcome.
                outcomes->bySequence.erase(sequence);
            }
            // Cleared before the completion is called: if that starts another write of the same
            // note, the new mark stays.
            m_writing.remove(id);
            if (completion)
                completion(outcome);
        });
    });
    return write;
}

void NoteWriter::waitForDisk()
{
    (void)m_queue->drain();
}

std::optional<NoteWriter::Outcome> NoteWriter::takeOutcome(qint64 sequence)
{
    std::lock_guard lock(m_outcomes->mutex);
    const auto found = m_outcomes->bySequence.find(sequence);
    if (found == m_outcomes->bySequence.end())
        return std::nullopt;
    Outcome outcome = std::move(found->second);
    m_outcomes->bySequence.erase(found);
    return outcome;
}

NoteWriter::StepResult
NoteWriter::safeWrite(const Editor::MarkdownFile& file, const QString& text,
                      const std::optional<Platform::FileIdentity>& unchangedSince)
{
    return file.write(text, unchangedSince);
}

NoteWriter::Perform NoteWriter::standardPerform(WriteStep step)
{
    // The step is held by value, since the returned function outlives this call.
    return [step = std::move(step)](const Write& write) { return perform(write, step); };
}

NoteWriter::Outcome NoteWriter::perform(const Write& write, const WriteStep& step)
{
    return NoteWriting::write(Editor::MarkdownFile(write.url.standardized()), write.text,
                              NoteWriting::Known{write.diskIdentity, {write.lastSavedText}, write.leadsTo}, step);
}

} // namespace Kelvo
