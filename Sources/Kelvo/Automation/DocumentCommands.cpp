// The document group: notes, folders and the front window. Each word calls
// the state operation a menu item or the sidebar would call and answers a
// short reply; failures are replies too.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Automation/UIDriver.h"

#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Model/MarkdownDrop.h>
#include <Editor/Model/Workspace.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/TildePath.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace Kelvo {

namespace {

// "open", "openClipboard" and "openFolder" take "~" as the home folder;
// relative paths are the process's current folder's, as FileURL makes them.
Platform::FileURL scriptFileURL(const QString& argument)
{
    return Platform::FileURL(Platform::expandingTildeInPath(argument));
}

// Turns a file such as `Plan.md` into `Plan`, the form used in replies and in name matching.
QString noteBaseName(const Platform::FileURL& url)
{
    return url.deletingPathExtension().lastPathComponent();
}

// The lowercased file name or base name equals the lowercased key.
bool isNoteNamed(const Platform::FileURL& url, const QString& key)
{
    // Lowercases the file's side only, so the caller must pass a key that is already lowercased.
    // The key `plan` and the key `plan.md` both match `Plan.md`.
    return url.lastPathComponent().toLower() == key || noteBaseName(url).toLower() == key;
}

// What a note word does to the active note; without one, `missing`.
template <typename Operation> QString withActiveNote(AppState& state, const QString& missing, Operation operation)
{
    // The operation runs only when there is an active note, so the lambdas can take a reference
    // without a null check. `missing` is returned unchanged, which lets each word choose its own
    // reply for that case.
    OpenDocument* active = state.activeDocument();
    return active ? operation(*active) : missing;
}

QString openClipboardWord(const QString& argument)
{
    const Platform::FileURL url = scriptFileURL(argument);
    // Checked before the clipboard is touched, so a missing file leaves its contents as they were.
    if (!QFileInfo::exists(url.path()))
        return QStringLiteral("no file ") + argument;
    auto* data = new QMimeData;
    data->setUrls({url.toQUrl()});
    // The clipboard takes the data; what it held before is dropped with it.
    QGuiApplication::clipboard()->setMimeData(data);
    // Takes no argument, so the file reaches it through the clipboard; that is why the data has to
    // be set first.
    const QList<QUrl> opened = Editor::MarkdownDrop::openDocuments();
    if (opened.isEmpty())
        return QStringLiteral("nothing on the pasteboard");
    QStringList names;
    // A URL that cannot be turned into a file URL falls back to an empty one, so a single odd item
    // does not stop the reply.
    for (const QUrl& item : opened)
        names << Platform::FileURL::fromQUrl(item).value_or(Platform::FileURL()).lastPathComponent();
    return QStringLiteral("opened ") + names.join(QStringLiteral(", "));
}

QString openFolderWord(const QString& argument, AppState& state)
{
    const Platform::FileURL url = scriptFileURL(argument);
    if (!QFileInfo(url.path()).isDir())
        return QStringLiteral("no folder ") + argument;
    // The workspace is opened before the tags are refreshed, and the note count in the reply is
    // read after both calls. A reply looks like `folder Notes notes=12`.
    state.openWorkspace(url);
    state.refreshTags();
    return QStringLiteral("folder ") + url.lastPathComponent() + QStringLiteral(" notes=")
           + QString::number(state.workspace().notes().size());
}

QString folderSelectWord(const QString& argument, AppState& state)
{
    const Platform::FileURL url(argument);
    // The folder must exist on disk and also belong to the open workspace. An empty argument, a
    // missing folder and a folder outside the workspace share one reply. Unlike `openFolder`, this
    // word does not expand a tilde.
    if (argument.isEmpty() || !QFileInfo(url.path()).isDir() || !state.workspace().contains(url))
        return QStringLiteral("no workspace folder");
    state.workspace().select(url);
    state.workspace().setExpanded(url, true);
    return QStringLiteral("selected folder ") + url.path();
}

QString moveWord(const QString& argument, AppState& state)
{
    // Only the first bar cuts: the folder keeps any further ones.
    const qsizetype bar = argument.indexOf(u'|');
    // For `a.md|dir|x` the bar is at index 4, so the source is `a.md` and the folder is `dir|x`.
    // Without a bar the folder stays empty and the check below asks for both parts.
    const QString source = bar < 0 ? argument : argument.left(bar);
    const QString folder = bar < 0 ? QString() : argument.mid(bar + 1);
    if (source.isEmpty() || folder.isEmpty())
        return QStringLiteral("move needs source|folder");
    // Uses the same operation as a drop on the sidebar, with a single URL. Its result is kept
    // before the pending moves are finished, so the reply reports what the drop returned.
    const bool moved = state.receiveSidebarDrop({Platform::FileURL(source).toQUrl()}, Platform::FileURL(folder),
                                                std::nullopt, false);
    // A script's next step sees the move made (or its failure said).
    state.linkMaintenance().finishMovesInFlight();
    return moved ? QStringLiteral("moved or imported") : QStringLiteral("could not move");
}

} // namespace

