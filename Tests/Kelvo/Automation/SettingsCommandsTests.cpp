// "set" and "theme" on a real state object over a temporary folder: the
// replies and what each changes, that every key writes the field it names,
// numbers that are not finite, and themes by id, name and shown name.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Automation/UIDriver.h>

#include <Editor/Settings/EditorSettings.h>
#include <Editor/Settings/SettingsNames.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QDir>
#include <QtCore/QMetaMethod>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Editor::EditorSettings;
using Kelvo::UIDriver;

// The state object comes from the base class. This class gives it a theme library of its own and
// two ways to look at the outcome: the live settings, and the bytes of the defaults file.
class SettingsCommandsTest : public KelvoStateTest::AppStateTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        // A failed assertion only returns from this method; it does not end the test that called
        // it. mkpath also succeeds when the folder is already there.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Themes"))));
        // The library is built on the environment's own defaults. The theme test relies on that
        // when it looks up the chosen id through the state's defaults.
        themes = std::make_shared<Editor::ThemeLibrary>(environment.defaults,
                                                        Platform::FileURL::fromPath(path(QStringLiteral("Themes"))));
    }

    // The settings as stored: what a later launch would read.
    QByteArray storedDefaults()
    {
        // The wait goes a tenth of a second past the debounce, so a change still held back by it
        // is due before the file is read. Without the wait, a comparison of two snapshots could
        // miss a late write.
        advance(Kelvo::AppState::observationDebounce + 0.1);
        // The file is read only after the synchronize, because the result is taken from the file
        // and not from memory.
        state->userDefaults().synchronize();
        return KelvoStateTest::readFile(path(QStringLiteral(".defaults.json"))).toUtf8();
    }

    EditorSettings& settings() { return state->settings(); }
};

