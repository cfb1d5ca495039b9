// Each built-in theme drawn by the live editor: the theme's own background
// reaches the editor, and a picture per theme goes to $KELVO_THEME_PICTURES
// (the temporary folder when unset) so a person can look at the colours.
#include "Support/EditorSettling.h"
#include "ThemeTestSupport.h"

#include <Editor/Themes/ThemeCatalog.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace {

const QString sample
    = QStringLiteral("# Field notes\n\n"
                     "Plain text with **bold**, a [[Missing note]], a [link](https://example.org), ==marked== and "
                     "~~struck~~ words and `inline code`.\n\n"
                     "> [!TIP]\n> A callout in the theme's tip colour.\n\n"
                     "```swift\nlet answer = 42 // a comment\n```\n\n"
                     "- [ ] a task #tag\n");

} // namespace

TEST(BuiltInThemePictures, EachThemeColoursTheEditor)
{
    const QString folder = qEnvironmentVariable("KELVO_THEME_PICTURES", QDir::tempPath());
    QDir().mkpath(folder);
    for (const Editor::KelvoTheme& theme : Editor::ThemeCatalog::builtIn()) {
        auto configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
        configuration.theme = theme.theme();
        theme.applyTypography(configuration);
        configuration.textInsets = MarkdownEngine::TextInsets{24, 20};
        MarkdownEngine::MarkdownEditorView view(configuration, theme.id);
        view.resize(560, 420);
        view.setText(sample);
        view.show();
        ASSERT_TRUE(KelvoTest::settleEditor(view)) << theme.id.toStdString();
        const QImage image = view.grab().toImage();
        EXPECT_EQ(image.pixelColor(3, image.height() - 3).rgb(), theme.theme().background.rgb())
            << theme.id.toStdString();
        EXPECT_TRUE(image.save(folder + u"/theme-"_qs + theme.id + u".png"_qs));
    }
}
