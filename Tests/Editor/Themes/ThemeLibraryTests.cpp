/*
 * Exercises the catalog that loads theme files from a folder and the library that adds user
 * themes, a stored choice and file operations on top of it. Tests put files into a temporary
 * folder, build a library over it and then check three places: the themes it lists, the bytes on
 * disk and the stored defaults. Built-in themes stay as they are, and changes to them land in new
 * user files. A theme that cannot be read stays listed with its problem, and failures come back
 * through lastError or an error result.
 */
#include "ThemeTestSupport.h"

#include <Editor/Themes/ThemeCatalog.h>
#include <Editor/Themes/ThemeFile.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Editor::KelvoTheme;
using Editor::ThemeLibrary;
using Editor::ThemeCatalog::builtIn;
using ThemeTest::readFile;
using ThemeTest::writeFile;

namespace {

// Keeps the order of the list, so comparing the result checks sorting as well as content.
QStringList ids(const std::vector<KelvoTheme>& themes)
{
    QStringList result;
    for (const KelvoTheme& theme : themes)
        result << theme.id;
    return result;
}

// Gives each test its own themes folder and defaults file, both inside one temporary folder that
// is deleted with the fixture.
class ThemeLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString themesPath() const { return folder.filePath(u"Themes"_qs); }
    QString defaultsPath() const { return folder.filePath(u"defaults.json"_qs); }
    // Has to be declared after folder: members are initialised in order and defaultsPath reads
    // folder. In reverse order on the way out, the fixture lets go of the defaults before the
    // folder is deleted.
    std::shared_ptr<Platform::UserDefaults> defaults = std::make_shared<Platform::UserDefaults>(defaultsPath());

    // Tests that need user themes on disk write them before calling this. The defaults are shared
    // with the fixture, so a test can look at what the library stored.
    std::unique_ptr<ThemeLibrary> makeLibrary()
    {
        return std::make_unique<ThemeLibrary>(defaults, Platform::FileURL(themesPath()));
    }
    // The bytes are written as given, without going through ThemeFile, which lets tests plant
    // broken files.
    void addUserTheme(const QString& fileName, const QByteArray& json)
    {
        writeFile(themesPath() + u'/' + fileName, json);
    }
};

} // namespace

TEST(ThemeCatalogTest, HouseOrderThenNumericOrder)
{
    QTemporaryDir folder;
    // Written out of order on purpose. Known house ids come first in house order, kinari then
    // sumi; the rest follow with numbers compared as numbers, so "alpha 9" precedes "alpha 10",
    // and without regard to case, so "Upper" sits between "broken" and "zeta".
    for (const char* name : {"zeta", "alpha 10", "sumi", "alpha 9", "kinari"})
        writeFile(folder.filePath(QString::fromUtf8(name) + u".json"_qs), QByteArray("{\"name\": \"") + name + "\"}");
    // An upper-case extension still counts as a theme file, while notes.txt is passed over
    // although its content is JSON.
    writeFile(folder.filePath(u"Upper.JSON"_qs), R"({"name": "Upper", "appearance": "dark"})");
    writeFile(folder.filePath(u"notes.txt"_qs), "{}");
    writeFile(folder.filePath(u"broken.json"_qs), "{ nope");
    const auto themes = Editor::ThemeCatalog::load(folder.path());
    EXPECT_EQ(ids(themes), (QStringList{u"kinari"_qs, u"sumi"_qs, u"alpha 9"_qs, u"alpha 10"_qs, u"broken"_qs,
                                        u"Upper"_qs, u"zeta"_qs}));
    // Index 4 follows from the order checked just above. A file that cannot be read has no name of
    // its own and shows its id instead.
    const KelvoTheme& broken = themes[4];
    EXPECT_EQ(broken.problem, u"The file isn’t a JSON object."_qs);
    EXPECT_EQ(broken.name(), u"broken");
    EXPECT_FALSE(broken.isBuiltIn());
    EXPECT_TRUE(themes[0].isBuiltIn());

    // With no folder at all the catalog still supplies one light and one dark theme, in that
    // order.
    const auto fallbacks = Editor::ThemeCatalog::load(std::nullopt);
    EXPECT_EQ(ids(fallbacks), (QStringList{u"kelvo-light"_qs, u"kelvo-dark"_qs}));
    EXPECT_TRUE(fallbacks[1].isDark());
}

