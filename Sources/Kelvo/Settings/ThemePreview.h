#pragma once

#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/KelvoTheme.h>
#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <Platform/Text/AttributedText.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace Kelvo {

// A miniature window: a sidebar in the theme's window colours beside an
// editor page in the configuration's colours and fonts, on fixed samples, so
// that every edit can be judged at a glance. Keeps no state beyond its two inputs.
class ThemePreview final : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewHeight = 158;
    static constexpr int sidebarWidth = 100;

    ThemePreview(Editor::KelvoTheme theme, MarkdownEngine::MarkdownEditorConfiguration configuration,
                 QWidget* parent = nullptr);

    void setInputs(Editor::KelvoTheme theme, MarkdownEngine::MarkdownEditorConfiguration configuration);
    const Editor::KelvoTheme& theme() const { return m_theme; }

    // The heading font: the heading style's font when installed, else the body
    // font, at 17 points, bold when the style is.
    static QFont headingFont(const MarkdownEngine::MarkdownEditorConfiguration& configuration);
    // The code sample, coloured by the configuration's highlighter when it
    // colours it, else plain in the body text colour; always in the code font.
    static Platform::AttributedText code(const MarkdownEngine::MarkdownEditorConfiguration& configuration);

    QSize sizeHint() const override { return {420, previewHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Editor::KelvoTheme m_theme;
    MarkdownEngine::MarkdownEditorConfiguration m_configuration;
    Platform::AttributedText m_code;
};

// The notice shown while the editor font setting overrides the theme's
// fonts: "Body font: …" and a button that makes the editor follow the theme.
class ThemeFontChoice final : public QWidget {
    Q_OBJECT

public:
    explicit ThemeFontChoice(Editor::EditorSettings& settings, QWidget* parent = nullptr);
    QLabel& label() const { return *m_label; }
    QPushButton& button() const { return *m_button; }

private:
    void refresh();

    QPointer<Editor::EditorSettings> m_settings;
    QLabel* m_label;
    QPushButton* m_button;
};

// The sample language of the previews' code: the samples are Swift.
inline constexpr const char* previewSampleLanguage = "swift";

// Paints an attributed run of one line from `origin` (the baseline's left end).
void paintAttributedLine(class QPainter& painter, const Platform::AttributedText& text, QPointF origin);

} // namespace Kelvo
