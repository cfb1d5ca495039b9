// Daily notes and templates: opening, creating and stepping between daily
// notes, making notes from templates and inserting them.
#include "Kelvo/DailyNotes/DailyNotesController.h"

#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/StatusLine.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/Storage/StorageFolders.h"

#include <Editor/Localized.h>
#include <Editor/Model/WorkspaceSession.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Model/DailyNotes.h>
#include <Editor/Model/NoteTemplate.h>
#include <Editor/Model/NoteTitle.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QFileInfo>

namespace Kelvo {

namespace {

// Each date step below takes this one calendar, so that a file name written for a day and the day
// parsed back from a name follow the same rules.
Editor::DateCalendar calendar()
{
    return Editor::DateCalendar::current();
}

// The form a date is parsed from: "/n/2024-05-01.md" gives "2024-05-01".
QString nameWithoutExtension(const Platform::FileURL& url)
{
    return url.deletingPathExtension().lastPathComponent();
}

// Text of spaces alone counts as unset, and outer spaces are dropped otherwise: "  Daily " gives
// "Daily".
std::optional<QString> nilWhenBlank(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

// The documents and the references inside the parts are kept, not owned, so what they refer to
// must outlive the controller. The clock may be empty; currentDate() handles that.
DailyNotesController::DailyNotesController(Parts parts, DocumentsController& documents,
                                           std::function<QDateTime()> now, NoteWriter::WriteStep writeStep)
    : m_parts(std::move(parts))
    , m_documents(documents)
    , m_now(std::move(now))
    , m_writeStep(std::move(writeStep))
{
}

QDateTime DailyNotesController::currentDate() const
{
    // An empty std::function would throw when called, so it is tested first.
    return m_now ? m_now() : QDateTime::currentDateTime();
}

// Folder and format are read from the settings on each call, so a changed setting counts from the
// next call on.
QString DailyNotesController::dailyNoteRelativePath(const QDateTime& date) const
{
    const Editor::EditorSettings& settings = m_parts.settings;
    return Editor::DailyNotes::relativePath(date, settings.dailyNotesFolder(), settings.dailyNoteDateFormat(),
                                            calendar());
}

// Only builds the address the settings give for that day; whether a file stands there is left to
// the caller.
std::optional<Platform::FileURL> DailyNotesController::dailyNoteURL(const QDateTime& date) const
{
    const auto& root = m_parts.workspace.root();
    if (!root)
        return std::nullopt;
    return root->appending(dailyNoteRelativePath(date));
}

std::optional<QDateTime> DailyNotesController::activeDailyNoteDay() const
{
    const OpenDocument* active = m_parts.openDocuments.activeDocument();
    const auto& root = m_parts.workspace.root();
    if (!active || !root)
        return std::nullopt;
    // The folder is tested before the name is parsed: a note elsewhere that happens to be named
    // like a date is not a daily note. A note in the folder whose name is no date gives no day
    // either.
    const QString relativePath = Editor::WorkspaceFile::relativePathOf(active->url(), *root);
    if (!Editor::DailyNotes::isDailyNote(relativePath, m_parts.settings.dailyNotesFolder()))
        return std::nullopt;
    return Editor::DailyNotes::date(nameWithoutExtension(active->url()), m_parts.settings.dailyNotesFolder(),
                                    m_parts.settings.dailyNoteDateFormat(), calendar());
}

// Answers for one side of the active note without sorting, stopping at the first hit. The
// comparison is strict, so the active note never counts itself: with 2 May active, direction -1
// needs a note of 1 May or earlier. Direction 0 has no side and gives false.
bool DailyNotesController::hasDailyNote(int direction) const
{
    const auto& root = m_parts.workspace.root();
    const auto active = activeDailyNoteDay();
    if (!root || !active || direction == 0)
        return false;
    const QString folder = m_parts.settings.dailyNotesFolder();
    for (const auto& note : m_parts.workspace.notes()) {
        if (!Editor::DailyNotes::isDailyNote(Editor::WorkspaceFile::relativePathOf(note.url(), *root), folder))
            continue;
        const auto day
            = Editor::DailyNotes::date(note.name(), folder, m_parts.settings.dailyNoteDateFormat(), calendar());
        // A name that does not parse has no day and is passed over, which also guards the
        // dereference.
        if (day && ((direction < 0 && *day < *active) || (direction > 0 && *day > *active)))
            return true;
    }
    return false;
}

// Each check that can refuse (no folder open, a folder leading outside, a refused template, a
// document switch that is declined) comes before the first thing made on disk. Keep that order, or
// a refusal would leave an empty folder or note behind.
bool DailyNotesController::openDailyNote(int offset)
{
    const auto& root = m_parts.workspace.root();
    if (!root) {
        m_parts.statusLine.setMessage(Editor::Localized::string(QStringLiteral("Open a folder first.")));
        return false;
    }
    // Offset 0 is today, -1 yesterday. The path, the file name and the template below all take
    // this one value, so they agree even if midnight passes meanwhile.
    const QDateTime day = Editor::DailyNotes::day(currentDate(), offset, calendar());
    const Platform::FileURL url = root->appending(dailyNoteRelativePath(day));
    const Platform::FileURL folder = url.deletingLastPathComponent();
    // A daily-notes folder that is a link to elsewhere is not the workspace's:
    // nothing is opened, made or written there.
    if (!m_parts.workspace.contains(folder)) {
        m_parts.statusLine.setMessage(
            Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0, folder.path()}
                .localizedDescription());
        return false;
    }
    // exists() follows links and is false for a link whose target is gone. The second test catches
    // that case, so a name already taken by such a link goes to opening and no new note is made
    // for it.
    if (QFileInfo::exists(url.path()) || QFileInfo(url.path()).isSymLink())
        return m_documents.open(url, true) != nullptr;

    // None when the setting is blank or names no template that is found; the note is then made
    // without being filled.
    const auto template_ = resolvedDailyNoteTemplate();
    if (template_ && refusesTemplate(*template_))
        return false;
    if (!m_documents.prepareForDocumentSwitch())
        return false;
    // The folder must stand before a note can be made in it.
    if (!createDirectory(folder))
        return false;
    const QString name = Editor::DailyNotes::fileName(day, m_parts.settings.dailyNoteDateFormat(), calendar());
    const auto created = m_parts.workspace.createNote(name, folder);
    if (!created) {
        m_parts.report.failure(created.error().localizedDescription(), couldNotCompleteFileOperation);
        return false;
    }
    if (template_) {
        // Taken right after the note is made and before its text is written, so that fillMade gets
        // the identity of the very file made here.
        const auto made = created->diskIdentity();
        // Filled from the note's day (its start), not from the current time.
        const auto text = Editor::NoteTemplate::text(*template_, created->name(), day, calendar());
        if (!text) {
            m_parts.report.fileError(text.error(), couldNotCompleteFileOperation);
            return false;
        }
        m_parts.workspace.noteWrittenHere(created->url());
        if (auto written = NoteWriting::fillMade(*created, *text, made, m_writeStep); !written) {
            m_parts.report.fileError(written.error(), couldNotCompleteFileOperation);
            return false;
        }
    }
    // A failed open passes through caretAtEnd as null and so becomes false.
    return caretAtEnd(m_documents.open(created->url(), true)) != nullptr;
}

OpenDocument* DailyNotesController::caretAtEnd(OpenDocument* document)
{
    // An empty selection at the end: a text of length 120 gives {120, 0}. Null is let through, so
    // callers can wrap an open without testing it first.
    if (document)
        m_documents.selectInNewNote(*document, {document->textLength(), 0});
    return document;
}

// Works in two passes over one listing: the first finds the nearest day that has a note, the
// second goes back from that day to a file. Both use the same folder, format and calendar, so a
// day found in the first can be matched in the second.
bool DailyNotesController::stepDailyNote(int direction)
{
    const auto& root = m_parts.workspace.root();
    const auto active = activeDailyNoteDay();
    if (!root || !active)
        return false;
    QList<Platform::FileURL> urls;
    for (const auto& note : m_parts.workspace.notes())
        urls.append(note.url());
    const auto files = Editor::WorkspaceFile::listing(urls, *root);
    const QString folder = m_parts.settings.dailyNotesFolder();
    const QString format = m_parts.settings.dailyNoteDateFormat();
    const auto days = Editor::DailyNotes::days(files, folder, format, calendar());
    const auto target = Editor::DailyNotes::neighbour(*active, direction, days, calendar());
    if (!target)
        return false;
    // The note whose name parsed to the target day: a name written in another
    // form of the date than the format gives is still the day's note. The
    // name the format gives wins when both exist.
    const auto formatted = dailyNoteURL(*target);
    std::optional<Platform::FileURL> found;
    for (const auto& file : files) {
        // The same folder test as in hasDailyNote; without it a note elsewhere with that date as
        // its name could be opened.
        if (!Editor::DailyNotes::isDailyNote(file.relativePath, folder))
            continue;
        const auto day = Editor::DailyNotes::date(file.name, folder, format, calendar());
        if (!day || *day != *target)
            continue;
        // Both sides are standardized, so two spellings of one path compare equal. This match ends
        // the search, even when another file was already noted.
        if (formatted && file.url.standardized() == formatted->standardized()) {
            found = file.url;
            break;
        }
        // Keeps the first file of that day but goes on looking, since the name the format gives
        // may still come later in the list.
        if (!found)
            found = file.url;
    }
    if (!found)
        return false;
    return m_documents.open(*found, true) != nullptr;
}

// True means the path is taken or has just been made, not that it is known to be a folder. A link
// counts even when its target is gone, so nothing is made in its place.
bool DailyNotesController::createDirectory(const Platform::FileURL& folder)
{
    if (QFileInfo::exists(folder.path()) || QFileInfo(folder.path()).isSymLink())
        return true;
    if (auto made = makeFolder(folder); !made) {
        m_parts.report.fileError(Editor::MarkdownFileError::fromSystem(made.error()), couldNotCompleteFileOperation);
        return false;
    }
    // Lets the workspace take in the new folder before openDailyNote asks it for a note there.
    m_parts.workspace.rescan();
    return true;
}

std::optional<Editor::WorkspaceFile> DailyNotesController::resolvedDailyNoteTemplate() const
{
    // A blank setting means no template, so no lookup is tried with an empty name.
    const auto name = nilWhenBlank(m_parts.settings.dailyNoteTemplate());
    if (!name)
        return std::nullopt;
    return templateNamed(*name);
}

// Starts from the index's files and gives them paths relative to the root, which the templates
// folder is compared with; without an open folder there is nothing to compare.
QList<Editor::WorkspaceFile> DailyNotesController::allTemplateFiles() const
{
    const auto& root = m_parts.workspace.root();
    if (!root)
        return {};
    QList<Platform::FileURL> urls;
    for (const auto& file : m_parts.index.files())
        urls.append(file.url);
    return Editor::NoteTemplate::files(Editor::WorkspaceFile::listing(urls, *root),
                                       m_parts.settings.templatesFolder());
}

QList<Editor::WorkspaceFile> DailyNotesController::templateFiles() const
{
    QList<Editor::WorkspaceFile> files = allTemplateFiles();
    // The same test as in refusesTemplate, so the list does not offer what that method would turn
    // down.
    files.removeIf([&](const Editor::WorkspaceFile& file) { return m_parts.workspace.linksOutside(file.url); });
    return files;
}

std::optional<Editor::WorkspaceFile> DailyNotesController::templateNamed(const QString& name) const
{
    // Looked up among them all, so that a name naming a link out is refused
    // as that, not taken for another template or reported missing.
    return Editor::NoteTemplate::file(name, allTemplateFiles(), m_parts.settings.templatesFolder());
}

// True tells the caller to stop, with the message already shown. It has to run before
// NoteTemplate::text, which is where a template gets read.
bool DailyNotesController::refusesTemplate(const Editor::WorkspaceFile& templateFile)
{
    if (!m_parts.workspace.linksOutside(templateFile.url))
        return false;
    m_parts.statusLine.setMessage(Editor::Localized::string(
        QStringLiteral("The template “%@” leads out of the workspace through a symbolic link, so Kelvo does not "
                       "read it."),
        {templateFile.name}));
    return true;
}

void DailyNotesController::presentTemplatePicker(TemplatePickerModel::Purpose purpose)
{
    if (!m_parts.workspace.root()) {
        m_parts.statusLine.setMessage(Editor::Localized::string(QStringLiteral("Open a folder first.")));
        return;
    }
    m_parts.templatePicker.show(purpose);
}

OpenDocument* DailyNotesController::createNote(const Editor::WorkspaceFile& templateFile, const QString& name)
{
    if (refusesTemplate(templateFile))
        return nullptr;
    // The lambda holds references to this call's arguments, which is sound because
    // createFilledNote calls it before returning. It receives the name the note really got, which
    // may differ from the one asked for.
    return caretAtEnd(createFilledNote(name.isEmpty() ? templateFile.name : name, newNoteFolder(),
                                       [&](const QString& title) { return newNoteText(templateFile, title); }));
}

OpenDocument* DailyNotesController::createNoteWithText(const QString& text)
{
    // Named after the text's first line, as its first save would name it.
    const auto title = Editor::NoteTitle::name(text);
    // Two steps can fail, a text that gives no title and a title that gives no file name; both end
    // in the fallback name.
    const auto fileName = title ? Editor::NoteTitle::fileName(*title, QStringLiteral("md")) : std::nullopt;
    // The text goes in unchanged, so the final name is ignored. The folder is used as the
    // workspace gives it, without the detour newNoteFolder makes around templates.
    return createFilledNote(fileName.value_or(QStringLiteral("Clipboard")), m_parts.workspace.creationDirectory(),
                            [&](const QString&) { return std::expected<QString, Editor::MarkdownFileError>(text); });
}

OpenDocument* DailyNotesController::createFilledNote(
    const QString& name, const std::optional<Platform::FileURL>& folder,
    const std::function<std::expected<QString, Editor::MarkdownFileError>(const QString&)>& textFor)
{
    // Asked before the note is made, so that a declined switch leaves no empty note.
    if (!m_documents.prepareForDocumentSwitch())
        return nullptr;
    const auto created = m_parts.workspace.createNote(name, folder);
    if (!created) {
        m_parts.report.failure(created.error().localizedDescription(), couldNotCompleteFileOperation);
        return nullptr;
    }
    const auto made = created->diskIdentity();
    // The text can only be made now: the final name is known once the note exists, and a template
    // may put it in the text.
    const auto text = textFor(created->name());
    if (!text) {
        m_parts.report.fileError(text.error(), couldNotCompleteFileOperation);
        return nullptr;
    }
    // The note was made by us a moment ago: filling it replaces nothing of the user's.
    m_parts.workspace.noteWrittenHere(created->url());
    if (auto written = NoteWriting::fillMade(*created, *text, made, m_writeStep); !written) {
        m_parts.report.fileError(written.error(), couldNotCompleteFileOperation);
        return nullptr;
    }
    return m_documents.open(created->url(), true);
}

std::expected<QString, Editor::MarkdownFileError>
DailyNotesController::newNoteText(const Editor::WorkspaceFile& templateFile, const QString& name) const
{
    auto text = Editor::NoteTemplate::text(templateFile, name, currentDate(), calendar());
    if (!text)
        return text;
    // A first line that names the template itself ("# Weekly Template")
    // takes the note's name, or the first save would name the file after
    // the template. Any other first line is the template's own text
    // ("Intro for {{title}}") and stays as written.
    if (Editor::NoteTitle::name(*text) != templateFile.name)
        return text;
    // For a template "Weekly Template" that starts with "# Weekly Template", a note named "Week
    // 12" starts with "Week 12" as its title instead.
    return Editor::NoteTitle::replacingName(*text, name);
}

std::optional<Platform::FileURL> DailyNotesController::newNoteFolder() const
{
    const auto& root = m_parts.workspace.root();
    const auto folder = m_parts.workspace.creationDirectory();
    // Without a root there is no templates folder to avoid, and a missing folder is handed on as
    // it is.
    if (!root || !folder)
        return folder;
    // A note made in the templates folder (or a folder inside it) would be
    // listed as a template itself.
    const Editor::WorkspaceFile probe = Editor::WorkspaceFile::make(folder->appending(QStringLiteral("Note.md")), *root);
    if (Editor::NoteTemplate::isTemplate(probe, m_parts.settings.templatesFolder()))
        return *root;
    return folder;
}

void DailyNotesController::insertTemplate(const Editor::WorkspaceFile& templateFile)
{
    const OpenDocument* active = m_parts.openDocuments.activeDocument();
    // The title the template is expanded with is that of the note it goes into; the template's own
    // name serves when no note is active.
    const QString title = active ? active->title() : templateFile.name;
    if (refusesTemplate(templateFile))
        return;
    const auto text = Editor::NoteTemplate::text(templateFile, title, currentDate(), calendar());
    if (!text) {
        m_parts.statusLine.setMessage(text.error().localizedDescription());
        return;
    }
    // Never into text an input method is still composing.
    EditorHandle& editor = m_parts.editor;
    // The selected text is replaced, or the text goes in at the caret when nothing is selected.
    // During composition the insertion is skipped, but the editor still gets the focus below.
    if (editor.textView && !editor.textView->isComposingText())
        editor.textView->insertText(*text, editor.textView->selectedRange());
    if (editor.view)
        editor.view->focusEditor();
}

QList<Platform::FileURL> DailyNotesController::recentNoteURLs() const
{
    const auto& root = m_parts.workspace.root();
    QList<Platform::FileURL> recents;
    for (const auto& url : m_parts.session().recentURLs()) {
        // Without an open folder nothing is left out. With one, only notes under its path are
        // tested as templates; recent notes from elsewhere stay in the list, and the session's
        // order is kept.
        if (root) {
            const QString path = url.standardized().path();
            // A plain prefix test, as the recent list has always used.
            if (path.startsWith(root->standardized().path())
                && Editor::NoteTemplate::isTemplate(Editor::WorkspaceFile::make(url, *root),
                                                    m_parts.settings.templatesFolder()))
                continue;
        }
        recents.append(url);
    }
    return recents;
}

} // namespace Kelvo
