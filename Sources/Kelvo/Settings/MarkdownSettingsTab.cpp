/*
 * Lays out two sections of switches, one for how the Markdown source is shown and one for the
 * kinds of content to render. Every switch comes from SettingsBindings::toggle, which connects it
 * to its settings field in both directions, so the tab needs no slots or refresh code.
 */
#include "Kelvo/Settings/MarkdownSettingsTab.h"

#include "Kelvo/Settings/SettingsBindings.h"

#include <Editor/Localized.h>

namespace Kelvo {

// The switches hold on to the settings by reference, so the settings must outlive the tab.
MarkdownSettingsTab::MarkdownSettingsTab(Editor::EditorSettings& settings, QWidget* parent)
    : SettingsForm::Form(parent)
    , m_settings(settings)
{
    using SettingsBindings::toggle;
    using SettingsForm::localized;

    auto* markdown = addSection(localized("Markdown"));
    markdown->addRow(localized("Render Markdown as you type"),
                     toggle(settings, KELVO_SETTINGS_FIELD(bool, highlightSyntax, setHighlightSyntax),
                            QStringLiteral("settings.highlightSyntax")));
    // This row and the one above write separate fields, and nothing here changes one when the
    // other is switched.
    markdown->addRow(localized("Markdown source"),
                     toggle(settings, KELVO_SETTINGS_FIELD(bool, rawSourceMode, setRawSourceMode),
                            QStringLiteral("settings.rawSourceMode")));

    auto* text = addSection(localized("Text"));
    text->addRow(
        localized("Mathematical notation"),
        toggle(settings, KELVO_SETTINGS_FIELD(bool, renderMath, setRenderMath), QStringLiteral("settings.renderMath")));
    text->addRow(localized("Images"), toggle(settings, KELVO_SETTINGS_FIELD(bool, renderImages, setRenderImages),
                                             QStringLiteral("settings.renderImages")));
    text->addRow(localized("Diagrams"), toggle(settings, KELVO_SETTINGS_FIELD(bool, renderDiagrams, setRenderDiagrams),
                                               QStringLiteral("settings.renderDiagrams")));
    text->addRow(localized("Wiki links"),
                 toggle(settings, KELVO_SETTINGS_FIELD(bool, wikiLinksEnabled, setWikiLinksEnabled),
                        QStringLiteral("settings.wikiLinksEnabled")));
}

} // namespace Kelvo
