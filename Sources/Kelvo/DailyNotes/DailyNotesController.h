#pragma once

#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/State/NoteWriter.h"
#include "Kelvo/State/Reporting.h"

#include <Editor/Model/Workspace.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <optional>

namespace Editor {
class EditorSettings;
struct WorkspaceSession;
} // namespace Editor

namespace Kelvo {

class DocumentIndex;
class DocumentsController;
class EditorHandle;
class OpenDocument;
class OpenDocuments;
class StatusLine;

// Daily notes and templates: opening, creating and stepping between daily
// notes, making notes from templates and inserting them.
class DailyNotesController {
public:
    // What the controller reads and calls; the composition root makes it.
    struct Parts {
        Editor::Workspace& workspace;
        Editor::EditorSettings& settings;
        const OpenDocuments& openDocuments;
        StatusLine& statusLine;
        DocumentIndex& index;
        TemplatePickerModel& templatePicker;
        EditorHandle& editor;
        std::function<const Editor::WorkspaceSession&()> session;
        Reporting report;
    };

    // Needs: the documents (opening a note); `now`: the current date (none:
    // the system clock); `writeStep`: the safe write a new note's text goes
    // through.
    DailyNotesController(Parts parts, DocumentsController& documents, std::function<QDateTime()> now,
                         NoteWriter::WriteStep writeStep);

    // The current date (the environment's clock in tests).
    QDateTime currentDate() const;
    std::optional<Platform::FileURL> dailyNoteURL(const QDateTime& date) const;
    // The day of the active note when it is a daily note.
    std::optional<QDateTime> activeDailyNoteDay() const;
    bool hasDailyNote(int direction) const;
    // Opens (creating it, from the daily template when one is set) the daily
    // note of today plus the offset; whether a note ended up open.
    bool openDailyNote(int offset);
    // Opens the nearest existing daily note before (< 0) or after (> 0) the
    // active one: the note whose name parsed to that day.
    bool stepDailyNote(int direction);
    // The notes of the workspace's templates folder that are its own: one
    // that leads out of the folder through a symbolic link is not offered.
    QList<Editor::WorkspaceFile> templateFiles() const;
    // The template a link or a setting names, among all the templates
    // folder holds (see `refusesTemplate`).
    std::optional<Editor::WorkspaceFile> templateNamed(const QString& name) const;
    // A template that is a link, or lies in a folder reached through one,
    // to a file outside the workspace is never read: a shared folder would
    // copy anyone's file into a note. Says why in the status line.
    bool refusesTemplate(const Editor::WorkspaceFile& templateFile);
    void presentTemplatePicker(TemplatePickerModel::Purpose purpose);
    // A new note in the workspace from an expanded template, opened; named
    // as given (made unique), else after the template (see `newNoteText`).
    OpenDocument* createNote(const Editor::WorkspaceFile& templateFile, const QString& name = QString());
    // A new note holding the text (New Document with Clipboard), opened:
    // named after the text's first line, else "Clipboard", in the folder
    // the user works in.
    OpenDocument* createNoteWithText(const QString& text);
    // Where a note made from a template goes: the folder the user works in,
    // but never the templates folder or a folder inside it (the top folder
    // then).
    std::optional<Platform::FileURL> newNoteFolder() const;
    // The expanded template for a new note of that name. The name goes in
    // its first line only where that line names the template itself.
    std::expected<QString, Editor::MarkdownFileError> newNoteText(const Editor::WorkspaceFile& templateFile,
                                                                  const QString& name) const;
    // The expanded template at the editor's selection.
    void insertTemplate(const Editor::WorkspaceFile& templateFile);
    // The session's recent notes without the open workspace's templates.
    QList<Platform::FileURL> recentNoteURLs() const;

private:
    // Makes a note of the name (made unique) in the folder, fills it with
    // the text made for its final name, and opens it.
    OpenDocument* createFilledNote(
        const QString& name, const std::optional<Platform::FileURL>& folder,
        const std::function<std::expected<QString, Editor::MarkdownFileError>(const QString&)>& textFor);
    // A note just made from a template or for a day: typing goes on after
    // its text (the heading and its blank line), never before its title.
    OpenDocument* caretAtEnd(OpenDocument* made);
    QString dailyNoteRelativePath(const QDateTime& date) const;
    bool createDirectory(const Platform::FileURL& folder);
    std::optional<Editor::WorkspaceFile> resolvedDailyNoteTemplate() const;
    // Every note of the templates folder, links out of it included.
    QList<Editor::WorkspaceFile> allTemplateFiles() const;

    Parts m_parts;
    DocumentsController& m_documents;
    std::function<QDateTime()> m_now;
    NoteWriter::WriteStep m_writeStep;
};

} // namespace Kelvo
