/*
 * Turns a failed note operation into the one sentence shown to the user, chosen by the error code
 * and filled in from the name or the file system error stored with it.
 */
#include <Editor/Model/MarkdownFileError.h>

#include <Editor/Localized.h>
#include <Editor/Model/FileReading.h>

namespace Editor {

QString MarkdownFileError::localizedDescription() const
{
    switch (code) {
    case Code::notWritable:
        return QStringLiteral("Kelvo cannot write to ") + name + u'.';
    case Code::invalidUTF8:
        return QStringLiteral("This file is not text that Kelvo can read.");
    case Code::missing:
        return QStringLiteral("The file no longer exists.");
    case Code::invalidName:
        return Localized::string(QStringLiteral("Choose a visible file or folder name without / or :."));
    case Code::notDownloaded:
        return Localized::string(QStringLiteral("This note is still downloading from iCloud."));
    case Code::readOnly:
        // An error made by `of` carries no system error and so no path, and gets the general
        // sentence below. One made by `fromSystem` can name the note.
        if (systemError && !systemError->path.isEmpty())
            return QStringLiteral("The note “%1” is read-only.")
                .arg(Platform::FileURL(systemError->path).lastPathComponent());
        return QStringLiteral("The note is read-only.");
    case Code::system:
        // Size is tested first, so that the limit is told in whole megabytes instead of the file
        // system's own wording.
        if (systemError && isTooLarge(*systemError))
            return QStringLiteral("“%1” is larger than %2 MB, too large for Kelvo to read.")
                .arg(Platform::FileURL(systemError->path).lastPathComponent())
                .arg(largestNoteBytes / (1024 * 1024));
        return systemError ? systemError->localizedDescription() : QStringLiteral("The file no longer exists.");
    case Code::message:
        return name;

    }
    return {};
}

} // namespace Editor