TEST(ThemeCatalogTest, TheEightBuiltInThemesReadInHouseOrder)
{
    EXPECT_EQ(ids(builtIn()), Editor::ThemeCatalog::houseOrder());
    for (const KelvoTheme& theme : builtIn()) {
        EXPECT_EQ(theme.problem, std::nullopt) << theme.id.toStdString();
        EXPECT_TRUE(theme.isBuiltIn());
        EXPECT_TRUE(theme.missingKeys().isEmpty()) << theme.id.toStdString();
    }
    EXPECT_EQ(Editor::ThemeCatalog::kelvoLight().id, u"kinari");
    EXPECT_EQ(Editor::ThemeCatalog::kelvoDark().id, u"sumi");
    EXPECT_EQ(Editor::ThemeCatalog::first(true).id, u"sumi");
    EXPECT_EQ(Editor::ThemeCatalog::theme(u"cyber-neon"_qs)->name(), u"Cyber Neon");
    // Ids are matched with case, so "Cyber-Neon" finds nothing.
    EXPECT_EQ(Editor::ThemeCatalog::theme(u"Cyber-Neon"_qs), std::nullopt);
}

TEST_F(ThemeLibraryTest, ListsBuiltInsThenUserThemesByName)
{
    addUserTheme(u"b.json"_qs, R"({"name": "Theme 10"})");
    addUserTheme(u"a.json"_qs, R"({"name": "Theme 9"})");
    addUserTheme(u"bad.json"_qs, R"({"name": "Bad", "editor": {"link": "nope"}})");
    const auto library = makeLibrary();
    EXPECT_EQ(library->builtIn().size(), builtIn().size());
    // Sorted by name, not by file: "a" holds Theme 9 and "b" holds Theme 10, and plain text order
    // would put Theme 10 first. The broken file keeps its place in the list.
    EXPECT_EQ(ids(library->userThemes()), (QStringList{u"bad"_qs, u"a"_qs, u"b"_qs}));
    EXPECT_EQ(library->theme(u"bad"_qs)->problem, u"“link” isn’t a color: nope"_qs);
    EXPECT_EQ(library->currentID(), u"kinari");
    // Falling back to the default theme is not a choice by the user, so nothing is stored for it.
    EXPECT_FALSE(defaults->contains(ThemeLibrary::storageKey));
}

TEST_F(ThemeLibraryTest, ABrokenThemeIsNeverWrittenOver)
{
    // Five hex digits fit no accepted colour length, so this file loads with a problem.
    const QByteArray broken = R"({"name": "Mine", "editor": {"link": "#12345"}})";
    addUserTheme(u"mine.json"_qs, broken);
    const auto library = makeLibrary();
    library->rename(u"mine"_qs, u"Renamed"_qs);
    library->save(*library->theme(u"mine"_qs));
    EXPECT_EQ(readFile(themesPath() + u"/mine.json"_qs), broken);
    // The refusal gives the theme's own problem as the reason, and the next check shows that no
    // copy was made either.
    EXPECT_EQ(library->lastError(), library->theme(u"mine"_qs)->problem);
    EXPECT_EQ(ids(library->userThemes()), QStringList{u"mine"_qs});
}

// A theme is a few KB: a file of a gigabyte is refused without being read
// whole, at every start and on import; it is listed with its problem.
TEST_F(ThemeLibraryTest, AHugeThemeFileIsListedBrokenAndNeverReadWhole)
{
    // Opening a QFile for writing does not create missing folders, so the themes folder has to
    // exist first.
    QDir().mkpath(themesPath());
    for (const QString& path : {themesPath() + u"/huge.json"_qs, folder.filePath(u"huge.json"_qs)}) {
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(1) << 30)); // sparse: costs no disk
    }
    // The JSON text is 22 bytes, so with maximumSize - 40 spaces the file is 18 bytes under the
    // limit. Trailing spaces are valid JSON whitespace, which makes size the one thing being
    // tested.
    addUserTheme(u"just-right.json"_qs,
                 R"({"name": "Just Right"})" + QByteArray(Editor::ThemeFile::maximumSize - 40, ' '));
    const auto library = makeLibrary();
    const auto huge = library->theme(u"huge"_qs);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->problem, u"The file is larger than 1 MB, too large for a theme."_qs);
    EXPECT_EQ(library->theme(u"just-right"_qs)->problem, std::nullopt);

    const auto imported = library->importTheme(Platform::FileURL(folder.filePath(u"huge.json"_qs)));
    ASSERT_FALSE(imported);
    // Import and listing must give the same message for the same file.
    EXPECT_EQ(imported.error().localizedDescription(), huge->problem);
}

