/*
 * Drives the theme settings tab against real theme files in a temporary folder, with the file
 * panels, the colour picker and the alert box replaced by scripted objects. The fixture makes the
 * library in configure() and the tab after the base set-up; tests then act on the tab or its
 * editor. An action is checked where it should arrive: the library's current theme, the tab's
 * selection, the picker's rows, the editor's widgets and the file on disk. Later tests also cover
 * the real colour dialog, the font notice, the preview and the pixels of the open window.
 */
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Support/Waiting.h"

#include <Kelvo/Chrome/ChromeColors.h>
#include <Kelvo/Chrome/WorkspaceIconButton.h>
#include <Kelvo/EditorHost/WorkspaceToolbar.h>
#include <Kelvo/Settings/GeneralSettingsTab.h>
#include <Kelvo/Settings/ThemeEditor.h>
#include <Kelvo/Settings/ThemeEditorEnvironment.h>
#include <Kelvo/Settings/ThemePreview.h>
#include <Kelvo/Settings/ThemesSettingsTab.h>
#include <Kelvo/State/ViewWiring.h>

#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <gtest/gtest.h>

namespace {

using Editor::KelvoTheme;

// Scripted panels and wells: the answers the test gives, the questions asked.
class FakePanels final : public Kelvo::ThemeFilePanels {
public:
    // Empty stands for a cancelled panel. An answer stays set until the test changes it, so
    // repeated imports read the same file again.
    std::optional<Platform::FileURL> importAnswer;
    std::optional<Platform::FileURL> exportAnswer;
    // Grows by one with each export, cancelled or not, so last() is the name proposed most
    // recently.
    QStringList proposedNames;
    std::optional<Platform::FileURL> chooseImport(QWidget*) override { return importAnswer; }
    std::optional<Platform::FileURL> chooseExport(QWidget*, const QString& proposedName) override
    {
        proposedNames << proposedName;
        return exportAnswer;
    }
};

// Opens no dialog: it keeps the callback it was given, and the test calls that as often as it
// likes to play the steps of a colour being dragged.
class FakeWells final : public Kelvo::ColorWellPicker {
public:
    QColor initial;
    // Empty until a well is clicked, and calling it then would throw. Clicking another well
    // replaces it, so it belongs to the well clicked last.
    std::function<void(const QColor&)> changed;
    void pick(QWidget*, const QColor& colour, std::function<void(const QColor&)> onChange) override
    {
        initial = colour;
        changed = std::move(onChange);
    }
};

// A file that cannot be opened reads as empty, so a missing file makes the caller's check on the
// contents fail instead of stopping here.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ThemeTabTest : public KelvoWindowTest::MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        // The library shares the environment's defaults but keeps its themes in this fixture's own
        // folder. Each test has a new fixture, so user themes made by one test do not show up in
        // another.
        themes = std::make_shared<Editor::ThemeLibrary>(environment.defaults,
                                                        Platform::FileURL::fromPath(themeFolder.path()));
    }
    void SetUp() override
    {
        // Must come first: the tab below is built from parts of the state, which has to exist by
        // then.
        MainWindowTest::SetUp();
        Kelvo::ThemeEditorEnvironment environment;
        environment.panels = panels;
        environment.wells = wells;
        // Alerts are collected as "title: message" instead of being shown, so no box waits for a
        // click. Tests check the title by the start of the string and the number of alerts by the
        // size of the list.
        environment.alert = [this](QWidget*, const QString& title, const QString& message) {
            alerts << title + QStringLiteral(": ") + message;
        };
        tab = std::make_unique<Kelvo::ThemesSettingsTab>(Kelvo::settingsParts(*state), environment);
        tab->resize(760, 620);
    }
    void TearDown() override
    {
        // The tab goes while the state it was built from is still there. Left to the fixture's
        // destructor, it would outlive the base class's tear-down.
        tab.reset();
        MainWindowTest::TearDown();
    }
    Kelvo::ThemeEditor& editor() { return tab->editor(); }
    // The picker's rows as text: "[Section]" headings, "-" before a disabled theme.
    QStringList pickerRows()
    {
        QStringList rows;
        auto* model = qobject_cast<QStandardItemModel*>(tab->picker().model());
        // Goes by the data under Qt::UserRole + 1, where theme rows carry their id; a row with
        // nothing there is taken for a section heading. An enabled theme gives "sumi", a disabled
        // one "-broken", a heading "[Custom]".
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem* item = model->item(row);
            const bool heading = item->data(Qt::UserRole + 1).toString().isEmpty();
            rows << (heading ? QStringLiteral("[") + item->text() + QStringLiteral("]")
                             : (item->isEnabled() ? QString() : QStringLiteral("-"))
                                   + item->data(Qt::UserRole + 1).toString());
        }
        return rows;
    }
    QString themeFile(const QString& id) const { return themeFolder.filePath(id + QStringLiteral(".json")); }
    // A second library over the same folder: what a reload reads.
    std::optional<KelvoTheme> reread(const QString& id)
    {
        // Starts with nothing in memory and has a defaults file of its own, so what it returns
        // comes from the theme folder and not from the state of the library under test.
        Editor::ThemeLibrary fresh(std::make_shared<Platform::UserDefaults>(folder.filePath("other.json")),
                                   Platform::FileURL::fromPath(themeFolder.path()));
        return fresh.theme(id);
    }
    QString writeTheme(const QString& fileName, const QByteArray& json)
    {
        const QString path = themeFolder.filePath(fileName);
        KelvoStateTest::writeFile(path, json);
        // The file was written without the library's knowledge, so it has to read the folder again
        // before the theme can be listed or chosen.
        themes->reload();
        return path;
    }
    // A user theme copied from the light built-in, made current and shown.
    QString editableTheme()
    {
        // Built-in themes refuse edits, so tests that edit need a copy. In a fresh folder the id
        // returned is "kinari-copy" and the name "Kinari Copy".
        tab->show();
        tab->choose(QStringLiteral("kinari"));
        tab->duplicateTheme();
        return tab->selectedThemeID();
    }

    // Declared before the tab and so destroyed after it: the folder is still there for as long as
    // the tab is.
    QTemporaryDir themeFolder;
    // The fixture keeps its own pointers to both fakes, so a test can set answers and call back
    // after the environment has been handed to the tab.
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeWells> wells = std::make_shared<FakeWells>();
    QStringList alerts;
    std::unique_ptr<Kelvo::ThemesSettingsTab> tab;
};