// The spelling matches the one in the replies. It serves both to read a flag back and to build the
// argument that sets it.
QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TEST_F(SettingsCommandsTest, EachArgumentGetsItsReplyAndChangesOnlyWhatItNames)
{
    using Read = QString (*)(const EditorSettings&);
    // These lambdas capture nothing, so they convert to the plain function pointer that a row
    // holds. QString::number drops trailing zeros while the reply keeps one decimal: 18 is read
    // back as "18" but answered as "18.0".
    const Read fontSize = [](const EditorSettings& s) { return QString::number(s.fontSize()); };
    const Read autoSaveDelay = [](const EditorSettings& s) { return QString::number(s.autoSaveDelay()); };
    const Read focusMode = [](const EditorSettings& s) { return flagText(s.focusMode()); };
    const Read renderMath = [](const EditorSettings& s) { return flagText(s.renderMath()); };
    const Read dateFormat = [](const EditorSettings& s) { return s.dailyNoteDateFormat(); };
    const Read syntaxTheme = [](const EditorSettings& s) { return s.syntaxTheme(); };
    const Read font = [](const EditorSettings& s) { return Editor::EditorFontKinds::rawValue(s.fontKind()); };
    const Read lineWidth = [](const EditorSettings& s) { return Editor::LineWidths::rawValue(s.lineWidth()); };
    const Read lineSpacing = [](const EditorSettings& s) { return Editor::LineSpacings::rawValue(s.lineSpacing()); };
    const Read language = [](const EditorSettings& s) { return Editor::AppLanguages::rawValue(s.language()); };
    // For a refused argument the value is the one that was there before, which shows that nothing
    // was written: fontSize=abc still reads the 400 set two rows earlier. Moving or removing a row
    // can therefore break later rows about the same field. After its first row, focusMode flips
    // with each further one, so no spelling passes merely because the value was already right.
    struct Row {
        QString argument;
        QString reply;
        Read read; // the field the argument is about, after it
        QString value;
    };
    // In order: each row starts from the settings the rows above left.
    const Row rows[] = {
        {u"fontSize=18"_qs, u"fontSize = 18.0"_qs, fontSize, u"18"_qs},
        {u"fontSize=18.5"_qs, u"fontSize = 18.5"_qs, fontSize, u"18.5"_qs},
        {u"fontSize=400"_qs, u"fontSize = 400.0"_qs, fontSize, u"400"_qs}, // no range check
        {u"fontSize=abc"_qs, u"fontSize needs a number"_qs, fontSize, u"400"_qs},
        {u"fontSize= 12"_qs, u"fontSize needs a number"_qs, fontSize, u"400"_qs}, // the whole text, untrimmed
        {u"fontSize="_qs, u"fontSize needs a number"_qs, fontSize, u"400"_qs},
        {u"autoSaveDelay=-1.5"_qs, u"autoSaveDelay = -1.5"_qs, autoSaveDelay, u"-1.5"_qs},
        {u"focusMode=1"_qs, u"focusMode = true"_qs, focusMode, u"true"_qs},
        {u"focusMode=0"_qs, u"focusMode = false"_qs, focusMode, u"false"_qs},
        {u"focusMode=TRUE"_qs, u"focusMode = true"_qs, focusMode, u"true"_qs},
        {u"focusMode=false"_qs, u"focusMode = false"_qs, focusMode, u"false"_qs},
        {u"focusMode=On"_qs, u"focusMode = true"_qs, focusMode, u"true"_qs},
        {u"focusMode=no"_qs, u"focusMode = false"_qs, focusMode, u"false"_qs},
        {u"focusMode=yes"_qs, u"focusMode = true"_qs, focusMode, u"true"_qs},
        {u"focusMode="_qs, u"focusMode = false"_qs, focusMode, u"false"_qs},
        {u"renderMath=enabled"_qs, u"renderMath = false"_qs, renderMath, u"false"_qs}, // any other word is off
        {u"dailyNoteDateFormat=yyyy=MM"_qs, u"dailyNoteDateFormat = yyyy=MM"_qs, dateFormat, u"yyyy=MM"_qs},
        {u"syntaxTheme=github"_qs, u"syntaxTheme = github"_qs, syntaxTheme, u"github"_qs},
        {u"syntaxTheme="_qs, u"syntaxTheme = (cleared)"_qs, syntaxTheme, u""_qs},
        {u"font=serif"_qs, u"no font serif"_qs, font, u"system-serif"_qs}, // the older spelling is refused
        {u"font=menlo"_qs, u"font = menlo"_qs, font, u"menlo"_qs},
        {u"font=system-rounded"_qs, u"font = system-rounded"_qs, font, u"system-rounded"_qs},
        {u"lineWidth=wide"_qs, u"lineWidth = wide"_qs, lineWidth, u"wide"_qs},
        {u"lineWidth=Wide"_qs, u"no line width Wide"_qs, lineWidth, u"wide"_qs},
        {u"lineSpacing=compact"_qs, u"lineSpacing = compact"_qs, lineSpacing, u"compact"_qs},
        {u"lineSpacing=tight"_qs, u"no line spacing tight"_qs, lineSpacing, u"compact"_qs},
        {u"language=ja"_qs, u"language = ja (applies on relaunch)"_qs, language, u"ja"_qs},
        {u"language=fr"_qs, u"no language fr"_qs, language, u"ja"_qs},
        {u"Font=menlo"_qs, u"unknown setting Font"_qs, font, u"system-rounded"_qs},
        {u"fontsize=12"_qs, u"unknown setting fontsize"_qs, fontSize, u"400"_qs},
        {u""_qs, u"set needs key=value"_qs, fontSize, u"400"_qs},
        {u"fontSize"_qs, u"set needs key=value"_qs, fontSize, u"400"_qs},
        {u"=18"_qs, u"set needs key=value"_qs, fontSize, u"400"_qs},
    };
    // The rows share one state object. The date format row shows that the argument is split at its
    // first equals sign: the key ends there, and "yyyy=MM" stays whole as the value.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument.toStdString());
        // The command has to run before the field is read. Both checks let the loop go on, so one
        // wrong row does not hide the others.
        EXPECT_EQ(UIDriver::apply(row.argument, *state), row.reply);
        EXPECT_EQ(row.read(settings()), row.value);
    }
}

// The choice is followed into the defaults, since the reply says that it applies only on relaunch.
TEST_F(SettingsCommandsTest, TheLanguageIsWrittenForTheNextLaunch)
{
    const QString key = QStringLiteral("AppleLanguages");
    EXPECT_EQ(UIDriver::apply(u"language=zh-Hans"_qs, *state), u"language = zh-Hans (applies on relaunch)"_qs);
    // The language is stored as a list with a single entry, not as a plain string.
    EXPECT_EQ(state->userDefaults().stringList(key), QStringList{u"zh-Hans"_qs});
    // Reading the value back through current shows that the stored code is one the reader maps to
    // a language.
    EXPECT_EQ(Editor::AppLanguages::current(state->userDefaults()), Editor::AppLanguage::chinese);
    EXPECT_EQ(UIDriver::apply(u"language=system"_qs, *state), u"language = system (applies on relaunch)"_qs);
    // Choosing the system language removes the key. An empty list left behind would still count as
    // a value here.
    EXPECT_FALSE(state->userDefaults().stringList(key).has_value());
}

