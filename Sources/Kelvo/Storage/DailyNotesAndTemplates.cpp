// Daily notes and templates: opening, creating and stepping between daily
// notes, making notes from templates and inserting them.
#include "Kelvo/State/AppState.h"

#include "Kelvo/Panels/DocumentIndex.h"
#include "Kelvo/Storage/StorageFolders.h"

#include <Editor/Localized.h>
#include <Editor/Model/DailyNotes.h>
#include <Editor/Model/NoteTemplate.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QFileInfo>

namespace Kelvo {

namespace {

const QString couldNotComplete = QStringLiteral("Could Not Complete File Operation");

// Looked up at each call and not kept, so path, day and template all work with the calendar
// current at that moment.
Editor::DateCalendar calendar() { return Editor::DateCalendar::current(); }

// The part of a note's name that a date is read from; the document's text plays no part in it.
QString nameWithoutExtension(const Platform::FileURL& url) { return url.deletingPathExtension().lastPathComponent(); }

// "  Journal " becomes "Journal"; a text of spaces alone becomes nothing, so a setting holding
// only spaces counts as not set.
std::optional<QString> nilWhenBlank(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

// The environment's clock stands in for the system's when one is set. Daily notes and template
// texts take their time from here, so one replaced clock moves them together.
QDateTime AppState::currentDate() const
{
    return m_environment.now ? m_environment.now() : QDateTime::currentDateTime();
}

// Relative to the workspace root and worked out from the settings alone: the disk is not asked, so
// the path may name a note that does not exist yet.
QString AppState::dailyNoteRelativePath(const QDateTime& date) const
{
    return Editor::DailyNotes::relativePath(date, m_settings->dailyNotesFolder(), m_settings->dailyNoteDateFormat(),
                                            calendar());
}

// None without an open folder. A result says where the day's note belongs, not that it is there.
std::optional<Platform::FileURL> AppState::dailyNoteURL(const QDateTime& date) const
{
    const auto& root = m_workspace->root();
    if (!root)
        return std::nullopt;
    return root->appending(dailyNoteRelativePath(date));
}

// The day is read from the file's name, and only for a note in the daily notes folder. There is
// none without an active document or an open folder, nor when the name does not parse; stepping
// and hasDailyNote both start from this day.
std::optional<QDateTime> AppState::activeDailyNoteDay() const
{
    const OpenDocument* active = activeDocument();
    const auto& root = m_workspace->root();
    if (!active || !root)
        return std::nullopt;
    const QString relativePath = Editor::WorkspaceFile::relativePathOf(active->url(), *root);
    if (!Editor::DailyNotes::isDailyNote(relativePath, m_settings->dailyNotesFolder()))
        return std::nullopt;
    return Editor::DailyNotes::date(nameWithoutExtension(active->url()), m_settings->dailyNotesFolder(),
                                    m_settings->dailyNoteDateFormat(), calendar());
}

// Only the sign of the direction counts, and 0 answers false. The comparison is strict: with the
// active note on day 10 and others on days 10 and 12, forward is true and backward is false, since
// a second note of the same day is no step. The scan ends at the first note that qualifies.
bool AppState::hasDailyNote(int direction) const
{
    const auto& root = m_workspace->root();
    const auto active = activeDailyNoteDay();
    if (!root || !active || direction == 0)
        return false;
    const QString folder = m_settings->dailyNotesFolder();
    for (const auto& note : m_workspace->notes()) {
        if (!Editor::DailyNotes::isDailyNote(Editor::WorkspaceFile::relativePathOf(note.url(), *root), folder))
            continue;
        const auto day = Editor::DailyNotes::date(note.name(), folder, m_settings->dailyNoteDateFormat(), calendar());
        if (day && ((direction < 0 && *day < *active) || (direction > 0 && *day > *active)))
            return true;
    }
    return false;
}

// The offset counts days from today, not from the active note: 0 is today, -1 yesterday. An
// existing note is just opened; a missing one is created, filled from the template when one is
// set, then opened.
bool AppState::openDailyNote(int offset)
{
    const auto& root = m_workspace->root();
    if (!root) {
        setStatusMessage(Editor::Localized::string(QStringLiteral("Open a folder first.")));
        return false;
    }
    const QDateTime day = Editor::DailyNotes::day(currentDate(), offset, calendar());
    const Platform::FileURL url = root->appending(dailyNoteRelativePath(day));
    // exists() follows links and is false for one whose target is gone. The second test makes such
    // a link count as present, so no note is created at its place.
    if (QFileInfo::exists(url.path()) || QFileInfo(url.path()).isSymLink())
        return open(url, true) != nullptr;

    // Asked before anything is made on disk, so a refusal leaves neither a new folder nor an empty
    // note behind.
    if (!prepareForDocumentSwitch())
        return false;
    // Taken from the finished path and not from the setting, so it is the very folder the path
    // names. It has to exist before the note is created in it.
    const Platform::FileURL folder = url.deletingLastPathComponent();
    if (!createDirectory(folder))
        return false;
    const QString name = Editor::DailyNotes::fileName(day, m_settings->dailyNoteDateFormat(), calendar());
    const auto created = m_workspace->createNote(name, folder);
    if (!created) {
        reportFailure(created.error().localizedDescription(), couldNotComplete);
        return false;
    }
    if (const auto template_ = resolvedDailyNoteTemplate()) {
        // Filled from the note's day (its start), not from the current time.
        const auto text = Editor::NoteTemplate::text(*template_, created->name(), day, calendar());
        if (!text) {
            reportFileError(text.error(), couldNotComplete);
            return false;
        }
        // The workspace is told before the write, not after it; createNote keeps the same order.
        m_workspace->noteWrittenHere(created->url());
        if (auto written = m_environment.writeStep(*created, *text, std::nullopt); !written) {
            reportFileError(written.error(), couldNotComplete);
            return false;
        }
    }
    return open(created->url(), true) != nullptr;
}

// Unlike openDailyNote this creates nothing: the days on offer come from names of files already in
// the workspace, so days without a note are passed over.
bool AppState::stepDailyNote(int direction)
{
    const auto& root = m_workspace->root();
    const auto active = activeDailyNoteDay();
    if (!root || !active)
        return false;
    QList<Platform::FileURL> urls;
    for (const auto& note : m_workspace->notes())
        urls.append(note.url());
    // Listed once, so that the target day and the file opened for it are found in the same set of
    // files.
    const auto files = Editor::WorkspaceFile::listing(urls, *root);
    const QString folder = m_settings->dailyNotesFolder();
    const QString format = m_settings->dailyNoteDateFormat();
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
        if (!Editor::DailyNotes::isDailyNote(file.relativePath, folder))
            continue;
        const auto day = Editor::DailyNotes::date(file.name, folder, format, calendar());
        if (!day || *day != *target)
            continue;
        // Say the listing holds A, in another form of the date, and then B, named as the format
        // gives. A is kept as a fallback, then B replaces it and ends the loop. With only A and C,
        // both in other forms, A stays because it came first.
        if (formatted && file.url.standardized() == formatted->standardized()) {
            found = file.url;
            break;
        }
        if (!found)
            found = file.url;
    }
    if (!found)
        return false;
    return open(*found, true) != nullptr;
}

// Anything already at the path counts as done, a link with a missing target included. A failure is
// reported here, so callers just stop.
bool AppState::createDirectory(const Platform::FileURL& folder)
{
    if (QFileInfo::exists(folder.path()) || QFileInfo(folder.path()).isSymLink())
        return true;
    if (auto made = makeFolder(folder); !made) {
        reportFileError(Editor::MarkdownFileError::fromSystem(made.error()), couldNotComplete);
        return false;
    }
    // Needed only when a folder was really made: the workspace learns of it before the caller
    // creates a note inside.
    m_workspace->rescan();
    return true;
}

// The setting holds a name, not a path; it is matched against the files of the templates folder.
// None for a blank setting, and openDailyNote then leaves the new note as it was created.
std::optional<Editor::WorkspaceFile> AppState::resolvedDailyNoteTemplate() const
{
    const auto name = nilWhenBlank(m_settings->dailyNoteTemplate());
    if (!name)
        return std::nullopt;
    return Editor::NoteTemplate::file(*name, templateFiles(), m_settings->templatesFolder());
}

// Drawn from the index's files, not from the workspace's notes, then narrowed to the templates
// folder. Empty without an open folder.
QList<Editor::WorkspaceFile> AppState::templateFiles() const
{
    const auto& root = m_workspace->root();
    if (!root)
        return {};
    QList<Platform::FileURL> urls;
    for (const auto& file : m_index->files())
        urls.append(file.url);
    return Editor::NoteTemplate::files(Editor::WorkspaceFile::listing(urls, *root), m_settings->templatesFolder());
}

// Templates belong to the open folder, so without one the picker would have nothing to list; a
// status message takes its place.
void AppState::presentTemplatePicker(TemplatePickerModel::Purpose purpose)
{
    if (!m_workspace->root()) {
        setStatusMessage(Editor::Localized::string(QStringLiteral("Open a folder first.")));
        return;
    }
    m_templatePicker->show(purpose);
}

// The new note borrows the template's name and goes where the workspace creates notes. The switch
// is prepared before the file is made, and the text is written before the note is opened, so the
// editor loads the filled note. Null after any failure, which has been reported by then.
OpenDocument* AppState::createNote(const Editor::WorkspaceFile& templateFile)
{
    if (!prepareForDocumentSwitch())
        return nullptr;
    const auto created = m_workspace->createNote(templateFile.name, m_workspace->creationDirectory());
    if (!created) {
        reportFailure(created.error().localizedDescription(), couldNotComplete);
        return nullptr;
    }
    // The title is the created note's own name, not the template's. The time is the current one,
    // while a daily note is filled from the start of its day.
    const auto text = Editor::NoteTemplate::text(templateFile, created->name(), currentDate(), calendar());
    if (!text) {
        reportFileError(text.error(), couldNotComplete);
        return nullptr;
    }
    // The note was made by us a moment ago: filling it replaces nothing of the user's.
    m_workspace->noteWrittenHere(created->url());
    if (auto written = m_environment.writeStep(*created, *text, std::nullopt); !written) {
        reportFileError(written.error(), couldNotComplete);
        return nullptr;
    }
    return open(created->url(), true);
}

// Changes the editor's text only and writes no file. The title is the active document's, or the
// template's own name when none is active. A template that cannot be read gives a status message
// and leaves text and focus alone.
void AppState::insertTemplate(const Editor::WorkspaceFile& templateFile)
{
    const OpenDocument* active = activeDocument();
    const QString title = active ? active->title() : templateFile.name;
    const auto text = Editor::NoteTemplate::text(templateFile, title, currentDate(), calendar());
    if (!text) {
        setStatusMessage(text.error().localizedDescription());
        return;
    }
    // Never into text an input method is still composing.
    if (m_editor.textView && !m_editor.textView->isComposingText())
        m_editor.textView->insertText(*text, m_editor.textView->selectedRange());
    // Runs even when composing held the text back, so the keyboard returns to the editor either
    // way.
    if (m_editor.view)
        m_editor.view->focusEditor();
}

// The session's list in its own order, less the templates. A note outside the open folder is kept,
// and with no folder open nothing is filtered, since a template is recognised by its place under
// the root.
QList<Platform::FileURL> AppState::recentNoteURLs() const
{
    const auto& root = m_workspace->root();
    QList<Platform::FileURL> recents;
    for (const auto& url : m_session.recentURLs()) {
        if (root) {
            const QString path = url.standardized().path();
            // A plain prefix test, as the recent list has always used.
            if (path.startsWith(root->standardized().path()) &&
                Editor::NoteTemplate::isTemplate(Editor::WorkspaceFile::make(url, *root), m_settings->templatesFolder()))
                continue;
        }
        recents.append(url);
    }
    return recents;
}

} // namespace Kelvo