TEST_F(ThemeTabTest, DuplicateDeleteAndThePickersSections)
{
    tab->show();
    // The expected rows come from the library itself, in its order, so the test holds whatever
    // built-in themes there are.
    const QStringList builtIns = [&] {
        QStringList ids{QStringLiteral("[Built-in]")};
        for (const KelvoTheme& theme : themes->builtIn())
            ids << theme.id;
        return ids;
    }();
    EXPECT_EQ(pickerRows(), builtIns); // no "Custom" without user themes
    EXPECT_FALSE(tab->deleteButton().isEnabled());

    // One duplicate has to reach the library, the tab's selection, the picker's new section, the
    // delete button, the editor and the disk. The copy of "sumi" gets the id "sumi-copy" and the
    // name "Sumi Copy".
    tab->choose(QStringLiteral("sumi"));
    tab->duplicateTheme();
    EXPECT_EQ(tab->selectedThemeID(), QStringLiteral("sumi-copy"));
    EXPECT_EQ(themes->currentID(), QStringLiteral("sumi-copy"));
    EXPECT_EQ(themes->current().file.name, QStringLiteral("Sumi Copy"));
    EXPECT_EQ(pickerRows(), builtIns + QStringList({QStringLiteral("[Custom]"), QStringLiteral("sumi-copy")}));
    EXPECT_EQ(tab->picker().currentData(Qt::UserRole + 1).toString(), QStringLiteral("sumi-copy"));
    EXPECT_TRUE(tab->deleteButton().isEnabled());
    EXPECT_FALSE(editor().isReadOnly());
    EXPECT_TRUE(QFile::exists(themeFile(QStringLiteral("sumi-copy"))));

    // A broken file stays listed but cannot be chosen.
    writeTheme(QStringLiteral("broken.json"), "{\"name\": \"Broken\", \"editor\": {\"text\": \"#12\"}}");
    // The id is the file name without ".json", and the dash shows that the row is disabled. The
    // colour "#12" has too few digits, which is what breaks this theme.
    EXPECT_TRUE(pickerRows().contains(QStringLiteral("-broken")));

    // The selection is still "sumi-copy", since reloading with a broken file beside it did not
    // move it. After the delete, library, tab and picker must agree on the same fallback, and that
    // theme cannot be deleted.
    tab->deleteTheme();
    EXPECT_EQ(themes->currentID(), Editor::ThemeLibrary::unchosenID());
    EXPECT_EQ(tab->selectedThemeID(), Editor::ThemeLibrary::unchosenID());
    EXPECT_EQ(tab->picker().currentData(Qt::UserRole + 1).toString(), Editor::ThemeLibrary::unchosenID());
    EXPECT_FALSE(tab->deleteButton().isEnabled());
    EXPECT_FALSE(QFile::exists(themeFile(QStringLiteral("sumi-copy"))));
}

