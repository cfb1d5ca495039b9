// Carrying out kelvo:// links. They come from any program or web page: an
// open path opens only a note the workspace lists, or, given absolutely, a
// note or folder elsewhere once the user agrees; every other path passes
// the router's checked resolution against the open workspace before a file
// is touched, and a new note's title passes the workspace's name check when
// the note is made.
#include "Kelvo/URLCommands/URLCommandController.h"

#include "Kelvo/State/StatusLine.h"

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include <Editor/Localized.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Search/FolderSearchModel.h>
#include <Editor/Settings/EditorSettings.h>
#include <MarkdownEngine/Coordinator/EditorReveals.h>
#include <Editor/Model/NoteTemplate.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>

namespace Kelvo {

namespace {

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = Platform::trimmedWhitespaceAndNewlines(*text).toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString localized(const QString& key, const QVariantList& arguments = {})
{
    return Editor::Localized::string(key, arguments);
}

} // namespace

URLCommandController::URLCommandController(Parts parts, DocumentsController& documents,
                                           DailyNotesController& dailyNotes, NoteWriter::WriteStep writeStep)
    : m_parts(std::move(parts))
    , m_documents(documents)
    , m_dailyNotes(dailyNotes)
    , m_writeStep(std::move(writeStep))
{
}

Editor::KelvoURLCommand URLCommandController::openLink(const QUrl& url)
{
    return apply(Editor::KelvoURLRouter::route(url));
}

Editor::KelvoURLCommand URLCommandController::openLink(const QString& link)
{
    return apply(Editor::KelvoURLRouter::route(link));
}

Editor::KelvoURLCommand URLCommandController::apply(const Editor::KelvoURLCommand& command)
{
    namespace Commands = Editor::KelvoURLCommands;
    if (const auto folder = Editor::KelvoURLRouter::workspaceSwitch(command, m_parts.workspace.root())) {
        m_parts.folderQuestion.ask(*folder, FolderLinkQuestion::Reason::link);
        return command;
    }
    if (const auto* open = command.as<Commands::Open>()) {
        openLinked(open->path, open->heading);
    } else if (const auto* named = command.as<Commands::OpenName>()) {
        if (!m_documents.openWikiLink(named->name, nonBlank(named->heading)))
            m_parts.statusLine.setMessage(localized(QStringLiteral("No note named %@"), {named->name}));
    } else if (const auto* note = command.as<Commands::NewNote>()) {
        createLinkedNote(*note);
    } else if (const auto* search = command.as<Commands::Search>()) {
        m_parts.showFolderSearch();
        m_parts.folderSearch.setQuery(search->query);
        m_parts.folderSearch.run();
    } else if (const auto* tag = command.as<Commands::Tag>()) {
        m_parts.selectTag(tag->name);
    } else if (command.is<Commands::Daily>()) {
        m_dailyNotes.openDailyNote(0);
    } else if (command.is<Commands::Graph>()) {
        m_parts.showGraph();
    } else if (const auto* unknown = command.as<Commands::Unknown>()) {
        m_parts.statusLine.setMessage(
            localized(QStringLiteral("Kelvo does not know the “%@” action."), {unknown->action}));
    } else if (const auto* invalid = command.as<Commands::Invalid>()) {
        m_parts.statusLine.setMessage(invalid->reason);
    }
    return command;
}

void URLCommandController::answerFolderQuestion(bool open)
{
    const std::optional<Platform::FileURL> folder = m_parts.folderQuestion.folder();
    if (!folder)
        return;
    m_parts.folderQuestion.setFolder(std::nullopt);
    if (open)
        m_parts.openAny(folder->toQUrl());
}

void URLCommandController::openLinked(const QString& path, const std::optional<QString>& heading)
{
    const auto revealHeading = [&] {
        if (const auto title = nonBlank(heading)) {
            m_parts.reveals.request(MarkdownEngine::EditorReveal::heading(*title));
            m_documents.applyPendingReveal();
        }
    };
    // A link may come from anyone, and a keystroke in what it opens saves:
    // so it opens only a file the workspace lists as a note, never a
    // setting, a script or anything in a hidden folder beside the notes.
    const auto refuseNonNote
        = [&] { m_parts.statusLine.setMessage(localized(QStringLiteral("A link opens only notes: %@"), {path})); };
    // An absolute path names a note or folder anywhere on disk. (The router
    // has already refused control characters and ".." components.) Outside
    // the workspace, a note is opened only once the user agrees, as another
    // folder is.
    if (path.startsWith(u'/')) {
        const QFileInfo info(path);
        if (!info.exists()) {
            m_parts.statusLine.setMessage(localized(QStringLiteral("No such note: %@"), {path}));
            return;
        }
        const Platform::FileURL url(path);
        if (!info.isDir() && !m_parts.workspace.listsAsNote(url)) {
            if (!m_parts.workspace.containsEntry(url) && Editor::MarkdownFile(url).isMarkdown())
                m_parts.folderQuestion.ask(url, FolderLinkQuestion::Reason::link);
            else
                refuseNonNote();
            return;
        }
        m_parts.openAny(url.toQUrl());
        revealHeading();
        return;
    }
    // A relative path is the workspace's, and stays inside it.
    const std::optional<Platform::FileURL>& root = m_parts.workspace.root();
    if (!root) {
        m_parts.statusLine.setMessage(localized(QStringLiteral("Open a folder first.")));
        return;
    }
    const auto url = Editor::KelvoURLRouter::resolve(path, *root);
    if (!url) {
        m_parts.statusLine.setMessage(url.error());
        return;
    }
    if (!QFileInfo::exists(url->path())) {
        m_parts.statusLine.setMessage(localized(QStringLiteral("No such note: %@"), {path}));
        return;
    }
    if (!m_parts.workspace.listsAsNote(*url)) {
        refuseNonNote();
        return;
    }
    if (m_documents.open(*url, true))
        revealHeading();
}

void URLCommandController::createLinkedNote(const Editor::KelvoURLCommands::NewNote& note)
{
    const std::optional<Platform::FileURL>& root = m_parts.workspace.root();
    if (!root) {
        m_parts.statusLine.setMessage(localized(QStringLiteral("Open a folder first.")));
        return;
    }
    std::optional<Platform::FileURL> folder = m_parts.workspace.creationDirectory();
    if (const auto named = nonBlank(note.folder)) {
        const auto resolved = Editor::KelvoURLRouter::resolve(*named, *root);
        const auto destination = resolved ? m_parts.workspace.directoryDestination(*resolved) : std::nullopt;
        if (!destination) {
            m_parts.statusLine.setMessage(
                localized(QStringLiteral("The link names a folder the workspace does not have: %@"), {*named}));
            return;
        }
        folder = destination;
    }
    std::optional<Editor::WorkspaceFile> templateFile;
    if (const auto named = nonBlank(note.template_)) {
        templateFile = m_dailyNotes.templateNamed(*named);
        if (!templateFile) {
            m_parts.statusLine.setMessage(localized(QStringLiteral("No template named %@."), {*named}));
            return;
        }
        if (m_dailyNotes.refusesTemplate(*templateFile))
            return;
    }
    if (templateFile && !nonBlank(note.folder))
        folder = m_dailyNotes.newNoteFolder();
    if (!m_documents.prepareForDocumentSwitch())
        return;

    QString name = QStringLiteral("Untitled");
    if (const auto title = nonBlank(note.title))
        name = *title;
    else if (templateFile)
        name = templateFile->name;
    const auto created = m_parts.workspace.createNote(name, folder);
    if (!created) {
        m_parts.report.fileError(created.error().fileError.value_or(
                                    Editor::MarkdownFileError::withMessage(created.error().localizedDescription())),
                                couldNotCompleteFileOperation);
        return;
    }
    // The note as made, before anything else may touch it.
    const auto made = created->diskIdentity();
    // The name after any clash was resolved.
    const QString title = created->name();
    std::optional<std::expected<QString, Editor::MarkdownFileError>> text;
    if (const auto content = nonBlank(note.content))
        text = Editor::NoteTemplate::expand(*content, title, QDateTime::currentDateTime(),
                                            Editor::DateCalendar::current());
    else if (templateFile)
        text = m_dailyNotes.newNoteText(*templateFile, title);
    if (text) {
        if (!*text) {
            m_parts.report.fileError(text->error(), couldNotCompleteFileOperation);
            return;
        }
        m_parts.workspace.noteWrittenHere(created->url());
        if (auto written = NoteWriting::fillMade(*created, **text, made, m_writeStep); !written) {
            m_parts.report.fileError(written.error(), couldNotCompleteFileOperation);
            return;
        }
    }
    m_documents.open(created->url(), true);
}

} // namespace Kelvo
