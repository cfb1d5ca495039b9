#pragma once

#include "Kelvo/State/NoteWriter.h"

#include <Editor/Links/KelvoURLRouter.h>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace Kelvo {

class AppState;
class DailyNotesController;
class DocumentsController;

// Carries out kelvo:// links on the state: opening notes and folders,
// making notes, searching, tags, daily notes and the graph.
class URLCommandController {
public:
    // Needs: the documents (opening notes and wiki links) and the daily
    // notes (today's note, templates); `writeStep`: the safe write a new
    // note's text goes through.
    URLCommandController(AppState& state, DocumentsController& documents, DailyNotesController& dailyNotes,
                         NoteWriter::WriteStep writeStep);

    // Routes a kelvo:// link and carries it out; the command carried out.
    Editor::KelvoURLCommand openLink(const QUrl& url);
    Editor::KelvoURLCommand openLink(const QString& link);
    // A link that would make another folder the workspace only asks
    // (the state's `folderLinkQuestion`); the answer carries it out.
    Editor::KelvoURLCommand apply(const Editor::KelvoURLCommand& command);
    void answerFolderQuestion(bool open);

private:
    void openLinked(const QString& path, const std::optional<QString>& heading);
    void createLinkedNote(const Editor::KelvoURLCommands::NewNote& note);

    AppState& m_state;
    DocumentsController& m_documents;
    DailyNotesController& m_dailyNotes;
    NoteWriter::WriteStep m_writeStep;
};

} // namespace Kelvo