TEST_F(ThemeTabTest, ImportAndExportOnRealFiles)
{
    tab->show();
    QTemporaryDir outside;
    struct Import {
        const char* what;
        QByteArray bytes; // empty: no file at all
        bool succeeds;
    };
    // The cases share one library and run in this order. The good theme comes first, so the
    // failing ones start with "harbour-night" chosen and have a user theme's selection to leave
    // alone.
    const Import imports[] = {
        {"a good theme", "{\"name\": \"Harbour Night\", \"appearance\": \"dark\", \"editor\": {\"text\": \"#EEEEEE\"}}",
         true},
        {"not JSON", "this is no theme", false},
        {"no name", "{\"appearance\": \"dark\"}", false},
        {"a missing file", QByteArray(), false},
    };
    for (const Import& import : imports) {
        SCOPED_TRACE(import.what);
        // Cleared for each case, so the count below belongs to this import alone.
        alerts.clear();
        const QString path = outside.filePath(QString::fromLatin1(import.what) + ".json");
        if (!import.bytes.isEmpty())
            KelvoStateTest::writeFile(path, import.bytes);
        // Taken before the import: a failed one must leave both the choice and the number of
        // themes as they were.
        const QString before = themes->currentID();
        const auto listed = themes->themes().size();
        panels->importAnswer = Platform::FileURL::fromPath(path);
        tab->importTheme();
        if (import.succeeds) {
            EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
            // The id comes from the name inside the file, "Harbour Night", and not from the file,
            // which is called "a good theme.json" here.
            EXPECT_EQ(tab->selectedThemeID(), QStringLiteral("harbour-night"));
            EXPECT_EQ(themes->currentID(), QStringLiteral("harbour-night"));
            EXPECT_TRUE(themes->current().isDark());
        } else {
            // Stops the test if there is no alert, because first() on an empty list is not
            // allowed.
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Could Not Import Theme: ")));
            EXPECT_EQ(themes->currentID(), before);
            EXPECT_EQ(tab->selectedThemeID(), before);
            EXPECT_EQ(themes->themes().size(), listed);
        }
    }
    // A cancelled panel changes nothing and says nothing.
    alerts.clear();
    panels->importAnswer.reset();
    tab->importTheme();
    EXPECT_TRUE(alerts.isEmpty());

    // Export: the built-in's id names the proposed file; the file is the theme's JSON.
    tab->choose(QStringLiteral("kinari"));
    // From here on exports answer with a path outside the theme folder, so the file written is a
    // true export and not the library's own copy.
    panels->exportAnswer = Platform::FileURL::fromPath(outside.filePath("exported.json"));
    tab->exportTheme();
    EXPECT_EQ(panels->proposedNames.last(), QStringLiteral("kinari.json"));
    EXPECT_TRUE(alerts.isEmpty());
    // The export is parsed and compared as a value, so the test depends on what the file says and
    // not on its spacing or key order.
    const auto parsed = Editor::ThemeFile::parse(readAll(outside.filePath("exported.json")));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, themes->theme(QStringLiteral("kinari"))->file);
    // A folder that does not exist: the user hears of it.
    panels->exportAnswer = Platform::FileURL::fromPath(outside.filePath("missing/exported.json"));
    // The folder "missing" is not created, so the write has to fail. No alert came since the list
    // was last cleared, so the single one expected belongs to this export.
    tab->exportTheme();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Could Not Export Theme: ")));
}

// Importing a theme whose name the library shows already numbers it: two
// themes never read alike in the picker, and nothing is replaced.
TEST_F(ThemeTabTest, ImportingATakenNameNumbersIt)
{
    tab->show();
    QTemporaryDir outside;
    const QString path = outside.filePath("harbour.json");
    KelvoStateTest::writeFile(path, "{\"name\": \"Harbour Night\", \"appearance\": \"dark\"}");
    panels->importAnswer = Platform::FileURL::fromPath(path);
    // The same file is imported three times. The first keeps its name and the id "harbour-night";
    // the next two become "harbour-night-2" and "harbour-night-3", so numbering starts at 2.
    for (int round = 0; round < 3; ++round)
        tab->importTheme();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    const QStringList rows = pickerRows();
    EXPECT_TRUE(rows.contains("harbour-night"));
    EXPECT_TRUE(rows.contains("harbour-night-2"));
    EXPECT_TRUE(rows.contains("harbour-night-3"));
    QStringList names;
    for (const KelvoTheme& theme : themes->themes())
        names << theme.file.name;
    // count() compares whole strings, so "Harbour Night 2" does not add to the count of "Harbour
    // Night". Exactly one of each shows that no import replaced or repeated another.
    EXPECT_EQ(names.count("Harbour Night"), 1);
    EXPECT_EQ(names.count("Harbour Night 2"), 1);
    EXPECT_EQ(names.count("Harbour Night 3"), 1);
    EXPECT_EQ(tab->selectedThemeID(), "harbour-night-3") << "the last import is the one chosen";
    tab->grab().save(KelvoWindowTest::picturesFolder() + "/themes-tab-numbered-import.png");
}

