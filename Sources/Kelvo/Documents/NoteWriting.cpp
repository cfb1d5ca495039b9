/*
 * Carries a note's text to its file without overwriting a version the caller doesn't know. `write`
 * drives the rest: it takes the file's identity, lets `changeElsewhere` judge it against `Known`,
 * and only then runs the step with that same identity. `asResult` and `fillMade` adapt the outcome
 * for callers that want a plain error.
 */
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/State/OpenDocument.h"

namespace Kelvo::NoteWriting {

Known knownOf(const OpenDocument& document, std::initializer_list<std::optional<QString>> alsoOwn)
{
    Known known{document.diskIdentity(), {document.savedText()}, document.leadsTo()};
    for (const auto& text : alsoOwn)
        if (text)
            known.texts.append(*text);
    return known;
}

std::optional<Editor::MarkdownFileError> notItsFile(const Editor::MarkdownFile& file, const Known& known)
{
    if (!known.leadsTo)
        return std::nullopt;
    // A pipe or a folder put in place needs no word here: no read or write
    // of a note takes one.
    const auto destination = Platform::FileSystem::followingLinks(file.url());
    if (destination && destination->path() == known.leadsTo->path())
        return std::nullopt;
    return Editor::MarkdownFileError::fromSystem(
        Platform::FileSystemError{Platform::FileSystemError::Code::notRegularFile, 0, file.url().path()});
}

std::expected<std::optional<QString>, Editor::MarkdownFileError>
changeElsewhere(const Editor::MarkdownFile& file, const std::optional<Platform::FileIdentity>& now, const Known& known)
{
    if (auto refused = notItsFile(file, known))
        return std::unexpected(std::move(*refused));
    // No identity now: the file is gone and is simply written again.
    if (!now || (known.identity && *known.identity == *now))
        return std::nullopt;
    // A differing identity alone proves nothing, since a touch changes it too, so the contents
    // decide.
    const auto read = file.read(true);
    if (!read) {
        if (read.error().code == Editor::MarkdownFileError::Code::missing)
            return std::nullopt; // deleted meanwhile
        return std::unexpected(NoteWriter::unreadableChange(file.url()));
    }
    // With "A" saved and "B" still on its way, a file holding either is our own; one holding "C"
    // is returned as the other version.
    for (const QString& text : known.texts)
        if (Editor::MarkdownFile::isWrittenAs(text, *read))
            return std::nullopt;
    return *read;
}

NoteWriter::Outcome write(const Editor::MarkdownFile& file, const QString& text, const Known& known,
                          const NoteWriter::WriteStep& step)
{
    using Outcome = NoteWriter::Outcome;
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        // Taken before the check and handed to the step, so a change landing after this point is
        // refused rather than mistaken for the state checked.
        const auto identity = file.diskIdentity();
        const auto change = changeElsewhere(file, identity, known);
        if (!change)
            return Outcome::failed(change.error());
        // Tests whether a text is present, not whether it has characters: a file emptied elsewhere
        // is still a conflict.
        if (*change)
            return Outcome::conflicted(**change);
        const auto written = step(file, text, identity);
        // The identity of our own bytes: a write that landed right after
        // ours is never recorded as ours, so the next save meets it.
        if (written)
            return Outcome::written(*written);
        // Only a change meanwhile is worth another round; other errors end the write at once.
        if (!written.error().isChangedMeanwhile())
            return Outcome::failed(written.error());
        // The third refusal gives up and reports whatever the file now holds as the conflict,
        // without comparing it to the known texts.
        if (attempt == attempts) {
            const auto read = file.read(true);
            if (!read)
                return Outcome::failed(NoteWriter::unreadableChange(file.url()));
            return Outcome::conflicted(*read);
        }
    }
}

std::expected<void, Editor::MarkdownFileError> asResult(const NoteWriter::Outcome& outcome,
                                                        const Editor::MarkdownFile& file)
{
    if (const auto* failed = std::get_if<NoteWriter::Outcome::Failed>(&outcome.value))
        return std::unexpected(failed->error);
    if (outcome.isConflicted())
        return std::unexpected(Editor::MarkdownFileError::fromSystem(
            Platform::FileSystemError{Platform::FileSystemError::Code::changedMeanwhile, 0, file.url().path()}));
    return {};
}

std::expected<void, Editor::MarkdownFileError> fillMade(const Editor::MarkdownFile& file, const QString& text,
                                                        const std::optional<Platform::FileIdentity>& made,
                                                        const NoteWriter::WriteStep& step)
{
    // With no texts of its own, an existing file whose identity differs from `made` is a conflict,
    // even if merely touched; when `made` is none, so is one that exists at all.
    return asResult(write(file, text, Known{made, {}}, step), file);
}

} // namespace Kelvo::NoteWriting
