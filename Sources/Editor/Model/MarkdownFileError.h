#pragma once

#include <Platform/Core/FileSystem.h>

#include <QtCore/QString>

#include <optional>

namespace Editor {

// The errors of note file operations. A system error of the file system
// passes through unchanged as `system`.
struct MarkdownFileError {
    enum class Code {
        notWritable, // `name` holds the name shown to the user
        invalidUTF8,
        missing,
        invalidName,
        notDownloaded,
        readOnly, // the note has no write permission; nothing was written
        system,   // `systemError` holds the file system's error
        message,  // `name` holds the whole message: sentences naming the item
    };

    Code code = Code::missing;
    QString name;
    std::optional<Platform::FileSystemError> systemError;

    static MarkdownFileError notWritable(const QString& name) { return {Code::notWritable, name, std::nullopt}; }
    static MarkdownFileError of(Code code) { return {code, QString(), std::nullopt}; }
    // An error told in whole sentences of its own, shown as they stand.
    static MarkdownFileError withMessage(const QString& sentences) { return {Code::message, sentences, std::nullopt}; }
    static MarkdownFileError fromSystem(const Platform::FileSystemError& error)
    {
        if (error.code == Platform::FileSystemError::Code::readOnly)
            return {Code::readOnly, QString(), error};
        return {Code::system, QString(), error};
    }

    QString localizedDescription() const;

    // The write found the file changed by another program since it was
    // last seen, and replaced nothing.
    bool isChangedMeanwhile() const
    {
        return systemError && systemError->code == Platform::FileSystemError::Code::changedMeanwhile;
    }

    friend bool operator==(const MarkdownFileError& a, const MarkdownFileError& b)
    {
        return a.code == b.code && a.name == b.name;
    }
};

} // namespace Editor
