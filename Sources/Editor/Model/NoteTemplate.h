#pragma once

#include <Editor/Model/DateCalendar.h>
#include <Editor/Model/MarkdownFileError.h>
#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <optional>

namespace Editor {

// Note templates: notes in the templates folder whose placeholders
// ({{date}}, {{time}}, {{title}}, {{date:FORMAT}}) are filled in.
class NoteTemplate {
public:
    static QString defaultFolderName();
    static const QStringList& variables();

    static QList<WorkspaceFile> files(const QList<WorkspaceFile>& notes, const QString& folder);
    static bool isTemplate(const WorkspaceFile& note, const QString& folder);
    // A full path wins over a path inside the folder, which wins over a name.
    static std::optional<WorkspaceFile> file(const QString& name, const QList<WorkspaceFile>& notes,
                                             const QString& folder);
    // Reads like a note (an iCloud item not here starts downloading and is
    // refused) and expands the placeholders.
    static std::expected<QString, MarkdownFileError> text(const WorkspaceFile& note, const QString& title,
                                                          const QDateTime& date, const DateCalendar& calendar);
    static QString expand(const QString& text, const QString& title, const QDateTime& date,
                          const DateCalendar& calendar);
};

} // namespace Editor