TEST_F(ThemeLibraryTest, StoredChoiceOfABrokenThemeIsIgnored)
{
    // The numeric appearance is ignored; it is the dangling "$x" that breaks the theme.
    addUserTheme(u"mine.json"_qs, R"({"name": "Mine", "appearance": 7, "editor": {"text": "$x"}})");
    defaults->set(ThemeLibrary::storageKey, u"mine"_qs);
    const auto library = makeLibrary();
    EXPECT_EQ(library->currentID(), u"kinari");
    // The stored "mine" cannot be used, so the wanted appearance decides. The dark default becomes
    // current and replaces the stored id.
    library->selectDefault(true);
    EXPECT_EQ(library->currentID(), u"sumi");
    EXPECT_EQ(defaults->string(ThemeLibrary::storageKey), u"sumi"_qs);
}

TEST_F(ThemeLibraryTest, SelectAndSelectDefault)
{
    const auto library = makeLibrary();
    int announcements = 0;
    library->onChange = [&] { ++announcements; };
    // An empty or unknown id changes nothing and must not trigger onChange.
    library->select(u""_qs);
    library->select(u"nothing"_qs);
    EXPECT_EQ(library->currentID(), u"kinari");
    EXPECT_EQ(announcements, 0);

    library->selectDefault(false); // no stored choice, light current, light wanted: kept
    EXPECT_FALSE(defaults->contains(ThemeLibrary::storageKey));
    library->select(u"minimal-dark"_qs);
    EXPECT_EQ(announcements, 1);
    library->selectDefault(false); // a valid stored choice wins over the appearance
    EXPECT_EQ(library->currentID(), u"minimal-dark");

    // A new store on the same file reads the choice back.
    defaults->synchronize();
    const auto reread = std::make_shared<Platform::UserDefaults>(defaultsPath());
    EXPECT_EQ(reread->string(ThemeLibrary::storageKey), u"minimal-dark"_qs);
    EXPECT_EQ(ThemeLibrary(reread, Platform::FileURL(themesPath())).currentID(), u"minimal-dark");
}

TEST_F(ThemeLibraryTest, SavingABuiltInMakesACustomCopy)
{
    const auto library = makeLibrary();
    library->select(u"kinari"_qs);
    // A separate value, so editing it leaves the library's own kinari alone until save is called.
    auto theme = *library->theme(u"kinari"_qs);
    theme.setColor(u"#ABC"_qs, u"link"_qs);
    const auto saved = library->save(theme);
    // A built-in cannot be overwritten, so saving adds "-custom" to the id and " Custom" to the
    // name, and the new theme becomes the current one.
    EXPECT_EQ(saved.id, u"kinari-custom");
    EXPECT_EQ(saved.name(), u"Kinari Custom");
    EXPECT_EQ(library->currentID(), u"kinari-custom");
    const QByteArray written = readFile(themesPath() + u"/kinari-custom.json"_qs);
    // The short form is stored as typed and not expanded to "#AABBCC".
    EXPECT_TRUE(written.contains("\"#ABC\""));
    // The built-in still holds its reference, which shows the edit reached only the copy.
    EXPECT_EQ(library->theme(u"kinari"_qs)->file.rawTexts.at(u"editor.link"_qs), u"$indigo");

    // Saving the copy again overwrites the same file.
    auto copy = *library->theme(u"kinari-custom"_qs);
    // For a saved user theme the id decides the file. Changing the name neither moves the file nor
    // creates another.
    copy.setName(u"Renamed Inline"_qs);
    EXPECT_EQ(library->save(copy).id, u"kinari-custom");
    EXPECT_EQ(library->userThemes().size(), 1u);
}

