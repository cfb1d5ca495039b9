#include "Kelvo/Operations/LaunchArguments.h"

#include "Kelvo/State/AppState.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace Kelvo::LaunchArguments {

namespace {

std::optional<QString> pathOf(const QString& argument, const QString& currentFolder)
{
    if (argument.startsWith(u'-') || argument.startsWith(QLatin1String("kelvo:"), Qt::CaseInsensitive))
        return std::nullopt;
    if (argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        // Only a local file URL names something here; a remote host does not.
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
            return std::nullopt;
        return url.toLocalFile();
    }
    QString path = argument;
    if (path == u"~" || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (path.isEmpty())
        return std::nullopt;
    if (!path.startsWith(u'/'))
        path = currentFolder + u'/' + path;
    return path;
}

} // namespace

QList<Platform::FileURL> existingItems(const QStringList& arguments, const QString& currentFolder)
{
    QList<Platform::FileURL> items;
    for (const QString& argument : arguments) {
        const auto path = pathOf(argument, currentFolder);
        // A dangling symbolic link names nothing that can be opened.
        if (path && QFileInfo::exists(*path))
            items << Platform::FileURL::fromPath(*path);
    }
    return items;
}

void reopenSessionNote(AppState& state)
{
    const std::optional<QString>& selected = state.session().selectedPath;
    if (!state.documents().isEmpty() || !selected)
        return;
    const Platform::FileURL note = Platform::FileURL::fromPath(*selected);
    if (!QFileInfo(note.path()).isFile() || !state.workspace().contains(note))
        return;
    state.open(note, true);
}

} // namespace Kelvo::LaunchArguments
