#pragma once

#include "Kelvo/State/NoteWriter.h"

#include <QtCore/QList>

#include <initializer_list>

namespace Kelvo {
class OpenDocument;
}

namespace Kelvo::NoteWriting {

// The one road of a note's text to its file. Autosave (through the writer's
// queue), Save, Save As, the rename a first line asks for, moves, the link
// pass over open and closed notes, and new notes all write through `write`:
// it refuses to overwrite a change made elsewhere, lets the write step
// choose between replacing the file and writing it in place, and says what
// happened as the writer's outcome.

// What the caller last knew of the file: the identity it saw (none: the
// text alone decides), the texts on disk that are its own (its last
// saved text, a write still on its way) and, for an open note, the file its
// symbolic links led to (see `OpenDocument::leadsTo`).
struct Known {
    std::optional<Platform::FileIdentity> identity;
    QList<QString> texts;
    std::optional<Platform::FileURL> leadsTo;
};

// What an open note knows of its file: the identity and text of its last
// save, and any texts of its own on their way to the disk or just landed.
Known knownOf(const OpenDocument& document, std::initializer_list<std::optional<QString>> alsoOwn = {});

// Why the note's file is no longer the file it was, when its links now
// lead elsewhere than `known.leadsTo` (a link put in its place, to a file
// outside the folder, another note, a folder or a device): nothing there is
// read in or written through. None when the caller knows no `leadsTo`, or
// the file is still it or gone.
std::optional<Editor::MarkdownFileError> notItsFile(const Editor::MarkdownFile& file, const Known& known);

// The other text when the file, seen now as `now`, holds a change made
// elsewhere since `known`; none when it is as known, only touched, or gone.
// A change that cannot be read is an error: writing over it could destroy
// the other version; so is a file that is no longer the note's (`notItsFile`).
std::expected<std::optional<QString>, Editor::MarkdownFileError>
changeElsewhere(const Editor::MarkdownFile& file, const std::optional<Platform::FileIdentity>& now, const Known& known);

// Checks for a change made elsewhere, then runs the step, which refuses
// when the file changes between the check and its replacement; the check
// then runs again on what is there now, so a mere touch meanwhile still
// lets the text through.
NoteWriter::Outcome write(const Editor::MarkdownFile& file, const QString& text, const Known& known,
                          const NoteWriter::WriteStep& step = NoteWriter::safeWrite);

// The outcome for a caller with no editor to raise a conflict in: a change
// made elsewhere is the error that another program changed the file.
std::expected<void, Editor::MarkdownFileError> asResult(const NoteWriter::Outcome& outcome,
                                                        const Editor::MarkdownFile& file);

// Fills a note this program has just made (from a template, a daily note,
// the new note a URL asks for), last seen as `made`.
std::expected<void, Editor::MarkdownFileError> fillMade(const Editor::MarkdownFile& file, const QString& text,
                                                        const std::optional<Platform::FileIdentity>& made,
                                                        const NoteWriter::WriteStep& step);

} // namespace Kelvo::NoteWriting