TEST_F(ThemeLibraryTest, SavingAnUnsluggedUserThemeWritesANewFile)
{
    // The id of a listed theme is its file name without the extension, capitals and space
    // included.
    addUserTheme(u"My Theme.json"_qs, R"({"name": "My Theme"})");
    const auto library = makeLibrary();
    library->select(u"My Theme"_qs);
    const auto saved = library->save(*library->theme(u"My Theme"_qs));
    // Saving writes under the slug of the id. Since "My Theme" differs from "my-theme", a second
    // file appears and the original stays.
    EXPECT_EQ(saved.id, u"my-theme");
    QStringList userIDs = ids(library->userThemes());
    // Sorting makes the check independent of the order in which the library lists the two.
    // Capitals sort before small letters here.
    userIDs.sort();
    EXPECT_EQ(userIDs, (QStringList{u"My Theme"_qs, u"my-theme"_qs}));
    EXPECT_EQ(library->currentID(), u"my-theme");
}

TEST_F(ThemeLibraryTest, DuplicateRenameAndDelete)
{
    const auto library = makeLibrary();
    EXPECT_EQ(library->duplicate(u"nothing"_qs), std::nullopt);
    const auto copy = library->duplicate(u"sumi"_qs);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id, u"sumi-copy");
    EXPECT_EQ(copy->name(), u"Sumi Copy");
    // A copy of a copy gets the suffix again; numbers come in when the wanted id is already taken.
    EXPECT_EQ(library->duplicate(u"sumi-copy"_qs)->id, u"sumi-copy-copy");

    // A name that is blank once trimmed is ignored, and so is a rename of a built-in.
    library->rename(u"sumi-copy"_qs, u" \t "_qs);
    library->rename(u"sumi"_qs, u"Other"_qs);
    EXPECT_EQ(library->theme(u"sumi-copy"_qs)->name(), u"Sumi Copy");
    EXPECT_EQ(library->theme(u"sumi"_qs)->name(), u"Sumi");
    library->rename(u"sumi-copy"_qs, u"  Evening  "_qs);
    // The lookup still uses the old id, because renaming changes the name inside the file and not
    // the file's name.
    EXPECT_EQ(library->theme(u"sumi-copy"_qs)->name(), u"Evening");

    library->select(u"sumi-copy"_qs);
    library->remove(u"sumi-copy"_qs);
    EXPECT_EQ(library->theme(u"sumi-copy"_qs), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(themesPath() + u"/sumi-copy.json"_qs));
    // Removing the current theme falls back to the light default, and that id is stored so the
    // next start does not look for a deleted theme.
    EXPECT_EQ(library->currentID(), u"kinari");
    EXPECT_EQ(defaults->string(ThemeLibrary::storageKey), u"kinari"_qs);
    // Removing a built-in has no effect.
    library->remove(u"kinari"_qs);
    EXPECT_TRUE(library->theme(u"kinari"_qs));
}

// A second copy of a theme takes the next free id and name: the first copy,
// renamed and edited since, stays as it is.
TEST_F(ThemeLibraryTest, DuplicatingTwiceKeepsTheFirstCopy)
{
    const auto library = makeLibrary();
    ASSERT_EQ(library->duplicate(u"sumi"_qs)->id, u"sumi-copy");
    library->rename(u"sumi-copy"_qs, u"Evening"_qs);
    // Read after the rename, so the later comparison would notice a second copy overwriting the
    // edited one.
    const QByteArray evening = readFile(themesPath() + u"/sumi-copy.json"_qs);
    ASSERT_TRUE(evening.contains("Evening"));

    const auto second = library->duplicate(u"sumi"_qs);
    ASSERT_TRUE(second);
    // "sumi-copy" is taken, so counting starts at 2. The name gets the same number as the id, even
    // though the first copy is no longer called "Sumi Copy".
    EXPECT_EQ(second->id, u"sumi-copy-2");
    EXPECT_EQ(second->name(), u"Sumi Copy 2");
    EXPECT_EQ(readFile(themesPath() + u"/sumi-copy.json"_qs), evening);
    EXPECT_EQ(library->theme(u"sumi-copy"_qs)->name(), u"Evening");
    const auto third = library->duplicate(u"sumi"_qs);
    EXPECT_EQ(third->id, u"sumi-copy-3");
    EXPECT_EQ(third->name(), u"Sumi Copy 3");
}

