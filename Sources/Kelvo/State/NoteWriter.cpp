#include "Kelvo/State/NoteWriter.h"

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

NoteWriter::Write NoteWriter::start(Write write, Completion completion)
{
    m_writing.insert(write.id);
    m_queue->async([this, perform = m_perform, outcomes = m_outcomes, context = m_context.get(), write,
                    completion = std::move(completion)] {
        Outcome outcome = perform(write);
        {
            std::lock_guard lock(outcomes->mutex);
            outcomes->bySequence.insert_or_assign(write.sequence, outcome);
        }
        Platform::MainQueue::async(context, [this, outcomes, id = write.id, sequence = write.sequence, completion,
                                             outcome = std::move(outcome)] {
            {
                std::lock_guard lock(outcomes->mutex);
                outcomes->bySequence.erase(sequence);
            }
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

std::expected<void, Editor::MarkdownFileError>
NoteWriter::safeWrite(const Editor::MarkdownFile& file, const QString& text,
                      const std::optional<Platform::FileIdentity>& unchangedSince)
{
    return file.write(text, unchangedSince);
}

NoteWriter::Perform NoteWriter::standardPerform(WriteStep step)
{
    return [step = std::move(step)](const Write& write) { return perform(write, step); };
}

NoteWriter::Outcome NoteWriter::perform(const Write& write, const WriteStep& step)
{
    const Editor::MarkdownFile file(write.url.standardized());
    // A change that lands between the check and the replacement makes the
    // write refuse; the check then runs again on what is there now, so a
    // mere touch meanwhile still lets the text through.
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        const auto identity = file.diskIdentity();
        // No identity (the file is gone): written again without a check.
        if (identity && !(write.diskIdentity && *write.diskIdentity == *identity)) {
            const auto read = file.read(true);
            if (!read) {
                // Overwriting a changed file we cannot read could destroy the
                // other version; a file deleted meanwhile is simply written.
                if (read.error().code != Editor::MarkdownFileError::Code::missing)
                    return Outcome::failed(unreadableChange(write.url));
            } else if (*read != write.lastSavedText) {
                return Outcome::conflicted(*read);
            }
        }
        const auto written = step(file, write.text, identity);
        if (written)
            return Outcome::written(file.diskIdentity());
        if (!written.error().isChangedMeanwhile())
            return Outcome::failed(written.error());
        if (attempt == attempts) {
            const auto read = file.read(true);
            if (!read)
                return Outcome::failed(unreadableChange(write.url));
            return Outcome::conflicted(*read);
        }
    }
}

} // namespace Kelvo
