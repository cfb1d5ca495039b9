#pragma once

#include "Kelvo/Settings/SettingsForm.h"

namespace Editor {
class EditorSettings;
}

namespace Kelvo {

// The Markdown tab: switches for live rendering, the raw source view and
// the rendering of maths, images, diagrams and wiki links, each bound to its
// field of the settings both ways. "Markdown source" and the Editing tab's
// "Source Mode" are one field.
class MarkdownSettingsTab final : public SettingsForm::Form {
    Q_OBJECT

public:
    explicit MarkdownSettingsTab(Editor::EditorSettings& settings, QWidget* parent = nullptr);

private:
    Editor::EditorSettings& m_settings;
};

} // namespace Kelvo