TEST_F(ThemeLibraryTest, ImportAndExport)
{
    const auto library = makeLibrary();
    const QString source = folder.filePath(u"outside/sumi.json"_qs);
    // The reference stands before the palette in the text. Order in a JSON object does not matter,
    // and the import keeps "$blue" instead of the colour it leads to.
    writeFile(source, R"({"name": "Sumi", "editor": {"link": "$blue"}, "base": {"blue": "#00f"}})");
    const auto imported = library->importTheme(Platform::FileURL(source));
    ASSERT_TRUE(imported.has_value());
    // The built-in "Sumi" exists: the import is numbered, never a second "Sumi".
    EXPECT_EQ(imported->id, u"sumi-2");
    EXPECT_EQ(imported->file.name, u"Sumi 2");
    EXPECT_TRUE(readFile(themesPath() + u"/sumi-2.json"_qs).contains("$blue"));
    // Importing again adds the next number; nothing is replaced.
    const auto again = library->importTheme(Platform::FileURL(source));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, u"sumi-3");
    EXPECT_EQ(again->file.name, u"Sumi 3");
    QStringList names;
    // Built-in and user themes are checked together, since the names have to be distinct across
    // both.
    for (const KelvoTheme& theme : library->themes())
        names << theme.file.name;
    EXPECT_EQ(names.count(u"Sumi"_qs), 1);
    EXPECT_EQ(names.count(u"Sumi 2"_qs), 1);
    EXPECT_EQ(names.count(u"Sumi 3"_qs), 1);

    // The same path now holds an array, so the import has to read the file afresh and refuse it.
    writeFile(source, "[]");
    const auto failed = library->importTheme(Platform::FileURL(source));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().localizedDescription(), u"The file isn’t a JSON object.");

    const auto unknown = library->exportTheme(u"nothing"_qs, Platform::FileURL(folder.filePath(u"x.json"_qs)));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().localizedDescription(), u"The theme “nothing” isn’t in the library.");

    const QString target = folder.filePath(u"exported.json"_qs);
    ASSERT_TRUE(library->exportTheme(u"sumi-2"_qs, Platform::FileURL(target)).has_value());
    // An export is the theme's own written form, byte for byte.
    EXPECT_EQ(readFile(target), library->theme(u"sumi-2"_qs)->file.data());

    const auto temporary = library->exportToTemporaryFolder(u"cyber-neon"_qs);
    ASSERT_TRUE(temporary.has_value());
    // The exported file is named after the id, in a fixed subfolder of the runtime location.
    EXPECT_EQ(temporary->lastPathComponent(), u"cyber-neon.json");
    EXPECT_EQ(temporary->deletingLastPathComponent().path(),
              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/Kelvo Themes"_qs);
}

// A colour text that is no colour, or a blank name, would write a file that
// cannot be read back: nothing is written and the reason is reported.
TEST_F(ThemeLibraryTest, UnreadableResultsAreNeverWritten)
{
    const auto library = makeLibrary();
    auto theme = *library->duplicate(u"kinari"_qs);
    // Taken while the copy is still good, as the reference for both refused saves.
    const QByteArray before = readFile(themesPath() + u"/kinari-copy.json"_qs);
    // setColor accepts any text; it is save that finds two digits unreadable and refuses.
    theme.setColor(u"#12"_qs, u"link"_qs);
    library->save(theme);
    EXPECT_EQ(library->lastError(), u"“link” isn’t a color: #12"_qs);
    EXPECT_EQ(readFile(themesPath() + u"/kinari-copy.json"_qs), before);
    const auto exported = library->exportTheme(u"kinari-copy"_qs, Platform::FileURL(folder.filePath(u"e.json"_qs)));
    EXPECT_TRUE(exported.has_value()); // the saved file on disk is still good

    // Starts again from the library's copy, because the earlier value still carries the bad colour
    // and this case should fail for its name alone.
    auto blank = *library->theme(u"kinari-copy"_qs);
    blank.setName(u"  "_qs);
    library->save(blank);
    EXPECT_EQ(library->lastError(), u"The theme has no “name”."_qs);
    EXPECT_EQ(readFile(themesPath() + u"/kinari-copy.json"_qs), before);
}

