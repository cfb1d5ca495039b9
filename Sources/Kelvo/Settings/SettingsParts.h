#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Settings/DefaultFolder.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace Kelvo {

class DocumentIndex;
class OpenDocuments;
class SettingsPresentation;

// What the settings window shows and calls, handed over by the shell
// (`settingsParts` in ViewWiring.h): the models it binds its controls to,
// and the state's operations it asks for. The window never outlives `owner`.
struct SettingsParts {
    QObject& owner;
    Editor::EditorSettings& settings;
    Editor::ThemeLibrary& themes;
    SettingsPresentation& presentation;
    Platform::UserDefaults& defaults;
    Editor::FolderChooser& chooser;
    // The previews show the active note's configuration, and the template
    // list the workspace's files: the tabs follow both.
    const OpenDocuments& open;
    const DocumentIndex& index;

    // A fresh configuration for the active note (or none).
    std::function<MarkdownEngine::MarkdownEditorConfiguration()> previewConfiguration;
    // The workspace's note templates.
    std::function<QList<Editor::WorkspaceFile>()> templateFiles;
    std::function<void(const Platform::FileURL&)> openWorkspace;
    std::function<void()> openDefaultFolder;
    std::function<void(const QString& title, const std::optional<QString>& message)> warn;
    // The usual terminate path: unsaved notes are saved first.
    std::function<void()> requestTermination;
    std::function<void()> quit;
};

} // namespace Kelvo