// A theme named by 100,000 characters: the pane keeps its width, every name
// shown is cut to fit, and the whole name is the tooltip.
TEST_F(ThemeTabTest, AVeryLongNameIsCutToFitWithTheWholeNameAsTooltip)
{
    tab->show();
    QTemporaryDir outside;
    // 4 characters and 10,000 times 10 make 100,004, far more than any label or list row can show.
    const QString name = QStringLiteral("Long") + QStringLiteral("abcdefghij").repeated(10'000);
    const QString path = outside.filePath("long.json");
    KelvoStateTest::writeFile(path, "{\"name\": \"" + name.toUtf8() + "\", \"appearance\": \"dark\"}");
    panels->importAnswer = Platform::FileURL::fromPath(path);
    tab->importTheme();
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    // The library holds the name uncut; shortening is left to the widgets that show it.
    ASSERT_EQ(themes->current().file.name, name);
    KelvoWindowTest::settle();
    tab->grab().save(KelvoWindowTest::picturesFolder() + "/themes-tab-long-name.png");

    // Nothing of the pane reaches past its right edge.
    for (const char* control :
         {"settings.themeEditor.title", "settings.themePreview", "settings.themeEditor.appearance.dark",
          "settings.themeEditor.name", "settings.theme.picker", "settings.theme.export"}) {
        SCOPED_TRACE(control);
        const auto* widget = tab->findChild<QWidget*>(QString::fromLatin1(control));
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisibleTo(tab.get()));
        // Takes the control's right edge in the tab's coordinates. In a tab 760 wide, a control at
        // x = 300 may be up to 460 wide: ending exactly at the edge still passes.
        EXPECT_LE(widget->mapTo(tab.get(), QPoint(widget->width(), 0)).x(), tab->width());
    }
    const auto* title = tab->findChild<QLabel*>(QStringLiteral("settings.themeEditor.title"));
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("Longabcdefghij")));
    EXPECT_TRUE(title->text().endsWith(u'…'));
    // Measured in the label's own font: the ellipsis must be part of a text that truly fits, not
    // of one that the label clips.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    EXPECT_EQ(title->toolTip(), name);
    EXPECT_EQ(tab->findChild<QWidget*>(QStringLiteral("settings.themePreview"))->toolTip(), name);

    // A name not shortened, yet too long for a list within the window.
    const QString wide = QStringLiteral("Wide") + QStringLiteral(" MWMW").repeated(15);
    // This name has 4 + 15 × 5 = 79 characters, within the 80 allowed to a row below, so it is
    // listed whole. Its broad letters still make it too wide for the popup.
    const QString widePath = outside.filePath("wide.json");
    KelvoStateTest::writeFile(widePath, "{\"name\": \"" + wide.toUtf8() + "\", \"appearance\": \"light\"}");
    panels->importAnswer = Platform::FileURL::fromPath(widePath);
    tab->importTheme();
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();

    // The pickers list it shortened, the whole name pointed at; their lists
    // open within their window, as wide as the room from the picker to its
    // edge, a row cut to fit pointing at its whole name.
    Kelvo::GeneralSettingsTab general(Kelvo::settingsParts(*state));
    // A second window with a theme picker of its own over the same state, so the loop below holds
    // both pickers to the same rules.
    general.resize(560, 600);
    general.show();
    KelvoWindowTest::settle();
    for (QComboBox* picker : {&tab->picker(), general.findChild<QComboBox*>(QStringLiteral("settings.theme"))}) {
        SCOPED_TRACE(picker->objectName().toStdString());
        const int row = picker->findText(QStringLiteral("Longabcdefghij"), Qt::MatchStartsWith);
        // findText() gives -1 when no row matches, and the rows below are read by this index.
        ASSERT_GE(row, 0);
        EXPECT_LE(picker->itemText(row).size(), 80);
        EXPECT_TRUE(picker->itemText(row).startsWith(QStringLiteral("Longabcdefghij")));
        EXPECT_EQ(picker->itemData(row, Qt::ToolTipRole).toString(), name);
        // The closed picker must not ask for the width of its longest name, or it would push its
        // window wider.
        EXPECT_LT(picker->sizeHint().width(), 400);
        EXPECT_LT(picker->view()->sizeHintForColumn(0), picker->screen()->availableGeometry().width());

        picker->showPopup();
        KelvoWindowTest::settle();
        // The list opens in a popup window of its own, and that window's geometry is what has to
        // stay within bounds, not the view's.
        QWidget* list = picker->view()->window();
        ASSERT_TRUE(list->isVisible());
        list->grab().save(KelvoWindowTest::picturesFolder() + "/" + picker->objectName() + "-list.png");
        // The popup and the picker's window are both top-level, so their geometries are in screen
        // coordinates and can be compared directly.
        const QRect window = picker->window()->geometry();
        const QRect at(picker->mapToGlobal(QPoint(0, 0)), picker->size());
        EXPECT_LE(list->geometry().right(), window.right());
        EXPECT_GE(list->geometry().left(), window.left());
        // The list may be wider than the closed picker but not narrower.
        EXPECT_GE(list->width(), at.width());
        const int wideRow = picker->findText(wide);
        ASSERT_GE(wideRow, 0);
        EXPECT_EQ(picker->itemData(wideRow, Qt::ToolTipRole).toString(), QString()) << "not shortened";
        const QModelIndex index = picker->model()->index(wideRow, 0);
        QWidget* viewport = picker->view()->viewport();
        const QPoint inRow = picker->view()->visualRect(index).center();
        // The tooltip event is sent by hand to the middle of the row instead of waiting for the
        // mouse to rest there. The row has no tooltip data of its own, as checked above, so the
        // text has to come from the list noticing that the row is cut.
        QHelpEvent help(QEvent::ToolTip, inRow, viewport->mapToGlobal(inRow));
        QApplication::sendEvent(viewport, &help);
        EXPECT_EQ(QToolTip::text(), wide);
        // The tooltip is one for the whole application, so it is taken down before the next picker
        // is tried; left up, its text could pass for the next one's.
        QToolTip::hideText();
        picker->hidePopup();
        KelvoWindowTest::settle();
    }
    // Row 0 is the "[Built-in]" heading, so row 1 is the first built-in theme.
    EXPECT_EQ(tab->picker().itemData(1, Qt::ToolTipRole).toString(), QString()) << "a short name needs no tooltip";
}

