// What the views read from the state besides the documents: the editor
// configuration, the window title and the settings and find commands.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/Find/FindController.h"

#include <Editor/Rendering/EditorServices.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>

using namespace KelvoStateTest;
using Kelvo::AppState;

namespace {

using EditorConfigurationTest = AppStateTest;

// Overrides nothing: the test compares pointers only, so an object it can recognise again is
// enough.
class RecordingResolver : public MarkdownEngine::WikiLinkResolver { };

TEST_F(EditorConfigurationTest, ServicesComeFromTheArgumentOrAreMadeForTheNoteOrTheWorkspace)
{
    // Each call that brings no services of its own adds one entry to the fixture's record, holding
    // the URL the services were asked for.
    state->configuration();
    ASSERT_EQ(servicesRequests.size(), 1);
    EXPECT_EQ(servicesRequests.last(), std::nullopt); // no workspace: no URL

    ASSERT_TRUE(QDir(folder.path()).mkdir("Work"));
    state->openWorkspace(url("Work"));
    state->configuration();
    EXPECT_EQ(servicesRequests.last(), std::optional(url("Work")));

    auto* note = openNote("Work/Plan.md", "Plan\n");
    // With a folder open and a note given, the note's URL is asked for and not the workspace's.
    state->configuration(note);
    EXPECT_EQ(servicesRequests.last(), std::optional(url("Work/Plan.md")));

    auto services = MarkdownEngine::MarkdownEditorServices::default_();
    auto resolver = std::make_shared<RecordingResolver>();
    services.wikiLinks = resolver;
    // Taken before the call, so the check below shows that the given services come through whole:
    // the replaced resolver and the highlighter nobody touched.
    const auto highlighter = services.syntaxHighlighter;
    const auto configuration = state->configuration(note, services);
    EXPECT_EQ(configuration.services.wikiLinks, resolver);
    EXPECT_EQ(configuration.services.syntaxHighlighter, highlighter);
    EXPECT_EQ(servicesRequests.size(), 3); // nothing made when services are given
}

// Builds a second state beside the fixture's, whose environment names no maker of services. The
// casts give null for any other concrete type, so they prove which classes were made and not
// merely that something was.
TEST_F(EditorConfigurationTest, WithoutAnInjectedMakerTheServicesComeFromTheFactory)
{
    AppState::Environment environment;
    environment.scheduler = clock;
    // A settings file in the test's own folder keeps this state away from the user's real
    // settings.
    environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".plain-defaults.json"));
    environment.darkAppearance = false;
    const AppState plain(nullptr, nullptr, false, environment);
    const auto configuration = plain.configuration(nullptr, std::nullopt);
    EXPECT_NE(std::dynamic_pointer_cast<Editor::KelvoCodeHighlighter>(configuration.services.syntaxHighlighter),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Editor::KelvoLatexRenderer>(configuration.services.latex), nullptr);
}

TEST_F(EditorConfigurationTest, SettingsOverrideTheThemeAndTheInsetIsNeverNarrow)
{
    // The yardstick: a default configuration with only the theme's typography applied. Comparing
    // with it tells which values the theme supplied and which the settings replaced.
    auto themed = MarkdownEngine::MarkdownEditorConfiguration::default_();
    state->themes().current().applyTypography(themed);

    // With the kind left to the theme, only the size is the user's: 21 replaces the body size
    // while font name and design stay the theme's.
    state->settings().setFontKind(Editor::EditorFontKind::theme);
    state->settings().setFontSize(21);
    auto configuration = state->configuration();
    EXPECT_EQ(configuration.inlinePlaceholder, "Text");
    EXPECT_EQ(configuration.bodySize, 21);
    EXPECT_EQ(configuration.bodyFontName, themed.bodyFontName);
    EXPECT_EQ(configuration.bodyFontDesign, themed.bodyFontDesign);
    EXPECT_EQ(configuration.textInsets.horizontal, 20); // the default's 0 raised

    // The user's font kind wins over the theme's body font.
    const auto userKind = themed.bodyFontDesign == MarkdownEngine::MarkdownFont::Design::monospaced
                              ? Editor::EditorFontKind::serif
                              : Editor::EditorFontKind::monospaced;
    // The kind is picked to differ from the theme's design, serif against a monospaced theme and
    // monospaced against any other, so the inequality below holds whichever theme is current.
    state->settings().setFontKind(userKind);
    configuration = state->configuration();
    EXPECT_EQ(configuration.bodyFontDesign, Editor::EditorFontKinds::design(userKind));
    EXPECT_NE(configuration.bodyFontDesign, themed.bodyFontDesign);

    // The 20 is a floor, not a fixed value: 0 and 12 are raised to it, 20 stays as it is and 48 is
    // kept.
    for (const auto& [inset, expected] : {std::pair{0.0, 20.0}, {12.0, 20.0}, {20.0, 20.0}, {48.0, 48.0}}) {
        auto widened = MarkdownEngine::MarkdownEditorConfiguration::default_();
        widened.textInsets.horizontal = inset;
        AppState::raiseHorizontalInset(widened);
        EXPECT_EQ(widened.textInsets.horizontal, expected) << inset;
    }
}

