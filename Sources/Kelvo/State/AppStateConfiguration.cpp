/*
 * Builds the configuration an editor runs with, and answers small window-level requests: the
 * title, the settings window and find. A configuration is layered from defaults, theme, services
 * and user settings, with the inset floor applied last. The services come from the caller, from an
 * environment hook, or from a factory filled with this object's own stores.
 */
#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/DocumentIndex/FileWikiResolver.h"
#include "Kelvo/Find/FindController.h"

#include <Editor/Localized.h>
#include <Editor/Rendering/EditorServices.h>

#include <QtWidgets/QWidget>

#include <algorithm>

namespace Kelvo {

MarkdownEngine::MarkdownEditorConfiguration
AppState::configuration(const OpenDocument* document,
                        std::optional<MarkdownEngine::MarkdownEditorServices> services) const
{
    // Later steps override earlier ones: the user's settings win over the theme.
    auto configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
    configuration.inlinePlaceholder = Editor::Localized::string(QStringLiteral("Text"));
    configuration.theme = m_themes->editorTheme();
    m_themes->current().applyTypography(configuration);
    if (services) {
        configuration.services = std::move(*services);
    } else {
        // Without a document, the workspace root stands in as the base URL for the services.
        const std::optional<Platform::FileURL> url = document ? std::optional(document->url()) : m_workspace->root();
        configuration.services = m_environment.editorServices
                                     ? m_environment.editorServices(url)
                                     : serviceFactory().services(url, std::make_shared<FileWikiResolver>(
                                                                          m_index->files(), m_index->generation()));
    }
    m_settings->apply(configuration);
    // Must follow the settings, which could otherwise bring the inset back under the floor.
    raiseHorizontalInset(configuration);
    return configuration;
}

Editor::EditorServiceFactory AppState::serviceFactory() const
{
    // The state outlives every editor it configures, so the factory borrows
    // the asset store rather than sharing its ownership; the formula cache
    // is shared, as a formula typesetting in the background holds it.
    Editor::EditorServiceFactory factory;
    factory.themes = m_themes.get();
    factory.settings = m_settings.get();
    factory.latexCache = m_latexCache;
    // An aliasing pointer with an empty owner is non-null but counts no references, so dropping
    // its last copy doesn't delete the store.
    factory.assets = std::shared_ptr<Editor::AssetStore>(std::shared_ptr<void>(), m_assets.get());
    factory.spellChecker = m_environment.spellChecker;
    return factory;
}

void AppState::raiseHorizontalInset(MarkdownEngine::MarkdownEditorConfiguration& configuration)
{
    // A floor, not a fixed value: 12 becomes 20, while 28 stays 28.
    configuration.textInsets.horizontal = std::max(configuration.textInsets.horizontal, 20.0);
}

QString AppState::windowTitle() const
{
    const OpenDocument* document = activeDocument();
    const QString workspaceName = m_workspace->displayName();
    if (!document)
        return workspaceName;
    // For "Plan.md" in workspace "Work", the title is "Plan" when clean and "Plan — Work" when
    // dirty.
    const QString name = document->url().deletingPathExtension().lastPathComponent();
    return document->isDirty() ? name + QStringLiteral(" \u2014 ") + workspaceName : name;
}

void AppState::showSettings()
{
    emit aboutToChange();
    // A counter rather than a flag, so a repeated request still changes the value.
    ++m_settingsRequestID;
    emit settingsRequestIDChanged();
}

void AppState::closeSettings()
{
    if (m_settingsWindow)
        m_settingsWindow->close();
    // Runs even with no window, so the visible state is cleared either way.
    setSettingsVisible(false);
}

void AppState::useSelectionForFind()
{
    // With nothing selected, the previous query stays and find still opens.
    if (const auto selected = m_editor.selectedText(); selected && !selected->isEmpty())
        m_find->setFindQuery(*selected);
    m_find->setFindVisible(true);
}

} // namespace Kelvo