// The real colour dialog: its colour reaches the well as it changes; OK
// keeps it, Cancel puts the colour the well had back.
TEST_F(ThemeTabTest, TheColourDialogHasOkAndCancel)
{
    // The real picker, not the fixture's fake, which has no dialog to press buttons in.
    Kelvo::ColorDialogPicker picker;
    QWidget well;
    well.show();
    QColor seen;
    picker.pick(&well, QColor("#112233"), [&](const QColor& colour) { seen = colour; });
    // Fetched once, after the first pick, and used again after the second: the test relies on the
    // picker keeping one dialog for both.
    QColorDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->testOption(QColorDialog::NoButtons));
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Ok), nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Cancel), nullptr);

    dialog->setCurrentColor(QColor("#445566"));
    EXPECT_EQ(seen, QColor("#445566")) << "live";
    // Cancel has to call the callback once more with the colour handed to pick(). The live change
    // already reached the well, so merely closing would leave #445566 there.
    box->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(seen, QColor("#112233")) << "Cancel restores";

    // Starts again from #112233, the colour restored above, so #778899 at the end can only come
    // from this second round.
    picker.pick(&well, QColor("#112233"), [&](const QColor& colour) { seen = colour; });
    dialog->setCurrentColor(QColor("#778899"));
    box->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(seen, QColor("#778899")) << "OK keeps";
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ThemeTabTest, BuiltInThemesAreReadOnlyUntilDuplicated)
{
    tab->show();
    tab->choose(QStringLiteral("kinari"));
    ASSERT_TRUE(editor().isReadOnly());
    EXPECT_TRUE(editor().duplicateButton().isVisibleTo(&editor()));
    EXPECT_FALSE(editor().nameField().isEnabled());
    // The second argument picks the set of colours: false for the editor's, true for the window's.
    // The same key, such as "background", can stand in both.
    EXPECT_FALSE(editor().well(QStringLiteral("link"), false)->isEnabled());
    EXPECT_FALSE(editor().appearanceButton(Editor::ThemeFile::Appearance::dark).isEnabled());
    // Called directly, past the disabled well, so the editor itself has to refuse. A change let
    // through would have to be saved somewhere, and no user theme may appear.
    editor().setColor(QStringLiteral("link"), false, Qt::red); // refused
    EXPECT_EQ(themes->userThemes().size(), 0u);

    // The editor's own button must do as much as the tab's duplicateTheme(): the copy is made,
    // selected and opened for editing.
    editor().duplicateButton().click();
    EXPECT_EQ(tab->selectedThemeID(), QStringLiteral("kinari-copy"));
    EXPECT_FALSE(editor().isReadOnly());
    EXPECT_FALSE(editor().duplicateButton().isVisibleTo(&editor()));
    EXPECT_TRUE(editor().nameField().isEnabled());
    EXPECT_EQ(editor().nameField().text(), QStringLiteral("Kinari Copy"));
}

