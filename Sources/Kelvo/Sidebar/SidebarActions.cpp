#include "Kelvo/Sidebar/SidebarActions.h"

#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>
#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QPointer>

namespace Kelvo {

namespace {

const QString fileOperationTitle = QStringLiteral("Could Not Complete File Operation");

void reportFailure(AppState& state, const QString& description)
{
    state.warn(Editor::Localized::string(fileOperationTitle), description);
}

bool isAtOrUnder(const Platform::FileURL& url, const Platform::FileURL& item)
{
    const QString path = url.standardized().path();
    const QString base = item.standardized().path();
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

} // namespace

SidebarActions SidebarActions::forState(AppState& state)
{
    QPointer<AppState> weak(&state);
    SidebarActions actions;
    actions.openNote = [weak](const Platform::FileURL& url) {
        if (weak)
            weak->open(url, true);
    };
    actions.openAny = [weak](const Platform::FileURL& url) {
        if (weak)
            weak->openAny(url.toQUrl());
    };
    actions.newNote = [weak](const QString& name, const std::optional<Platform::FileURL>& folder) {
        if (!weak)
            return;
        if (!weak->prepareForDocumentSwitch())
            return;
        const auto made = weak->workspace().createNote(name, folder);
        if (!made) {
            reportFailure(*weak, made.error().localizedDescription());
            return;
        }
        weak->open(made->url(), true);
    };
    actions.newFolder = [weak](const QString& name, const std::optional<Platform::FileURL>& folder) {
        if (!weak)
            return;
        const auto made = weak->workspace().createFolder(name, folder);
        if (!made) {
            reportFailure(*weak, made.error().localizedDescription());
            return;
        }
        weak->workspace().select(*made);
    };
    actions.duplicate = [weak](const Platform::FileURL& url) {
        if (!weak)
            return;
        QList<OpenDocument*> dirty;
        for (auto* document : weak->documents())
            if (isAtOrUnder(document->url(), url) && document->isDirty())
                dirty.append(document);
        if (!dirty.isEmpty() && !weak->saveDirtyDocuments(dirty))
            return;
        const auto copy = weak->workspace().duplicate(url);
        if (!copy) {
            reportFailure(*weak, copy.error().localizedDescription());
            return;
        }
        weak->open(*copy, true);
    };
    actions.moveToTrash = [weak](const Platform::FileURL& url) {
        if (!weak)
            return;
        QList<OpenDocument*> under;
        for (auto* document : weak->documents())
            if (isAtOrUnder(document->url(), url))
                under.append(document);
        QList<OpenDocument*> dirty;
        for (auto* document : under)
            if (document->isDirty())
                dirty.append(document);
        // A note whose unsaved text cannot be saved stays where it is.
        if (!dirty.isEmpty() && !weak->saveDirtyDocuments(dirty))
            return;
        const auto removed = weak->workspace().delete_(url);
        if (!removed) {
            reportFailure(*weak, removed.error().localizedDescription());
            return;
        }
        for (auto* document : under)
            weak->close(document);
    };
    actions.revealInSidebar = [weak](const Platform::FileURL& url) {
        if (weak)
            weak->revealInSidebar(url);
    };
    actions.showInFileManager = [](const Platform::FileURL& url) { Editor::Workspace::revealInFinder(url); };
    actions.openInDefaultApp = [](const Platform::FileURL& url) { Editor::Workspace::openInDefaultApp(url); };
    actions.openFolder = [weak] {
        if (weak)
            weak->openFolder();
    };
    actions.refreshTags = [weak] {
        if (!weak)
            return;
        QList<Editor::WorkspaceFile> files;
        const auto& workspace = weak->workspace();
        for (const auto& note : workspace.notes())
            files.append(Editor::WorkspaceFile(note.url(), workspace.relativePath(note.url())));
        QHash<QString, QString> overrides;
        for (auto* document : weak->documents())
            overrides.insert(document->url().standardized().resolvingSymlinks().path(), document->text());
        weak->tags().scheduleRefresh(files, overrides, Platform::Scheduler::seconds(0.5));
    };
    actions.receiveDrop = [weak](const SidebarDropRequest& request) {
        if (!weak)
            return false;
        QList<QUrl> urls;
        for (const auto& url : request.urls)
            urls.append(url.toQUrl());
        return weak->receiveSidebarDrop(urls, request.into, request.before, request.positioned);
    };
    actions.cloudAvailable = [] { return Editor::ICloudDrive::isAvailable(); };
    return actions;
}

} // namespace Kelvo