// Compares the words one after another, case included, and returns at the first match. An empty
// optional means that the word does not belong to this group; a failed command still returns text,
// so a caller can tell the two apart.
std::optional<QString> UIDriver::documentCommand(const QString& word, const QString& argument, AppState& state)
{
    if (word == u"open") {
        // A relative path names a file of the current folder, as on a command line.
        const QFileInfo item(scriptFileURL(argument).path());
        if (argument.isEmpty() || !item.exists())
            return QStringLiteral("no file ") + argument;
        state.openAny(Platform::FileURL(item.absoluteFilePath()).toQUrl());
        return QStringLiteral("opened ") + argument;
    }
    if (word == u"openClipboard")
        return openClipboardWord(argument);
    if (word == u"openFolder")
        return openFolderWord(argument, state);
    // An empty argument gets a default name here, and `newfolder` does the same with its own.
    if (word == u"new") {
        const bool made = state.newNote(argument.isEmpty() ? QStringLiteral("Untitled") : argument);
        return made ? QStringLiteral("new note") : QStringLiteral("could not create note");
    }
    if (word == u"newfolder") {
        const bool made = state.newFolder(argument.isEmpty() ? QStringLiteral("New Folder") : argument).has_value();
        return made ? QStringLiteral("new folder") : QStringLiteral("could not create folder");
    }
    if (word == u"folderselect")
        return folderSelectWord(argument, state);
    if (word == u"move")
        return moveWord(argument, state);

    // Used by `duplicate`, `saveas` and `close`. The words `save`, `rename` and `delete` pass
    // their failure text instead, so for them a missing note and a failed operation give the same
    // reply.
    const QString noActive = QStringLiteral("no active document");
    if (word == u"duplicate")
        return withActiveNote(state, noActive, [&](OpenDocument& active) {
            return state.duplicate(active.url()) ? QStringLiteral("duplicated active")
                                                 : QStringLiteral("could not duplicate");
        });
    if (word == u"saveas")
        return withActiveNote(state, noActive, [&](OpenDocument& active) {
            return state.saveAs(&active, Platform::FileURL(argument)) ? QStringLiteral("saved as ") + argument
                                                                      : QStringLiteral("could not save as");
        });
    if (word == u"close")
        return withActiveNote(state, noActive, [&](OpenDocument& active) {
            return state.close(&active) ? QStringLiteral("closed active") : QStringLiteral("could not close");
        });
    // Goes to the documents controller directly and needs no active note.
    if (word == u"closeall")
        return state.documentsController().closeAll() ? QStringLiteral("closed all")
                                                      : QStringLiteral("could not close all");
    if (word == u"home")
        return state.goHome() ? QStringLiteral("home") : QStringLiteral("could not leave the note");
    if (word == u"save") {
        const QString failed = QStringLiteral("could not save");
        return withActiveNote(state, failed, [&](OpenDocument& active) {
            return state.save(&active, true) ? QStringLiteral("saved") : failed;
        });
    }
    if (word == u"rename") {
        const QString failed = QStringLiteral("could not rename");
        return withActiveNote(state, failed, [&](OpenDocument& active) {
            return state.rename(active.url(), argument) ? QStringLiteral("renamed to ") + argument : failed;
        });
    }
    // The state's method ends in an underscore because `delete` is a C++ keyword.
    if (word == u"delete") {
        const QString failed = QStringLiteral("could not delete");
        return withActiveNote(state, failed, [&](OpenDocument& active) {
            return state.delete_(active.url()) ? QStringLiteral("deleted active") : failed;
        });
    }
    if (word == u"activate")
        return activate(argument, state);
    if (word == u"wikilink" || word == u"followlink")
        return followWikiLink(argument, state);
    if (word == u"focus")
        return focus();
    return std::nullopt;
}

QString UIDriver::activate(const QString& name, AppState& state)
{
    const QString key = name.toLower();
    // Open documents are searched before the workspace, so a note that is already open is selected
    // and not opened again. If several share a name, the first in the list wins.
    for (OpenDocument* document : state.documents()) {
        if (isNoteNamed(document->url(), key)) {
            state.documentsController().selectDocument(document->id());
            return QStringLiteral("activated ") + noteBaseName(document->url());
        }
    }
    // Filled with the notes passed over during the search. It is used only when the loop ends
    // without a match, and by then it holds the whole workspace for the reply.
    QStringList names;
    for (const Editor::MarkdownFile& note : state.workspace().notes()) {
        if (isNoteNamed(note.url(), key)) {
            // The note opens in place of the open one; the list is not read again.
            const Platform::FileURL url = note.url();
            return state.open(url, true) ? QStringLiteral("opened and activated ") + noteBaseName(url)
                                         : QStringLiteral("could not open ") + url.path();
        }
        names << noteBaseName(note.url());
    }
    const QString listed = names.join(QStringLiteral(", "));
    return QStringLiteral("no note ") + name + QStringLiteral(" \u2014 workspace has: ")
           + (listed.isEmpty() ? QStringLiteral("nothing") : listed);
}

QString UIDriver::followWikiLink(const QString& link, AppState& state)
{
    if (link.isEmpty())
        return QStringLiteral("no link name");
    // Cuts at the first hash: `Plan#Goals` gives the target `Plan` and the heading `Goals`, and
    // `A#B#C` gives the heading `B#C`. With `Plan#` nothing follows the hash, so the heading stays
    // unset and the reply is `followed Plan`.
    const qsizetype hash = link.indexOf(u'#');
    const QString target = hash < 0 ? link : link.left(hash);
    std::optional<QString> heading;
    if (hash >= 0 && hash + 1 < link.size())
        heading = link.mid(hash + 1);
    if (!state.openWikiLink(target, heading))
        return QStringLiteral("no note named ") + target;
    return QStringLiteral("followed ") + target + (heading ? u'#' + *heading : QString());
}

} // namespace Kelvo