// Every kind of edit is written at once and reads back as the editor holds it.
TEST_F(ThemeTabTest, EachEditIsSavedAndReloadsUnchanged)
{
    const QString id = editableTheme();
    using Role = KelvoTheme::FontRole;
    struct Edit {
        const char* what;
        std::function<void()> perform;
        std::function<bool(const KelvoTheme&)> holds;
    };
    // The edits run in order on one theme, each on top of the last: "default syntax" takes back
    // the choice made by "syntax theme", and the two colours remain for the label checks after the
    // loop.
    const Edit edits[] = {
        {"name",
         [&] {
             // Focus given this way does not select the text, so the typed "!" is added to "Kinari
             // Copy" instead of replacing it.
             editor().nameField().setFocus();
             QTest::keyClicks(&editor().nameField(), "!");
         },
         [](const KelvoTheme& t) { return t.file.name == QStringLiteral("Kinari Copy!"); }},
        {"appearance", [&] { editor().appearanceButton(Editor::ThemeFile::Appearance::dark).click(); },
         [](const KelvoTheme& t) { return t.isDark(); }},
        {"syntax theme", [&] { editor().setSyntaxTheme(QStringLiteral("github")); },
         [](const KelvoTheme& t) { return t.syntaxTheme() == QStringLiteral("github"); }},
        {"default syntax", [&] { editor().setSyntaxTheme(QString()); },
         [](const KelvoTheme& t) { return !t.syntaxTheme(); }},
        {"font with a leading space", [&] { editor().setFont(Role::heading, QStringLiteral(" Georgia")); },
         [](const KelvoTheme& t) { return t.headingFont() == QStringLiteral(" Georgia"); }},
        {"font of spaces", [&] { editor().setFont(Role::code, QStringLiteral("   ")); },
         [](const KelvoTheme& t) { return !t.codeFont(); }},
        {"editor colour", [&] { editor().setColor(QStringLiteral("link"), false, QColor(0x12, 0x34, 0x56)); },
         [](const KelvoTheme& t) { return t.hex(QStringLiteral("link")) == QStringLiteral("#123456"); }},
        {"window colour with alpha",
         [&] { editor().setColor(QStringLiteral("sidebar"), true, QColor(0x12, 0x34, 0x56, 0x80)); },
         [](const KelvoTheme& t) { return t.chromeHex(QStringLiteral("sidebar")) == QStringLiteral("#12345680"); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.perform();
        ASSERT_TRUE(editor().theme().has_value());
        const KelvoTheme& working = *editor().theme();
        EXPECT_TRUE(edit.holds(working)) << working.file.data().toStdString();
        // The id stays the same through every edit, a new name included: renaming to "Kinari
        // Copy!" does not move the theme to another file.
        EXPECT_EQ(working.id, id);
        EXPECT_EQ(themes->currentID(), id);
        const auto again = reread(id);
        ASSERT_TRUE(again.has_value());
        // What was written is what the editor holds (its colours, fonts and names).
        EXPECT_EQ(again->file.data().toStdString(), working.file.data().toStdString());
        EXPECT_FALSE(themes->lastError().has_value());
    }
    // The header and hex labels follow the working copy.
    EXPECT_EQ(editor().hexLabel(QStringLiteral("link"), false)->text(), QStringLiteral("#123456"));
    EXPECT_EQ(editor().hexLabel(QStringLiteral("sidebar"), true)->text(), QStringLiteral("#12345680"));
    // No edit touched this colour, so its label shows what the copied theme holds, or a dash where
    // it holds nothing.
    EXPECT_EQ(editor().hexLabel(QStringLiteral("field"), true)->text(),
              themes->current().chromeHex("field").value_or("—"));
}

TEST_F(ThemeTabTest, AColourWellWritesSixOrEightHexDigitsOnEveryStep)
{
    editableTheme();
    Kelvo::ColorWell* well = editor().well(QStringLiteral("highlightColor"), false);
    ASSERT_NE(well, nullptr);
    well->click();
    ASSERT_TRUE(wells->changed);
    // The picker must open on the colour the theme has now, or cancelling would put back a wrong
    // one.
    EXPECT_EQ(wells->initial, *themes->current().color(QStringLiteral("highlightColor")));
    struct Step {
        QColor colour;
        const char* stored;
    };
    // Full alpha is left out and any other is written as two more digits: 254 gives "FE". In the
    // third step 0.5 and 0.25 become 80 and 40, and an alpha of 0.999 rounds to 255, so six digits
    // remain. The last shows that a colour given as HSV is stored as RGB.
    for (const Step& step : {Step{QColor(255, 0, 0), "#FF0000"}, Step{QColor(255, 0, 0, 254), "#FF0000FE"},
                             Step{QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.999f), "#8040FF"},
                             Step{QColor::fromHsv(120, 255, 255), "#00FF00"}}) {
        // One click on the well serves all four steps, as in a drag. After each one, memory, file
        // and well must already agree, without waiting for the picker to close.
        wells->changed(step.colour);
        EXPECT_EQ(themes->current().hex(QStringLiteral("highlightColor")), QString::fromLatin1(step.stored));
        EXPECT_TRUE(readAll(themeFile(themes->currentID())).contains(step.stored)) << step.stored;
        EXPECT_EQ(well->color().rgba(), themes->current().color(QStringLiteral("highlightColor"))->rgba());
    }
    // An unset window colour shows a black well and a dash.
    const QString bare = writeTheme(QStringLiteral("bare.json"), "{\"name\": \"Bare\"}");
    // This theme sets nothing but its name. The missing window colour "accent" shows a dash, while
    // the missing editor colour "link" shows the black it falls back to, and with no appearance
    // given the dark button is off.
    tab->choose(QStringLiteral("bare"));
    EXPECT_EQ(editor().well(QStringLiteral("accent"), true)->color(), QColor(Qt::black));
    EXPECT_EQ(editor().hexLabel(QStringLiteral("accent"), true)->text(), QStringLiteral("—"));
    EXPECT_EQ(editor().hexLabel(QStringLiteral("link"), false)->text(), QStringLiteral("#000000"));
    EXPECT_FALSE(editor().appearanceButton(Editor::ThemeFile::Appearance::dark).isChecked());
}

// Clearing the name never writes a blank name: the file keeps the last one
// and the field shows it again when focus leaves.
TEST_F(ThemeTabTest, AClearedNameIsNeverWritten)
{
    const QString id = editableTheme();
    QLineEdit& field = editor().nameField();
    // A field can hold the keyboard focus only in an active window, and focus is what this test
    // turns on.
    tab->window()->activateWindow();
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QString());
    // Spaces alone count as blank too, so this passes through two more states that must not be
    // saved.
    QTest::keyClicks(&field, "  ");
    // The blank name is held back rather than tried and rejected: there is no error, and the
    // stored theme has no problem.
    EXPECT_FALSE(themes->lastError().has_value());
    const auto stored = reread(id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->problem.has_value());
    EXPECT_EQ(stored->file.name, QStringLiteral("Kinari Copy"));
    // clearFocus() sends a focus-out only if the field had the focus. The event sent by hand after
    // it makes the field see one even where the window was not activated.
    editor().nameField().clearFocus();
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&field, &out);
    EXPECT_EQ(field.text(), QStringLiteral("Kinari Copy"));
    // Typing again after a clear goes on from there.
    field.setFocus();
    // The field shows the restored name again, so it is selected first for the typing to replace
    // it.
    field.selectAll();
    QTest::keyClicks(&field, "Harbour");
    EXPECT_EQ(reread(id)->file.name, QStringLiteral("Harbour"));
}