// A name of only symbols slugs to "theme", never to a hidden ".json".
TEST_F(ThemeLibraryTest, SlugsAreNeverEmpty)
{
    // A run of other characters becomes one hyphen and none is left at the end: " (" turns into a
    // single "-" and the closing ")" vanishes. Letters and digits outside ASCII are kept, as the
    // full-width 2 below shows.
    EXPECT_EQ(ThemeLibrary::slug(u"Solarized Dark (mine)"_qs), u"solarized-dark-mine");
    EXPECT_EQ(ThemeLibrary::slug(u"kinari-custom"_qs), u"kinari-custom");
    EXPECT_EQ(ThemeLibrary::slug(u"Café 日本 ２"_qs), u"café-日本-２");
    EXPECT_EQ(ThemeLibrary::slug(u"!!! ???"_qs), u"theme");

    const auto library = makeLibrary();
    const QString source = folder.filePath(u"symbols.json"_qs);
    writeFile(source, R"({"name": "★★★"})");
    const auto imported = library->importTheme(Platform::FileURL(source));
    ASSERT_TRUE(imported.has_value());
    // The id comes from the name inside the file, not from the file name "symbols".
    EXPECT_EQ(imported->id, u"theme");
    EXPECT_TRUE(QFileInfo::exists(themesPath() + u"/theme.json"_qs));
    EXPECT_FALSE(QFileInfo::exists(themesPath() + u"/.json"_qs));
}

