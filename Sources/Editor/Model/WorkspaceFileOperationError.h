#pragma once

#include <Editor/Model/MarkdownFileError.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QString>

#include <optional>

namespace Editor {

// The errors of the workspace's file operations: their own four refusals,
// or a note-file error (a refused name, a taken name, a read, write or
// file-system failure) passed on unchanged.
struct WorkspaceFileOperationError {
    enum class Code {
        outsideWorkspace,
        notFolder,
        folderCycle,
        unsupportedFile,
        file, // `fileError` holds it
    };

    Code code = Code::file;
    std::optional<MarkdownFileError> fileError;

    static WorkspaceFileOperationError of(Code code) { return {code, std::nullopt}; }
    static WorkspaceFileOperationError from(const MarkdownFileError& error) { return {Code::file, error}; }
    static WorkspaceFileOperationError from(const Platform::FileSystemError& error)
    {
        return from(MarkdownFileError::fromSystem(error));
    }

    QString localizedDescription() const;

    friend bool operator==(const WorkspaceFileOperationError&, const WorkspaceFileOperationError&) = default;
};

} // namespace Editor