// A theme whose file name is no slug is saved under the slug: the editor
// selects and goes on editing that saved id.
TEST_F(ThemeTabTest, AnEditSelectsTheIdTheSaveReturned)
{
    writeTheme(QStringLiteral("My Theme.json"), "{\"name\": \"Mine\", \"editor\": {\"link\": \"#112233\"}}");
    tab->show();
    tab->choose(QStringLiteral("My Theme"));
    // Before the first save the id is the bare file name, space and capitals included.
    ASSERT_EQ(editor().theme()->id, QStringLiteral("My Theme"));
    editor().setColor(QStringLiteral("link"), false, QColor(0x44, 0x55, 0x66));
    // The save writes to "my-theme", and the library, the tab and the editor must all move to that
    // id. An editor still holding "My Theme" would go on changing a theme that is no longer the
    // chosen one.
    EXPECT_EQ(themes->currentID(), QStringLiteral("my-theme"));
    EXPECT_EQ(tab->selectedThemeID(), QStringLiteral("my-theme"));
    EXPECT_EQ(editor().theme()->id, QStringLiteral("my-theme"));
    // The second edit shows that the new id is truly in use: it has to arrive in "my-theme", on
    // disk and in the library.
    editor().setColor(QStringLiteral("link"), false, QColor(0x77, 0x88, 0x99));
    EXPECT_EQ(reread(QStringLiteral("my-theme"))->hex(QStringLiteral("link")), QStringLiteral("#778899"));
    EXPECT_EQ(themes->current().hex(QStringLiteral("link")), QStringLiteral("#778899"));
}

// A failed write shows the library's error in the editor until a save succeeds.
TEST_F(ThemeTabTest, AFailedWriteShowsItsErrorUntilASaveSucceeds)
{
    const QString id = editableTheme();
    // A folder where the file should be: the write cannot replace it (whoever runs the test).
    QFile::remove(themeFile(id));
    // The folder takes the file's exact path, ".json" included. Unlike a read-only file, it blocks
    // the write even for a user with full rights.
    ASSERT_TRUE(QDir().mkdir(themeFile(id)));
    editor().setColor(QStringLiteral("link"), false, QColor(0x10, 0x20, 0x30));
    ASSERT_TRUE(themes->lastError().has_value());
    EXPECT_TRUE(editor().errorLabel().isVisibleTo(&editor()));
    EXPECT_EQ(editor().errorLabel().text(), *themes->lastError());
    EXPECT_EQ(editor().theme()->hex(QStringLiteral("link")), QStringLiteral("#102030")); // the working copy stays

    // Works because the failed save left nothing inside the folder. With the path free again, the
    // next edit can write the file anew.
    ASSERT_TRUE(QDir().rmdir(themeFile(id)));
    editor().setColor(QStringLiteral("link"), false, QColor(0x40, 0x50, 0x60));
    EXPECT_FALSE(themes->lastError().has_value());
    // A save that succeeds clears the error by itself; nothing else in the editor has to be
    // touched.
    EXPECT_FALSE(editor().errorLabel().isVisibleTo(&editor()));
    EXPECT_EQ(reread(id)->hex(QStringLiteral("link")), QStringLiteral("#405060"));
}

TEST_F(ThemeTabTest, AChoiceMadeElsewhereMovesThePickerAndTheEditor)
{
    tab->show();
    // Goes to the library directly, as another window would, so the tab has to follow the library
    // and not just its own picker.
    themes->select(QStringLiteral("sumi"));
    EXPECT_EQ(tab->selectedThemeID(), QStringLiteral("sumi"));
    EXPECT_EQ(tab->picker().currentData(Qt::UserRole + 1).toString(), QStringLiteral("sumi"));
    EXPECT_EQ(editor().theme()->id, QStringLiteral("sumi"));
    // An id the library does not know must lead to the empty message, not to the last theme left
    // on show.
    editor().setThemeID(QStringLiteral("no-such-theme"));
    EXPECT_TRUE(editor().emptyLabel().isVisibleTo(&editor()));
}