// A name far longer than a file name may be: the id is cut, the number that
// keeps two imports apart is kept, and the theme keeps its whole name.
TEST_F(ThemeLibraryTest, AVeryLongNameImportsUnderACutId)
{
    const auto library = makeLibrary();
    const auto import = [&](const QString& name) {
        const QString source = folder.filePath(u"long.json"_qs);
        writeFile(source, (u"{\"name\": \""_qs + name + u"\"}"_qs).toUtf8());
        auto imported = library->importTheme(Platform::FileURL(source));
        // The text after << is evaluated when the check fails and not otherwise, so error() is not
        // called on a successful import.
        EXPECT_TRUE(imported.has_value()) << imported.error().localizedDescription().left(300).toStdString();
        EXPECT_FALSE(library->lastError().has_value()) << library->lastError()->left(300).toStdString();
        // An empty theme stands in after a failure, so the checks that follow fail normally
        // instead of reading a missing value.
        return imported.value_or(KelvoTheme{});
    };
    // With ".json" the file name keeps inside the 255 bytes a name may take.
    const qsizetype fileNameRoom = 255 - 5;

    const QString name = u"<b>Evil</b>"_qs + QString(100'000, u'N');
    const KelvoTheme first = import(name);
    // "<" at the start is dropped, ">" and "</" each become one hyphen, and capitals are lowered,
    // which gives "b-evil-b-" followed by the n's that fit.
    EXPECT_TRUE(first.id.startsWith(u"b-evil-b-nnnn"_qs)) << first.id.left(40).toStdString();
    EXPECT_LE(first.id.toUtf8().size(), fileNameRoom);
    EXPECT_EQ(first.file.name, name);
    EXPECT_TRUE(QFileInfo::exists(themesPath() + u'/' + first.id + u".json"_qs));

    const KelvoTheme second = import(name);
    // The number is added to the same cut id, so the cut has to leave room for it. Cutting after
    // adding the number would lose it, and the second import would land on the first one's file.
    EXPECT_EQ(second.id, first.id + u"-2"_qs);
    EXPECT_EQ(second.file.name, name + u" 2"_qs);
    EXPECT_TRUE(QFileInfo::exists(themesPath() + u'/' + second.id + u".json"_qs));
    ASSERT_TRUE(library->theme(first.id).has_value());
    EXPECT_EQ(library->theme(first.id)->file.name, name);

    const auto exported = library->exportToTemporaryFolder(second.id);
    ASSERT_TRUE(exported.has_value()) << exported.error().localizedDescription().left(300).toStdString();
    EXPECT_TRUE(exported->lastPathComponent().startsWith(u"b-evil-b-nnnn"_qs));
    EXPECT_LE(exported->lastPathComponent().toUtf8().size(), 255);
    // Equal sizes show that the whole theme was exported, although its file name is shortened.
    EXPECT_EQ(QFile(exported->path()).size(), QFile(themesPath() + u'/' + second.id + u".json"_qs).size());

    // Letters of two, three and four UTF-8 bytes are cut whole.
    for (const QString& letter : {u"é"_qs, u"日"_qs, u"\U00020000"_qs}) {
        SCOPED_TRACE(letter.toStdString());
        const KelvoTheme once = import(letter.repeated(500));
        // 500 letters take 1000, 1500 or 2000 bytes, far above the 250 available, so each of these
        // names is cut.
        const KelvoTheme twice = import(letter.repeated(500));
        EXPECT_LE(twice.id.toUtf8().size(), fileNameRoom);
        EXPECT_EQ(twice.id, once.id + u"-2"_qs);
        // Rebuilds the id from whole letters. The last letter takes two UTF-16 units, so dividing
        // by its size counts letters, and a cut between the two halves would break the match.
        EXPECT_EQ(once.id, letter.repeated(once.id.size() / letter.size()));
    }
}

// Every file of the folder stays listed under its id, a broken one with its
// problem; a link to a file outside the folder is listed as refused and its
// target is never read (a link to a theme of the folder reads as that theme).
TEST_F(ThemeLibraryTest, BrokenAndLinkedThemesAreListedWithTheirProblems)
{
    // A folder of its own, so the link's target lies outside the themes folder and not merely
    // beside it.
    QTemporaryDir outside;
    writeFile(outside.filePath(u"secret.json"_qs), R"({"name": "Outside"})");
    addUserTheme(u"good.json"_qs, R"({"name": "Good"})");
    addUserTheme(u"broken.json"_qs, R"({"name": "Brok)");
    // a leads to b and b back to a. Since references are followed for one step, the reading ends
    // at once and reports "$a", the text that was used.
    addUserTheme(u"circular.json"_qs, R"({"name": "Circular", "base": {"a": "$b", "b": "$a"},
                                         "editor": {"text": "$a"}})");
    addUserTheme(u"values.json"_qs, R"({"name": "Values", "appearance": 42, "window": {"radius": -50},
                                       "editor": {"background": "not a colour"}})");
    // The links come after the plain files because the themes folder has to exist before a link
    // can be placed in it.
    ASSERT_TRUE(QFile::link(outside.filePath(u"secret.json"_qs), themesPath() + u"/linked.json"_qs));
    // A relative target is resolved from the folder holding the link, so this one stays inside the
    // themes folder and reads normally.
    ASSERT_TRUE(QFile::link(u"good.json"_qs, themesPath() + u"/alias.json"_qs));
    const auto library = makeLibrary();

    const struct {
        QString id;
        std::optional<QString> problem;
    } rows[] = {
        {u"good"_qs, std::nullopt},
        {u"alias"_qs, std::nullopt},
        {u"broken"_qs, u"The file isn’t a JSON object."_qs},
        {u"circular"_qs, u"“text” refers to nothing, or to itself: $a"_qs},
        {u"values"_qs, u"“background” isn’t a color: not a colour"_qs},
        {u"linked"_qs, u"“linked.json” is a link to a file outside the themes folder, so Kelvo does not read it."_qs},
    };
    // Matching the count catches a file listed twice or an unexpected extra, which looking up ids
    // one at a time would miss.
    EXPECT_EQ(library->userThemes().size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        const auto theme = library->theme(row.id);
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->problem, row.problem);
        EXPECT_FALSE(theme->isBuiltIn());
    }
    EXPECT_EQ(library->theme(u"linked"_qs)->name(), u"linked") << "named by its id, its target unread";
}
