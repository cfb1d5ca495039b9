#pragma once

#include "Kelvo/State/FolderLinkQuestion.h"
#include "Kelvo/State/NoteWriter.h"
#include "Kelvo/State/Reporting.h"

#include <Editor/Links/KelvoURLRouter.h>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace Editor {
class EditorSettings;
class FolderSearchModel;
class Workspace;
} // namespace Editor

namespace MarkdownEngine {
class EditorReveals;
} // namespace MarkdownEngine

namespace Kelvo {

class StatusLine;
class DailyNotesController;
class DocumentsController;

// Carries out kelvo:// links: opening notes and folders,
// making notes, searching, tags, daily notes and the graph.
class URLCommandController {
public:
    // What the controller reads and calls; the composition root makes it.
    struct Parts {
        Editor::Workspace& workspace;
        Editor::EditorSettings& settings;
        StatusLine& statusLine;
        Editor::FolderSearchModel& folderSearch;
        MarkdownEngine::EditorReveals& reveals;
        Reporting report;
        // The folder a link asks to make the workspace, until the user answers.
        FolderLinkQuestion& folderQuestion;
        std::function<void(const QUrl&)> openAny;
        std::function<void()> showFolderSearch;
        std::function<void(const QString&)> selectTag;
        std::function<void()> showGraph;
    };

    // Needs: the documents (opening notes and wiki links) and the daily
    // notes (today's note, templates); `writeStep`: the safe write a new
    // note's text goes through.
    URLCommandController(Parts parts, DocumentsController& documents, DailyNotesController& dailyNotes,
                         NoteWriter::WriteStep writeStep);

    // Routes a kelvo:// link and carries it out; the command carried out.
    Editor::KelvoURLCommand openLink(const QUrl& url);
    Editor::KelvoURLCommand openLink(const QString& link);
    // A link that would make another folder the workspace only asks
    // (`Parts::folderQuestion`); the answer carries it out.
    Editor::KelvoURLCommand apply(const Editor::KelvoURLCommand& command);
    void answerFolderQuestion(bool open);

private:
    void openLinked(const QString& path, const std::optional<QString>& heading);
    void createLinkedNote(const Editor::KelvoURLCommands::NewNote& note);

    Parts m_parts;
    DocumentsController& m_documents;
    DailyNotesController& m_dailyNotes;
    NoteWriter::WriteStep m_writeStep;
};

} // namespace Kelvo