// The tables are checked against the settings' own signals: each key must
// announce the change of the field of its own name and of no other.
TEST_F(SettingsCommandsTest, EveryKeyOfTheTablesWritesTheFieldItNames)
{
    // The two lists run in parallel: the same index gives a key and the argument that sets it. The
    // lambda below fills both at once to keep them in step.
    QStringList keys;
    QStringList arguments;
    const auto add = [&](const QString& key, const QString& value) {
        keys << key;
        arguments << key + u'=' + value;
    };
    // The loop at the end expects one announcement for each key, so 3 here and x for the texts
    // should differ from what a fresh state holds.
    for (const auto& field : UIDriver::numberSettings())
        add(field.key, u"3"_qs);
    // The getter is a member pointer, called on the live settings. The values are all worked out
    // before the first command runs: typewriterMode is off, so its argument becomes
    // "typewriterMode=true".
    for (const auto& field : UIDriver::flagSettings())
        add(field.key, flagText(!(settings().*field.get)())); // the other state, so that it changes
    for (const auto& field : UIDriver::textSettings())
        add(field.key, u"x"_qs);
    // The loop below visits only the keys it finds in the tables, so a dropped key would go
    // unnoticed without this list. It also fixes the order: numbers, then flags, then texts. A key
    // added to a table has to be added here.
    EXPECT_EQ(keys, (QStringList{u"fontSize"_qs,          u"autoSaveDelay"_qs,      u"focusMode"_qs,
                                 u"typewriterMode"_qs,    u"rawSourceMode"_qs,      u"revealMarkersOnActiveLine"_qs,
                                 u"spellChecking"_qs,     u"grammarChecking"_qs,    u"smartQuotes"_qs,
                                 u"autoSave"_qs,          u"stylesBarVisible"_qs,   u"wordCountVisible"_qs,
                                 u"outlineVisible"_qs,    u"canCheckForUpdates"_qs, u"showsSidebar"_qs,
                                 u"showsLineNumbers"_qs,  u"highlightSyntax"_qs,    u"renderMath"_qs,
                                 u"renderImages"_qs,      u"renderDiagrams"_qs,     u"wikiLinksEnabled"_qs,
                                 u"syntaxTheme"_qs,       u"dailyNotesFolder"_qs,   u"dailyNoteDateFormat"_qs,
                                 u"dailyNoteTemplate"_qs, u"templatesFolder"_qs}));

    // Every change signal of the settings, by name.
    const QMetaObject& meta = EditorSettings::staticMetaObject;
    // The map goes from field name to spy. The spies are held by pointer because a QSignalSpy is a
    // QObject and cannot be copied.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    // Starting at the offset leaves out inherited methods. QObject's own objectNameChanged has the
    // right ending and would otherwise be taken for a setting.
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        const QMetaMethod method = meta.method(index);
        const QString name = QString::fromLatin1(method.name());
        // Seven is the length of "Changed", so fontSizeChanged is filed under fontSize, the same
        // word as the key. The general willChange signal does not have this ending and stays out.
        if (method.methodType() == QMetaMethod::Signal && name.endsWith(u"Changed"))
            spies[name.chopped(7)] = std::make_unique<QSignalSpy>(&settings(), method);
    }
    for (qsizetype index = 0; index < keys.size(); ++index) {
        SCOPED_TRACE(arguments[index].toStdString());
        // Every count goes back to zero first, so what is counted afterwards belongs to this key
        // alone.
        for (auto& [name, spy] : spies)
            spy->clear();
        const QString reply = UIDriver::apply(arguments[index], *state);
        // Only the start is compared, because the rest depends on the kind of setting: a number is
        // answered with a decimal, a flag with a word.
        EXPECT_TRUE(reply.startsWith(keys[index] + u" = "_qs)) << reply.toStdString();
        // A table entry tied to the wrong field would show twice: 0 for its own name and 1 for the
        // other.
        for (auto& [name, spy] : spies)
            EXPECT_EQ(spy->count(), name == keys[index] ? 1 : 0) << name.toStdString();
    }
    // The signals tell that a field changed, not what it became, so one flag and one text are read
    // back as well.
    EXPECT_EQ(settings().typewriterMode(), true); // it was off
    EXPECT_EQ(settings().dailyNotesFolder(), u"x"_qs);
}