TEST_F(EditorConfigurationTest, WindowTitleFollowsTheActiveNoteAndItsChanges)
{
    EXPECT_EQ(state->windowTitle(), "Kelvo"); // no folder open
    ASSERT_TRUE(QDir(folder.path()).mkdir("Work"));
    state->openWorkspace(url("Work"));
    EXPECT_EQ(state->windowTitle(), "Work");

    auto* note = openNote("Work/Plan.md", "Plan\n");
    EXPECT_EQ(state->windowTitle(), "Plan");
    // An unsaved change is what adds the folder: the clean note shows "Plan" alone, the edited one
    // its name, a dash and "Work".
    note->setText("Plan\nmore");
    EXPECT_EQ(state->windowTitle(), QString::fromUtf8("Plan \u2014 Work"));
}

TEST_F(EditorConfigurationTest, SettingsWindowCommands)
{
    // The number goes up by one with each request, also when the same request is repeated, so the
    // second call is as visible to a listener as the first.
    QSignalSpy requests(state.get(), &AppState::settingsRequestIDChanged);
    const int before = state->settingsRequestID();
    state->showSettings();
    state->showSettings();
    EXPECT_EQ(state->settingsRequestID(), before + 2);
    EXPECT_EQ(requests.size(), 2);

    auto window = std::make_unique<QWidget>();
    window->show();
    // Only a raw pointer is handed over. The test keeps ownership, which lets it destroy the
    // widget further down and close the settings once more.
    state->settingsPresentation().setWindow(window.get());
    state->settingsPresentation().setVisible(true);
    state->closeSettings();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(state->settingsPresentation().isVisible());

    window.reset(); // gone already: closing still clears the flag
    state->settingsPresentation().setVisible(true);
    state->closeSettings();
    EXPECT_FALSE(state->settingsPresentation().isVisible());
}

TEST_F(EditorConfigurationTest, FindFromTheSelectionKeepsThePreviousQueryWhenNothingIsSelected)
{
    state->find().setFindQuery("earlier");
    // Asking to find always shows the find bar; only the query depends on there being a selection.
    state->useSelectionForFind(); // no editor at all
    EXPECT_EQ(state->find().findQuery(), "earlier");
    EXPECT_TRUE(state->find().isFindVisible());

    MarkdownEngine::MarkdownEditorView view(MarkdownEngine::MarkdownEditorConfiguration::default_(), "note");
    view.setText("alpha beta");
    state->editor().attach(&view);
    // Hidden again, so the next call has to show the bar itself and cannot pass on what the first
    // one left.
    state->find().setFindVisible(false);
    // A caret without length, at the "b" of "beta": an editor is attached now, but it has nothing
    // selected to offer.
    view.textView().setSelectedRange({6, 0});
    state->useSelectionForFind();
    EXPECT_EQ(state->find().findQuery(), "earlier");
    EXPECT_TRUE(state->find().isFindVisible());

    // Offset 6 skips "alpha" and the space, and four characters from there are "beta".
    view.textView().setSelectedRange({6, 4});
    state->useSelectionForFind();
    EXPECT_EQ(state->find().findQuery(), "beta");
    // The view is a local and dies with this test body, so the editor lets go of it while it still
    // exists.
    state->editor().attach(nullptr);
}

} // namespace