TEST_F(ThemeTabTest, TheFontNoticeShowsOnlyWhileTheSettingOverridesTheTheme)
{
    // Made before the setting changes, so it has to notice the change itself and appear, then go
    // once its button has set the font back to the theme's.
    Kelvo::ThemeFontChoice choice(state->settings());
    state->settings().setFontKind(Editor::EditorFontKind::serif);
    EXPECT_FALSE(choice.isHidden());
    EXPECT_EQ(choice.label().text(), QStringLiteral("Body font: Serif"));
    choice.button().click();
    EXPECT_EQ(state->settings().fontKind(), Editor::EditorFontKind::theme);
    EXPECT_TRUE(choice.isHidden());
}

TEST_F(ThemeTabTest, ThePreviewFallsBackWhereTheConfigurationNamesNothing)
{
    auto configuration = state->configuration(nullptr, MarkdownEngine::MarkdownEditorServices::default_());
    // A family that is not installed: the heading has to take the body font's family yet keep its
    // own bold weight.
    configuration.headings.fontName = QStringLiteral("No Such Font Family");
    configuration.headings.isBold = true;
    const QFont heading = Kelvo::ThemePreview::headingFont(configuration);
    // Only the families are compared, so the size passed here does not matter to the result.
    EXPECT_EQ(heading.family(), configuration.bodyFont(17).family());
    EXPECT_EQ(heading.weight(), QFont::Bold);
    const Platform::AttributedText code = Kelvo::ThemePreview::code(configuration);
    EXPECT_EQ(code.string(), QStringLiteral("let note = \"Hello 中文\""));
    // Reads the first character: where nothing gives the code a colour, it has the theme's body
    // text colour and does not stay without one.
    EXPECT_EQ(code.attributes(0).get<QColor>(Platform::TextAttribute::foregroundColor), configuration.theme.bodyText);
}

// End to end: the open note and the window chrome restyle at once when the
// theme changes and when a colour well moves.
TEST_F(ThemeTabTest, TheOpenNoteAndTheChromeRestyleAtOnce)
{
    showOnFolder();
    show(QStringLiteral("Plan.md"), "Plan\n\nSome words to colour.\n");
    ASSERT_NE(textView(), nullptr);
    tab->show();
    // The note's arrival fades in: its picture of the area before goes when the fade ends.
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        // Until it goes, the fading picture lies over the area, and a grabbed pixel could show the
        // old look instead of the theme's.
        return window->findChildren<QLabel*>(QStringLiteral("WorkspaceCrossFade")).isEmpty();
    }));
    // Gives one pixel of the toolbar, halfway along and 2 below its top, and one from the middle
    // of the note. Both points must lie on bare background: a glyph or an icon there would give
    // its own colour.
    const auto pixels = [&] {
        KelvoWindowTest::settle();
        const QImage image = window->grab().toImage();
        QToolBar& bar = window->screen().toolbar();
        const QWidget* viewport = textView()->viewport();
        const QPoint barPoint = bar.mapTo(window.get(), QPoint(bar.width() / 2, 2));
        const QPoint notePoint = viewport->mapTo(window.get(), QPoint(viewport->width() / 2, viewport->height() / 2));
        // Widget positions are in logical units, the image in device pixels. At a ratio of 2, the
        // point (10, 2) is read at (20, 4).
        return std::pair(image.pixelColor(barPoint * image.devicePixelRatio()).rgb(),
                         image.pixelColor(notePoint * image.devicePixelRatio()).rgb());
    };
    for (const char* id : {"kinari", "sumi"}) {
        tab->choose(QString::fromLatin1(id));
        // A copy, so the colours expected below stay those of the theme just chosen.
        const KelvoTheme theme = themes->current();
        const auto [bar, note] = pixels();
        // The window's background is optional in a theme file, so this check needs both built-in
        // themes to set it.
        EXPECT_EQ(bar, theme.file.chrome.background->rgb()) << id;
        EXPECT_EQ(note, theme.theme().background.rgb()) << id;
    }
    // The loop ended on "sumi", so that is the theme copied; the built-in itself would refuse the
    // edits below.
    tab->duplicateTheme(); // an editable dark theme
    editor().well(QStringLiteral("background"), false)->click();
    wells->changed(QColor(0x20, 0x40, 0x60));
    EXPECT_EQ(pixels().second, QColor(0x20, 0x40, 0x60).rgb());
    // The same key with true means the window's background. The click also hands the fake this
    // well's callback, so the next colour goes to the toolbar and not to the note.
    editor().well(QStringLiteral("background"), true)->click();
    wells->changed(QColor(0x60, 0x20, 0x40));
    EXPECT_EQ(pixels().first, QColor(0x60, 0x20, 0x40).rgb());
    // The picture is saved only when the variable names a folder, and no check depends on it.
    if (const QString pictures = qEnvironmentVariable("KELVO_TEST_PICTURES"); !pictures.isEmpty())
        window->grab().save(QDir(pictures).filePath("theme-edit.png"));
}

} // namespace
