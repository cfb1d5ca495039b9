/*
 * Finds the template notes in a list of workspace notes and fills in their placeholders. A note is
 * a template purely by its path lying inside the given folder, and the lookup by name searches
 * only those notes. Reading a template hands its text to the expansion, which replaces
 * placeholders from the end of the text to its start. The callers pass in the folder, title, date
 * and calendar; nothing here remembers them.
 */
#include <Editor/Model/NoteTemplate.h>

#include <Editor/Localized.h>
#include <Editor/Model/DailyNotes.h>
#include <Editor/Model/MarkdownFile.h>

#include <Platform/Core/Regex.h>

namespace Editor {

namespace {

// The folder must come without slashes at its ends. The slash added to it keeps "Templates2/a.md"
// out of "Templates". Letter case counts here, unlike in the lookup by name.
bool startsWithFolder(const QString& path, const QString& folder)
{
    QString trimmed = path;
    while (trimmed.startsWith(u'/'))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.startsWith(folder + u'/');
}

} // namespace

QString NoteTemplate::defaultFolderName()
{
    return Localized::string(QStringLiteral("Templates"));
}

const QStringList& NoteTemplate::variables()
{
    static const QStringList list{QStringLiteral("{{date}}"), QStringLiteral("{{time}}"), QStringLiteral("{{title}}"),
                                  QStringLiteral("{{date:FORMAT}}")};
    return list;
}

bool NoteTemplate::isTemplate(const WorkspaceFile& note, const QString& folder)
{
    const QString cleaned = DailyNotes::cleanedFolder(folder);
    // An empty folder name makes no note a template, rather than all of them.
    return !cleaned.isEmpty() && startsWithFolder(note.relativePath, cleaned);
}

QList<WorkspaceFile> NoteTemplate::files(const QList<WorkspaceFile>& notes, const QString& folder)
{
    QList<WorkspaceFile> result;
    for (const auto& note : notes) {
        if (isTemplate(note, folder))
            result.append(note);
    }
    return result;
}

std::optional<WorkspaceFile> NoteTemplate::file(const QString& name, const QList<WorkspaceFile>& notes,
                                                const QString& folder)
{
    // Folder cleaning is applied to the asked name as well, and both sides are compared in lower
    // case. A name with nothing left after cleaning finds no template.
    const QString query = DailyNotes::cleanedFolder(name).toLower();
    if (query.isEmpty())
        return std::nullopt;
    const QList<WorkspaceFile> templates = files(notes, folder);
    const QString withExtension = query.endsWith(QStringLiteral(".md")) ? query : query + QStringLiteral(".md");
    for (const auto& note : templates) {
        const QString path = note.relativePath.toLower();
        if (path == query || path == withExtension)
            return note;
    }
    // Each rule gets a full pass of its own, so a path match late in the list still beats a name
    // match early in it. With the folder "Templates", the query "work/plan" finds
    // "Templates/Work/Plan.md" in this pass.
    const QString prefix = DailyNotes::cleanedFolder(folder).toLower() + u'/';
    for (const auto& note : templates) {
        const QString path = note.relativePath.toLower();
        if (!path.startsWith(prefix))
            continue;
        const QString inside = path.mid(prefix.size());
        if (inside == query || inside == withExtension)
            return note;
    }
    // The name is compared with the query as asked, without an added extension. Of several
    // templates with the same name in different subfolders, the first in the list wins.
    for (const auto& note : templates) {
        if (note.name.toLower() == query)
            return note;
    }
    return std::nullopt;
}

std::expected<QString, MarkdownFileError> NoteTemplate::text(const WorkspaceFile& note, const QString& title,
                                                             const QDateTime& date, const DateCalendar& calendar)
{
    const auto read = MarkdownFile(note.url).read(true);
    if (!read)
        return std::unexpected(read.error());
    return expand(*read, title, date, calendar);
}

QString NoteTemplate::expand(const QString& text, const QString& title, const QDateTime& date,
                             const DateCalendar& calendar)
{
    if (!text.contains(QStringLiteral("{{")))
        return text;
    // Group 1 is the variable and group 2 the optional format, which runs up to the first closing
    // brace. Compiled once; should that fail, the text is returned as it stands.
    static const auto pattern = Platform::Regex::compile(uR"(\{\{\s*(date|time|title)\s*(?::([^}]*))?\}\})",
                                                         Platform::Regex::caseInsensitive);
    if (!pattern)
        return text;
    const auto matches = pattern->matches(text);
    QString result = text;
    // The ranges were found in the unchanged text, so replacing goes backwards to keep the earlier
    // ones valid. In "{{title}} {{date}}" the date at 10 is replaced first and the title still
    // starts at 0. Inserted values are not searched again: a title that contains "{{date}}" stays
    // as typed.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const auto& match = *it;
        const QString variable = match.captured(text, 1).toString().toLower();
        // A missing format and an empty one differ: "{{date}}" gets the default below, while
        // "{{date:}}" passes an empty format to the calendar. A format after title is matched but
        // ignored.
        const std::optional<QString> format
            = match.participated(2) ? std::optional(match.captured(text, 2).toString()) : std::nullopt;
        QString value;
        if (variable == u"title")
            value = title;
        else if (variable == u"time")
            value = calendar.format(date, format.value_or(QStringLiteral("HH:mm")));
        else
            value = calendar.format(date, format.value_or(QStringLiteral("yyyy-MM-dd")));
        const auto range = match.range();
        result.replace(range.location, range.length, value);
    }
    return result;
}

} // namespace Editor