// NaN and infinity would reach the editor's font, the autosave timer and
// every later launch: they answer as text that is no number does.
TEST_F(SettingsCommandsTest, NumbersThatAreNotFiniteChangeNeitherTheSettingsNorTheStoredDefaults)
{
    settings().setFontSize(17);
    settings().setAutoSaveDelay(3);
    const QByteArray stored = storedDefaults();
    // The stored name differs from the command's key. Without this check, two snapshots that both
    // lacked the setting would be equal and the comparison at the end would prove nothing.
    ASSERT_TRUE(stored.contains("editorFontSize"));

    // The spy is made after the two setters above, so their announcements are not counted.
    QSignalSpy announced(&settings(), &EditorSettings::willChange);
    for (const QString& key : {u"fontSize"_qs, u"autoSaveDelay"_qs}) {
        // The last two values are written as ordinary numbers but are too large for a double, so
        // they need the same refusal as the spelled-out infinities.
        for (const QString& value :
             {u"nan"_qs, u"NaN"_qs, u"inf"_qs, u"-inf"_qs, u"infinity"_qs, u"1e999"_qs, u"-1e999"_qs}) {
            SCOPED_TRACE((key + u'=' + value).toStdString());
            EXPECT_EQ(UIDriver::apply(key + u'=' + value, *state), key + u" needs a number"_qs);
        }
    }
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(settings().fontSize(), 17);
    EXPECT_EQ(settings().autoSaveDelay(), 3);
    // Taking the second snapshot waits out the debounce again, so a write that was only delayed
    // would show up here.
    EXPECT_EQ(storedDefaults(), stored);
    // A tiny number is still a number.
    EXPECT_EQ(UIDriver::apply(u"autoSaveDelay=1e-999"_qs, *state), u"autoSaveDelay = 0.0"_qs);
}

TEST_F(SettingsCommandsTest, AThemeIsFoundByIdNameOrShownNameAndAnUnknownOneListsTheLibrary)
{
    Editor::ThemeLibrary& library = state->themes();
    // This is a copy, so it stays usable whatever saving a theme does to the library's list.
    const Editor::KelvoTheme base = library.builtIn().front();
    Editor::KelvoTheme mine = base;
    // The id has a hyphen and small letters, the name a blank and capitals, so a match by one
    // cannot pass for a match by the other.
    mine.id = u"plain-paper"_qs;
    mine.file.name = u"Plain Paper"_qs;
    mine.origin = Editor::KelvoTheme::Origin::user(Platform::FileURL::fromPath(path(u"Themes/plain-paper.json"_qs)));
    library.save(mine);
    ASSERT_TRUE(library.theme(u"plain-paper"_qs).has_value());

    EXPECT_EQ(UIDriver::selectTheme(u"Plain Paper"_qs, *state), u"theme Plain Paper"_qs);
    EXPECT_EQ(library.currentID(), u"plain-paper"_qs);
    // The defaults hold the id, even though the theme was asked for by name.
    EXPECT_EQ(state->userDefaults().string(Editor::ThemeLibrary::storageKey), u"plain-paper"_qs);

    EXPECT_EQ(UIDriver::selectTheme(base.id, *state), u"theme "_qs + base.file.name);
    EXPECT_EQ(library.currentID(), base.id);
    // The same selection also works through the set command. It moves away from the base theme, so
    // the next line has a real change to make.
    EXPECT_EQ(UIDriver::apply(u"theme=plain-paper"_qs, *state), u"theme Plain Paper"_qs);
    // The theme is asked for by its shown name, yet the reply gives the name from its file.
    EXPECT_EQ(UIDriver::selectTheme(base.displayName(), *state), u"theme "_qs + base.file.name);
    EXPECT_EQ(library.currentID(), base.id);

    QStringList names;
    for (const Editor::KelvoTheme& theme : library.themes())
        names << theme.file.name;
    ASSERT_EQ(names.last(), u"Plain Paper"_qs); // built-in themes first
    // The comparison is exact: "plain paper" differs from the name in its capitals and from the id
    // in its hyphen. The reply then lists the file names in library order.
    EXPECT_EQ(UIDriver::selectTheme(u"plain paper"_qs, *state),
              u"no theme plain paper \u2014 have "_qs + names.join(u", "));
    // An empty theme name is looked up like any other and refused. The two blanks in the reply are
    // those on either side of the empty name.
    EXPECT_EQ(UIDriver::apply(u"theme="_qs, *state), u"no theme  \u2014 have "_qs + names.join(u", "));
    EXPECT_EQ(library.currentID(), base.id);
}
