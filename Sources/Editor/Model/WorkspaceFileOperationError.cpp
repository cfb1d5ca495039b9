/*
 * Turns a refused or failed workspace operation into localized text, with a sentence for each of
 * the four refusals and the held note-file error's own description for the rest.
 */
#include <Editor/Model/WorkspaceFileOperationError.h>

#include <Editor/Localized.h>

namespace Editor {

QString WorkspaceFileOperationError::localizedDescription() const
{
    switch (code) {
    case Code::outsideWorkspace:
        return Localized::string(QStringLiteral("Move notes within the open folder."));
    case Code::notFolder:
        return Localized::string(QStringLiteral("Choose a folder as the destination."));
    case Code::folderCycle:
        return Localized::string(QStringLiteral("A folder cannot be moved into itself or one of its subfolders."));
    case Code::unsupportedFile:
        return Localized::string(QStringLiteral("Drop a Markdown document or a folder of notes."));
    case Code::file:
        // A default-constructed error has this code but no fileError, and its text is empty.
        return fileError ? fileError->localizedDescription() : QString();
    }
    return {};
}

} // namespace Editor
