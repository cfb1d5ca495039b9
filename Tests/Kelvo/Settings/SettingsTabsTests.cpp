// The General, Editing, Markdown and About tabs: every control bound to its
// field both ways, the size slider and its label, the template menu, the
// default folder, the relaunch, and the About facts.

#include "Kelvo/Settings/SettingsTestFixture.h"

#include <Kelvo/Shell/Relaunch.h>
#include <Kelvo/Settings/AboutTab.h>
#include <Kelvo/Settings/EditorSettingsTab.h>
#include <Kelvo/Settings/GeneralSettingsTab.h>
#include <Kelvo/Settings/ThemePreview.h>
#include <Kelvo/Settings/MarkdownSettingsTab.h>
#include <Kelvo/Settings/SettingsBindings.h>
#include <Kelvo/State/SettingsTab.h>
#include <Kelvo/State/ViewWiring.h>

#include <Editor/Model/KelvoPaths.h>
#include <Editor/Settings/DefaultFolder.h>

#include <QtCore/QDir>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cmath>
#include <limits>

namespace {

using Editor::EditorSettings;
using Kelvo::SettingsTab;
using KelvoSettingsTest::SettingsTest;
namespace Form = Kelvo::SettingsForm;

// One control of a tab and its field: the user's change must reach the
// field, and a change of the field made elsewhere must show in the control.
struct Binding {
    // The object name the control is found by within the pane. It need not be unique across tabs:
    // settings.rawSourceMode stands on both the editing and the Markdown tab, so a row is
    // identified by name and tab together.
    const char* name;
    SettingsTab tab;
    // Has to run before the other three: the toggle rows record the starting value here, and the
    // later functions compare against it.
    std::function<void(QWidget*)> userChanges;
    std::function<bool(EditorSettings&)> fieldHasUserChange;
    // Has to store a value other than the one userChanges left behind; otherwise the control would
    // already show it and the last check would pass without the control having followed anything.
    std::function<void(EditorSettings&)> changeElsewhere;
    // Asked directly after changeElsewhere, with no turn of the event loop between, so the control
    // has to follow its field synchronously.
    std::function<bool(QWidget*)> showsChangeElsewhere;
};

// Builds the row for a switch. The field carries pointers to the getter and setter of
// EditorSettings, which is why they are called through .* on the settings passed in.
Binding toggle(const char* name, SettingsTab tab, Kelvo::SettingsBindings::Field<bool> field)
{
    // Each direction flips the value, whatever it starts as.
    auto before = std::make_shared<bool>();
    // The lambdas are copied into separate std::function objects, so the starting value lives in a
    // shared_ptr they all hold, which also keeps it alive after this function returns. For a
    // switch that starts off, before is false, the click must make the field true, and storing
    // false again must clear the check mark. The field thus ends where it began.
    return {name,
            tab,
            [before, field](QWidget* control) {
                // The cast is unchecked: the lookup yields a plain QWidget, so a row built here
                // must name a QCheckBox.
                auto* box = static_cast<QCheckBox*>(control);
                *before = box->isChecked();
                QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            },
            [before, field](EditorSettings& settings) { return (settings.*field.get)() == !*before; },
            [before, field](EditorSettings& settings) { (settings.*field.set)(*before); },
            [before](QWidget* control) { return static_cast<QCheckBox*>(control)->isChecked() == *before; }};
}

// Builds the row for a line edit on the editing tab. The typed text replaces whatever was there,
// so fixed strings can be compared and no starting value has to be remembered.
Binding text(const char* name, Kelvo::SettingsBindings::Field<QString> field)
{
    return {name,
            SettingsTab::editing,
            [](QWidget* control) {
                auto* edit = static_cast<QLineEdit*>(control);
                // With everything selected, the first key typed replaces the old text; without
                // this the new text would be inserted into a default that is not empty and the
                // comparison would fail.
                edit->selectAll();
                // No Return and no change of focus follows, so the typing itself has to carry the
                // text into the field.
                QTest::keyClicks(edit, QStringLiteral("Journal/Days"));
            },
            [field](EditorSettings& settings) { return (settings.*field.get)() == "Journal/Days"; },
            [field](EditorSettings& settings) { (settings.*field.set)(QStringLiteral("Elsewhere")); },
            [](QWidget* control) { return static_cast<QLineEdit*>(control)->text() == "Elsewhere"; }};
}

// Builds the row for a segmented picker. The values first and last must be the ones behind
// segments 0 and 2. For the line width, a click on segment 2 must store wide, and storing narrow
// must then move the picker to index 0.
template <typename Enum>
Binding segments(const char* name, Kelvo::SettingsBindings::Field<Enum> field, Enum first, Enum last)
{
    return {name,
            SettingsTab::editing,
            [](QWidget* control) {
                QTest::mouseClick(static_cast<Form::SegmentedPicker*>(control)->segment(2), Qt::LeftButton);
            },
            [field, last](EditorSettings& settings) { return (settings.*field.get)() == last; },
            [field, first](EditorSettings& settings) { (settings.*field.set)(first); },
            [](QWidget* control) { return static_cast<Form::SegmentedPicker*>(control)->currentIndex() == 0; }};
}

// Has to yield a Field of the given type itself, because segments deduces its Enum from that
// argument as well as from the two values.
#define FIELD(Type, name, Setter) KELVO_SETTINGS_FIELD(Type, name, Setter)

// Builds the table afresh on each call, so the remembered starting values of the switches are new
// too. The rows run in this order on the same settings, and what the rows that are not switches
// store stays in place for those after them.
std::vector<Binding> bindings()
{
    using Editor::EditorFontKind;
    using Editor::LineSpacing;
    using Editor::LineWidth;
    // The size slider counts in half points: size 21 is position 42. The size row takes one step
    // up and expects 15.5, position 31, so it relies on a starting size of 15, position 30.
    return {
        {"settings.fontKind", SettingsTab::editing,
         [](QWidget* control) {
             auto* box = static_cast<QComboBox*>(control);
             // Looked up by the raw value stored as item data, so neither the order nor the
             // wording of the menu matters.
             const int index = box->findData(QStringLiteral("monospaced"));
             box->setCurrentIndex(index);
             // QComboBox emits activated only for a choice made by the user, not for
             // setCurrentIndex, so the signal is sent by hand to stand for that choice.
             emit box->activated(index);
         },
         [](EditorSettings& settings) { return settings.fontKind() == EditorFontKind::monospaced; },
         [](EditorSettings& settings) { settings.setFontKind(EditorFontKind::theme); },
         [](QWidget* control) { return static_cast<QComboBox*>(control)->currentData() == "theme"; }},
        {"settings.fontSize", SettingsTab::editing,
         [](QWidget* control) { static_cast<QSlider*>(control)->triggerAction(QAbstractSlider::SliderSingleStepAdd); },
         [](EditorSettings& settings) { return settings.fontSize() == 15.5; },
         [](EditorSettings& settings) { settings.setFontSize(21); },
         [](QWidget* control) { return static_cast<QSlider*>(control)->value() == 42; }},
        segments("settings.lineWidth", FIELD(LineWidth, lineWidth, setLineWidth), LineWidth::narrow, LineWidth::wide),
        segments("settings.lineSpacing", FIELD(LineSpacing, lineSpacing, setLineSpacing), LineSpacing::compact,
                 LineSpacing::relaxed),
        toggle("settings.stylesBarVisible", SettingsTab::editing, FIELD(bool, stylesBarVisible, setStylesBarVisible)),
        toggle("settings.wordCountVisible", SettingsTab::editing, FIELD(bool, wordCountVisible, setWordCountVisible)),
        toggle("settings.outlineVisible", SettingsTab::editing, FIELD(bool, outlineVisible, setOutlineVisible)),
        toggle("settings.showsSidebar", SettingsTab::editing, FIELD(bool, showsSidebar, setShowsSidebar)),
        toggle("settings.typewriterMode", SettingsTab::editing, FIELD(bool, typewriterMode, setTypewriterMode)),
        toggle("settings.focusMode", SettingsTab::editing, FIELD(bool, focusMode, setFocusMode)),
        toggle("settings.rawSourceMode", SettingsTab::editing, FIELD(bool, rawSourceMode, setRawSourceMode)),
        toggle("settings.spellChecking", SettingsTab::editing, FIELD(bool, spellChecking, setSpellChecking)),
        toggle("settings.showsLineNumbers", SettingsTab::editing, FIELD(bool, showsLineNumbers, setShowsLineNumbers)),
        text("settings.dailyNotesFolder", FIELD(QString, dailyNotesFolder, setDailyNotesFolder)),
        text("settings.dailyNoteDateFormat", FIELD(QString, dailyNoteDateFormat, setDailyNoteDateFormat)),
        text("settings.templatesFolder", FIELD(QString, templatesFolder, setTemplatesFolder)),
        toggle("settings.highlightSyntax", SettingsTab::markdown, FIELD(bool, highlightSyntax, setHighlightSyntax)),
        toggle("settings.rawSourceMode", SettingsTab::markdown, FIELD(bool, rawSourceMode, setRawSourceMode)),
        toggle("settings.renderMath", SettingsTab::markdown, FIELD(bool, renderMath, setRenderMath)),
        toggle("settings.renderImages", SettingsTab::markdown, FIELD(bool, renderImages, setRenderImages)),
        toggle("settings.renderDiagrams", SettingsTab::markdown, FIELD(bool, renderDiagrams, setRenderDiagrams)),
        toggle("settings.wikiLinksEnabled", SettingsTab::markdown, FIELD(bool, wikiLinksEnabled, setWikiLinksEnabled)),
        {"settings.language", SettingsTab::general,
         [](QWidget* control) {
             auto* box = static_cast<QComboBox*>(control);
             // The items carry language codes as data: "ja" must store japanese, and storing
             // chinese must bring the picker to the item with "zh-Hans".
             const int index = box->findData(QStringLiteral("ja"));
             box->setCurrentIndex(index);
             // Sent by hand for the same reason as in the font row: setting the index from code
             // does not count as the user's choice.
             emit box->activated(index);
         },
         [](EditorSettings& settings) { return settings.language() == Editor::AppLanguage::japanese; },
         [](EditorSettings& settings) { settings.setLanguage(Editor::AppLanguage::chinese); },
         [](QWidget* control) { return static_cast<QComboBox*>(control)->currentData() == "zh-Hans"; }},
    };
}

// Walks the table in one window: select the tab, find the control, change it as the user would,
// check the field, change the field, check the control.
TEST_F(SettingsTest, EveryControlIsBoundToItsFieldBothWays)
{
    Kelvo::SettingsView& view = present().view();
    EditorSettings& settings = state->settings();
    for (const Binding& binding : bindings()) {
        state->settingsPresentation().setTab(binding.tab);
        // The view takes up the new tab a turn later. Without this the search below would still go
        // through the pane of the previous tab.
        settle();
        auto* control = view.pane()->findChild<QWidget*>(QString::fromUtf8(binding.name));
        // Stops the whole test instead of going on, because the functions of the row cast and use
        // the pointer without a check.
        ASSERT_NE(control, nullptr) << binding.name;
        binding.userChanges(control);
        EXPECT_TRUE(binding.fieldHasUserChange(settings)) << binding.name << ": the field missed the user's change";
        binding.changeElsewhere(settings);
        EXPECT_TRUE(binding.showsChangeElsewhere(control)) << binding.name << ": the control missed the field's change";
    }
}

// The same field behind two switches on two tabs: a change through one
// shows in the other, and reopening shows what changed while closed.
TEST_F(SettingsTest, BothSourceModeSwitchesMoveTogether)
{
    // Both tabs are built directly, without a window, over the same settings object, which is the
    // one link between them.
    Kelvo::EditorSettingsTab editing(Kelvo::settingsParts(*state));
    Kelvo::MarkdownSettingsTab markdown(state->settings());
    auto* source = editing.findChild<QCheckBox*>("settings.rawSourceMode");
    auto* markdownSource = markdown.findChild<QCheckBox*>("settings.rawSourceMode");
    ASSERT_TRUE(source && markdownSource);
    // The clicks below flip the value, so the expected results hold only from a field that starts
    // off.
    ASSERT_FALSE(state->settings().rawSourceMode());
    source->click();
    EXPECT_TRUE(state->settings().rawSourceMode());
    EXPECT_TRUE(markdownSource->isChecked());
    markdownSource->click();
    EXPECT_FALSE(source->isChecked());

    state->settings().setRawSourceMode(true); // the menu, with the tabs gone
    // The field changed before this tab existed, so no later signal can bring the value in: the
    // tab has to read it while it is being built.
    Kelvo::MarkdownSettingsTab reopened(state->settings());
    EXPECT_TRUE(reopened.findChild<QCheckBox*>("settings.rawSourceMode")->isChecked());
}

// The value label cuts the size to its whole part; a size with no 64-bit
// whole part shows a dash, and such a size is never written back by the
// slider that cannot show it.
TEST_F(SettingsTest, SizeLabelsAndSizesTheSliderCannotShow)
{
    // The whole part is cut towards zero, so 15.5 gives 15 and -0.5 gives 0 without a sign. 9.2e18
    // still lies below the 64-bit limit of about 9.22e18 and is written out, while 1e300, infinity
    // and NaN have no such whole part.
    const struct {
        double size;
        const char* label;
    } cases[] = {
        {15.5, "15 pt"},
        {10, "10 pt"},
        {-0.5, "0 pt"},
        {std::nan(""), "—"},
        {1e300, "—"},
        {-1e300, "—"},
        {std::numeric_limits<double>::infinity(), "—"},
        {9.2e18, "9200000000000000000 pt"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Kelvo::EditorSettingsTab::sizeLabel(row.size), QString::fromUtf8(row.label)) << row.size;

    Kelvo::EditorSettingsTab tab(Kelvo::settingsParts(*state));
    // The last size is an ordinary number below the slider's range: 4 points would be position 8,
    // but the lowest position is 20, which is 10 points.
    for (const double size : {std::nan(""), 1e300, 4.0}) {
        state->settings().setFontSize(size);
        EXPECT_EQ(tab.sizeValue().text(), Kelvo::EditorSettingsTab::sizeLabel(size));
        // The slider comes to rest at one of its ends, 20 or 60; which end goes with which size is
        // left open.
        EXPECT_TRUE(tab.sizeSlider().value() == 20 || tab.sizeSlider().value() == 60);
        // NaN is unequal even to itself, so it needs a check of its own. For 4.0 this catches a
        // slider that moves to 20 and writes 10 back into the field.
        EXPECT_TRUE(std::isnan(size) ? std::isnan(state->settings().fontSize()) : state->settings().fontSize() == size);
    }
    // The slider stands at 20 or 60 here, so 31 is a real change and does emit its signal. Half of
    // 31 is 15.5, which the label cuts to 15.
    tab.sizeSlider().setValue(31);
    EXPECT_EQ(state->settings().fontSize(), 15.5);
    EXPECT_EQ(tab.sizeValue().text(), "15 pt");
}

// A font whose family is missing is listed but cannot be chosen.
TEST_F(SettingsTest, MissingFontsAreListedButDisabled)
{
    Kelvo::EditorSettingsTab tab(Kelvo::settingsParts(*state));
    QComboBox& fonts = tab.fontPicker();
    // The number of font kinds, "Follow Theme" included; a kind added or removed changes it.
    ASSERT_EQ(fonts.count(), 13);
    // Whether a single entry can be chosen is a flag on the model's item, which QComboBox itself
    // does not expose.
    auto* model = qobject_cast<QStandardItemModel*>(fonts.model());
    for (int index = 0; index < fonts.count(); ++index) {
        const auto kind = Editor::EditorFontKinds::fromRawValue(fonts.itemData(index).toString());
        ASSERT_TRUE(kind);
        EXPECT_EQ(fonts.itemText(index), Editor::EditorFontKinds::label(*kind));
        // Compared with what this machine reports, so the test holds whichever fonts are
        // installed.
        EXPECT_EQ(model->item(index)->isEnabled(), Editor::EditorFontKinds::isAvailable(*kind));
    }
    EXPECT_EQ(fonts.itemText(0), "Follow Theme");
}

// With no folder open the menu offers "No Template" and the stored choice;
// a template of the open folder is offered by name.
TEST_F(SettingsTest, TheTemplateMenuKeepsAMissingChoice)
{
    // Stored before the tab is built, so that the first filling of the menu already meets a choice
    // no template matches. It is listed by its stored path.
    state->settings().setDailyNoteTemplate(QStringLiteral("Templates/Gone.md"));
    Kelvo::EditorSettingsTab tab(Kelvo::settingsParts(*state));
    QComboBox& templates = tab.templatePicker();
    ASSERT_EQ(templates.count(), 2);
    EXPECT_EQ(templates.itemText(0), "No Template");
    EXPECT_EQ(templates.itemText(1), "Templates/Gone.md");
    EXPECT_EQ(templates.currentIndex(), 1);
    // The signal goes out without moving the current index, so the handler has to work from the
    // index it receives; index 0 stores the empty choice.
    emit templates.activated(0);
    EXPECT_EQ(state->settings().dailyNoteTemplate(), "");
    // The menu is filled again a turn later. The missing template was listed only because it was
    // stored, so "No Template" alone remains.
    settle();
    EXPECT_EQ(templates.count(), 1);

    QDir(folder.path()).mkpath("Templates");
    KelvoStateTest::writeFile(path("Templates/Meeting.md"), "# {{title}}\n");
    state->settings().setTemplatesFolder(QStringLiteral("Templates"));
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    // The file, the templates folder setting and the open workspace all have to be in place before
    // this scan, since the menu is filled from its result.
    state->workspace().rescan();
    settle();
    ASSERT_EQ(templates.count(), 2);
    EXPECT_EQ(templates.itemText(1), "Meeting");
    emit templates.activated(1);
    // The menu shows the bare name, but the stored choice is the path relative to the open folder,
    // extension included.
    EXPECT_EQ(state->settings().dailyNoteTemplate(), "Templates/Meeting.md");
}

// The preview draws the editor's body font: it follows the size setting.
TEST_F(SettingsTest, TheFontPreviewFollowsTheSize)
{
    Kelvo::EditorSettingsTab tab(Kelvo::settingsParts(*state));
    const double before = tab.preview().previewFont().pointSizeF();
    state->settings().setFontSize(state->settings().fontSize() + 6);
    // Read without settling, so the preview must follow at once. Only growth is checked, which
    // leaves open how the setting maps to the point size of the font.
    EXPECT_GT(tab.preview().previewFont().pointSizeF(), before);
    EXPECT_EQ(tab.preview().accessibleName(), "Font preview");
}

// Covers both directions of the theme choice, from the picker to the theme store and back, and a
// theme file that cannot be parsed.
TEST_F(SettingsTest, TheThemePickerSelectsAndListsBrokenThemesDisabled)
{
    QDir().mkpath(Editor::KelvoPaths::themes().path());
    KelvoStateTest::writeFile(Editor::KelvoPaths::themes().appending("broken.json").path(), "{ not json");
    // The store has to read the folder again before the tab is built, or the picker would be
    // filled without the broken file.
    state->themes().reload();
    Kelvo::GeneralSettingsTab tab(Kelvo::settingsParts(*state), environment());
    QComboBox& themes = tab.themePicker();
    ASSERT_EQ(themes.count(), int(state->themes().themes().size()));
    auto* model = qobject_cast<QStandardItemModel*>(themes.model());
    // The file has no readable content to take an id from; its entry goes by the file name without
    // the extension.
    const int broken = themes.findData(QStringLiteral("broken"));
    ASSERT_GE(broken, 0);
    EXPECT_FALSE(model->item(broken)->isEnabled());

    // The last built-in theme is chosen here and the first one further down, so with more than one
    // built in, each step is a real change.
    const QString other = state->themes().builtIn().back().id;
    const int index = themes.findData(other);
    themes.setCurrentIndex(index);
    emit themes.activated(index);
    EXPECT_EQ(state->themes().currentID(), other);
    // The preview below the picker shows the theme chosen.
    auto* preview = tab.findChild<Kelvo::ThemePreview*>(QStringLiteral("settings.themePreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->theme().id, other);
    // Selected in the store, not in the picker, so the picker has to follow a change made
    // elsewhere.
    state->themes().select(state->themes().builtIn().front().id);
    EXPECT_EQ(themes.currentData().toString(), state->themes().builtIn().front().id);
    // Removed so that a later test using the same themes folder does not find the broken entry in
    // its list.
    QFile::remove(Editor::KelvoPaths::themes().appending("broken.json").path());
}

// "Relaunch Now" waits for a language other than the one in effect.
TEST_F(SettingsTest, RelaunchIsOfferedOnlyForAnotherLanguage)
{
    Kelvo::GeneralSettingsTab tab(Kelvo::settingsParts(*state), environment());
    // The language in effect comes from the user defaults, not from the settings field; the button
    // depends on how the two compare.
    const Editor::AppLanguage current = Editor::AppLanguages::current(state->userDefaults());
    state->settings().setLanguage(current);
    EXPECT_FALSE(tab.relaunchButton().isEnabled());
    // Picks a language that differs whatever is in effect: English if that is Japanese, otherwise
    // Japanese.
    state->settings().setLanguage(current == Editor::AppLanguage::japanese ? Editor::AppLanguage::english
                                                                           : Editor::AppLanguage::japanese);
    EXPECT_TRUE(tab.relaunchButton().isEnabled());
    // Going back to the language in effect must disable the button again, so it cannot simply stay
    // on once something has changed.
    state->settings().setLanguage(current);
    EXPECT_FALSE(tab.relaunchButton().isEnabled());
}

// The relaunch writes the language, starts this program again with its own
// id, and only then asks to terminate; a start that fails is told and
// nothing quits.
TEST_F(SettingsTest, RelaunchStartsFirstAndQuitsOnlyWhenItStarted)
{
    // The last column is what AppleLanguages must hold afterwards. A failed start still leaves the
    // new language stored, and following the system means that the key is gone altogether, not
    // that it is empty.
    const struct {
        const char* name;
        Editor::AppLanguage language;
        bool starts;
        std::optional<QStringList> stored;
    } cases[] = {
        {"japanese", Editor::AppLanguage::japanese, true, QStringList{"ja"}},
        {"failure", Editor::AppLanguage::chinese, false, QStringList{"zh-Hans"}},
        {"system", Editor::AppLanguage::system, true, std::nullopt},
    };
    for (const auto& row : cases) {
        launcher->started.clear();
        launcher->starts = row.starts;
        // The failing row leaves an alert behind, which the row after it would otherwise take for
        // its own.
        state->pendingAlert().setAlert(std::nullopt);
        const int before = terminations;
        // Each row starts from a value none of them expects, so an unchanged key is noticed; in
        // the system row it also gives the relaunch something to remove.
        state->userDefaults().set(QStringLiteral("AppleLanguages"), QStringList{"en"});
        Kelvo::GeneralSettingsTab tab(Kelvo::settingsParts(*state), environment());
        state->settings().setLanguage(row.language);
        EXPECT_EQ(tab.relaunch(), row.starts) << row.name;
        EXPECT_EQ(state->userDefaults().stringList(QStringLiteral("AppleLanguages")), row.stored) << row.name;
        // Synced: a new process reads the same.
        EXPECT_EQ(Platform::UserDefaults(state->userDefaults().filePath()).stringList(QStringLiteral("AppleLanguages")),
                  row.stored)
            << row.name;
        // Exactly one start is expected, and the check also guards the access to the first entry
        // below.
        ASSERT_EQ(launcher->started.size(), 1) << row.name;
        EXPECT_EQ(launcher->started[0],
                  QStringList{"/opt/kelvo/bin/kelvo"} + Kelvo::Relaunch::arguments(QCoreApplication::applicationPid()));
        // The request to terminate arrives with the posted events, so the count is read only after
        // they are delivered. It is compared with the count at the start of the row because the
        // counter runs on across rows.
        settle();
        EXPECT_EQ(terminations - before, row.starts ? 1 : 0) << row.name;
        EXPECT_EQ(state->pendingAlert().alert().has_value(), !row.starts) << row.name;
    }
}

// The default folder: "No Folder" and nothing to open until one is stored;
// choosing one stores and opens it; a cancelled panel changes nothing.
TEST_F(SettingsTest, TheDefaultFolderRowFollowsTheStoredFolder)
{
    Editor::DefaultFolder::set(std::nullopt, state->userDefaults());
    Kelvo::GeneralSettingsTab tab(Kelvo::settingsParts(*state), environment());
    EXPECT_EQ(tab.folderPath().toolTip(), "No Folder");
    EXPECT_FALSE(tab.openFolderButton().isEnabled());

    // The fake chooser has no answer yet, which stands for a cancelled panel.
    tab.chooseFolderButton().click(); // cancelled
    // Shows that the panel really was asked, so the unchanged row below is due to the cancelling
    // and not to a button that does nothing.
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_FALSE(tab.openFolderButton().isEnabled());

    // The folder has to exist on disk before it is chosen, since a stored folder that is missing
    // counts as none.
    QDir(folder.path()).mkpath("Chosen");
    chooser->answer = url("Chosen");
    tab.chooseFolderButton().click();
    EXPECT_EQ(tab.folderPath().toolTip(), path("Chosen"));
    EXPECT_TRUE(tab.openFolderButton().isEnabled());
    // Choosing a folder also opens it as the workspace; the check guards the access to the root in
    // the next line.
    ASSERT_TRUE(state->workspace().root());
    EXPECT_EQ(state->workspace().root()->path(), path("Chosen"));

    // A stored folder deleted since counts as none.
    QDir(path("Chosen")).removeRecursively();
    // Deleting the folder changes no setting. Showing the tab again is what makes it look at the
    // disk once more.
    tab.hide();
    tab.show();
    EXPECT_EQ(tab.folderPath().toolTip(), "No Folder");
    EXPECT_FALSE(tab.openFolderButton().isEnabled());

    tab.standardFolderButton().click();
    // Whether the standard folder exists depends on the machine, so the row is checked only where
    // it does.
    if (QFileInfo(Editor::DefaultFolder::standard().path()).isDir()) {
        EXPECT_EQ(tab.folderPath().toolTip(), Editor::DefaultFolder::standard().path());
        EXPECT_TRUE(tab.openFolderButton().isEnabled());
    }
}

// Without an updater (Linux) the tab offers no automatic checks at all;
// where there is one, the switch keeps the choice.
TEST_F(SettingsTest, TheAutomaticCheckSwitchShowsOnlyWithAnUpdater)
{
    Kelvo::GeneralSettingsTab tab(Kelvo::settingsParts(*state), environment());
    if (!Kelvo::UpdateController::isSupported()) {
        EXPECT_EQ(tab.automaticChecks(), nullptr);
        for (const QLabel* label : tab.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains("Updates")) << label->text().toStdString();
        // Leaves before the checks below, which use the switch that does not exist here.
        return;
    }
    ASSERT_NE(tab.automaticChecks(), nullptr);
    EXPECT_EQ(tab.automaticChecks()->isChecked(), updates->automaticallyChecksForUpdates());
    const bool before = updates->automaticallyChecksForUpdates();
    tab.automaticChecks()->click();
    EXPECT_EQ(updates->automaticallyChecksForUpdates(), !before);
    // Set through the controller this time, which also restores the first value; the switch has to
    // follow without being clicked.
    updates->setAutomaticallyChecksForUpdates(before);
    EXPECT_EQ(tab.automaticChecks()->isChecked(), before);
}

TEST_F(SettingsTest, AboutShowsTheVersionAndOpensTheSupportFolders)
{
    // The tab receives only the function that opens addresses. The fixture's version records them
    // in opened, so no file manager starts.
    Kelvo::AboutTab about(environment().openURL);
    EXPECT_EQ(about.version().text(), "Version 1.0");
    EXPECT_EQ(about.description().text(), "An offline Markdown editor for Linux.");
    ASSERT_EQ(about.credits().size(), 4);
    EXPECT_TRUE(about.credits()[0]->text().startsWith("MarkdownEngine"));
    about.themesFolderButton().click();
    about.supportFolderButton().click();
    const QString support = qEnvironmentVariable("KELVO_SUPPORT_DIR");
    // The expected addresses are built from this variable, so the test needs it set in its
    // environment.
    ASSERT_FALSE(support.isEmpty());
    // The list is compared in order: the themes button was clicked first, then the one for the
    // support folder that contains it.
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(support + "/Themes"), QUrl::fromLocalFile(support)}));
}

} // namespace
