/*
 * Checks how editor preferences are read from a key-value store, filled with defaults, written
 * back and applied to an editor configuration, and how the font, width, language, syntax theme and
 * default folder helpers answer on their own. The store-based cases put raw values in a
 * UserDefaults backed by a JSON file in a temporary folder, then build an EditorSettings or call a
 * helper on that store and compare its answer with what the store holds. Assigning a setting
 * leaves the store alone until persist or reset. The shared standard store and the default folder
 * under the home directory lie outside that temporary folder, so tests touching them must restore
 * them or run under a throwaway home.
 */
#include <Editor/Settings/DefaultFolder.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Settings/SettingsNames.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/SyntaxThemes.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// beside QString; inside the anonymous namespace below, failure messages would no longer show
// QString values as quoted text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace Editor;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so every such test starts with its own folder
// and an empty store.
class SettingsTest : public ::testing::Test {
protected:
    // Must stay declared before the store: members are initialized in this order and the store's
    // path comes from this folder. Destruction runs the other way, so the fixture lets go of the
    // store before the folder is removed.
    QTemporaryDir folder;
    std::shared_ptr<Platform::UserDefaults> defaults
        = std::make_shared<Platform::UserDefaults>(folder.filePath(u"defaults.json"_qs));
};

// The parse result is dereferenced without a check, so the JSON given here must be a theme that
// parses.
KelvoTheme themeFrom(const char* json)
{
    return KelvoTheme(u"t"_qs, *ThemeFile::parse(QByteArray(json)), KelvoTheme::Origin::builtIn());
}

} // namespace

TEST(SettingsNamesTest, FontKinds)
{
    struct Case {
        std::optional<QString> stored;
        EditorFontKind expected;
    };
    // Older spellings map onto today's kinds, and anything unknown, empty or absent falls back to
    // serif. "Serif" also expects serif, so that row cannot tell a match that ignores case from
    // the fallback.
    const Case cases[] = {
        {u"sans"_qs, EditorFontKind::system},
        {u"default"_qs, EditorFontKind::system},
        {u"system-sans"_qs, EditorFontKind::system},
        {u"serif"_qs, EditorFontKind::serif},
        {u"system-serif"_qs, EditorFontKind::serif},
        {u"Serif"_qs, EditorFontKind::serif},
        {u""_qs, EditorFontKind::serif},
        {u"helvetica"_qs, EditorFontKind::serif},
        {std::nullopt, EditorFontKind::serif},
        {u"rounded"_qs, EditorFontKind::rounded},
        {u"system-monospaced"_qs, EditorFontKind::monospaced},
        {u"menlo"_qs, EditorFontKind::menlo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorFontKinds::fromStored(c.stored), c.expected) << c.stored.value_or(u"<none>"_qs).toStdString();
    // Unlike fromStored, fromRawValue takes no aliases and has no fallback: the raw value of the
    // serif kind is "system-serif", so plain "serif" gives nothing.
    EXPECT_EQ(EditorFontKinds::fromRawValue(u"serif"), std::nullopt);
    EXPECT_EQ(EditorFontKinds::rawValue(EditorFontKind::iowan), u"iowan-old-style");

    // Under the pinned fonts: the CJK families stand in for PingFang and Songti;
    // Georgia and Menlo have DejaVu stand-ins; every choice still gives a font.
    EXPECT_TRUE(EditorFontKinds::isAvailable(EditorFontKind::theme));
    EXPECT_TRUE(EditorFontKinds::isAvailable(EditorFontKind::pingFang));
    EXPECT_TRUE(EditorFontKinds::isAvailable(EditorFontKind::menlo));
    EXPECT_EQ(EditorFontKinds::postScriptName(EditorFontKind::menlo), u"DejaVu Sans Mono");
    EXPECT_EQ(EditorFontKinds::postScriptName(EditorFontKind::georgia), u"DejaVu Serif");
    EXPECT_EQ(EditorFontKinds::postScriptName(EditorFontKind::songti), u"Noto Serif CJK SC");
    // The system kind has no PostScript name, so an empty string is a valid answer here and not a
    // failed lookup.
    EXPECT_EQ(EditorFontKinds::postScriptName(EditorFontKind::system), u"");
    EXPECT_EQ(EditorFontKinds::font(EditorFontKind::menlo, 20).pointSizeF(), 20);
}

TEST(SettingsNamesTest, WidthsSpacingsAndLanguages)
{
    struct Case {
        LineWidth width;
        double size;
        std::optional<double> expected;
    };
    // The narrow widths fit 640 * size / 15, so 18 gives 768. Size 10 would give about 427 but is
    // held at 512, and 40 would give about 1707 but is held at 1280. Medium fits a base of 820: at
    // 16 that is 874.67, rounded to 875. Wide has no number at any size shown, hence nullopt.
    for (const Case& c :
         {Case{LineWidth::narrow, 15, 640}, Case{LineWidth::narrow, 10, 512}, Case{LineWidth::narrow, 18, 768},
          Case{LineWidth::narrow, 40, 1280}, Case{LineWidth::medium, 16, 875}, Case{LineWidth::wide, 15, std::nullopt}})
        EXPECT_EQ(LineWidths::contentWidth(c.width, c.size), c.expected) << c.size;
    EXPECT_EQ(LineSpacings::factor(LineSpacing::relaxed), 1.75);

    QTemporaryDir folder;
    Platform::UserDefaults store(folder.filePath(u"languages.json"_qs));
    EXPECT_EQ(AppLanguages::current(store), AppLanguage::system);
    for (const auto& [first, expected] :
         {std::pair{u"zh-Hant-TW"_qs, AppLanguage::chinese}, std::pair{u"en-GB"_qs, AppLanguage::english},
          std::pair{u"ja"_qs, AppLanguage::japanese}, std::pair{u"fr-FR"_qs, AppLanguage::system}}) {
        // English always comes second, so "fr-FR" giving system shows that only the first entry is
        // consulted; a search down the list would have found English.
        store.set(u"AppleLanguages"_qs, QStringList{first, u"en"_qs});
        EXPECT_EQ(AppLanguages::current(store), expected) << first.toStdString();
    }
    AppLanguages::apply(AppLanguage::japanese, store);
    EXPECT_EQ(store.stringList(u"AppleLanguages"_qs), QStringList{u"ja"_qs});
    // Choosing system removes the key instead of storing a value, which leaves the store as it was
    // before any choice.
    AppLanguages::apply(AppLanguage::system, store);
    EXPECT_FALSE(store.contains(u"AppleLanguages"_qs));
}

TEST_F(SettingsTest, AnEmptyStoreFillsEveryKey)
{
    EditorSettings settings(defaults);
    EXPECT_EQ(settings.fontKind(), EditorFontKind::serif);
    EXPECT_EQ(settings.fontSize(), 15);
    EXPECT_EQ(settings.lineWidth(), LineWidth::medium);
    EXPECT_FALSE(settings.outlineVisible());
    EXPECT_TRUE(settings.showsSidebar());
    EXPECT_EQ(settings.autoSaveDelay(), 2);
    EXPECT_EQ(settings.syntaxTheme(), u"");
    EXPECT_EQ(settings.dailyNotesFolder(), u"Daily");
    EXPECT_EQ(settings.dailyNoteDateFormat(), u"yyyy-MM-dd");
    EXPECT_EQ(settings.templatesFolder(), u"Templates");
    EXPECT_EQ(defaults->boolean(EditorSettings::migrationKey), true);
    // The check below reads the file itself and not the store, so pending changes have to be on
    // disk first.
    defaults->synchronize();
    QFile file(defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.size(), 30); // the 29 settings and the migration flag
    EXPECT_EQ(stored[u"editorFont"].toString(), u"system-serif");
    EXPECT_EQ(stored[u"editorFontSize"].toDouble(), 15);
    // The language is not among the keys filled in: storing one here would turn "follow the
    // system" into a fixed choice.
    EXPECT_FALSE(stored.contains(u"AppleLanguages"));
}

TEST_F(SettingsTest, UnreadableValuesGiveDefaults)
{
    // A string where a boolean is expected is not interpreted: "NO" gives the default, true, and
    // not false. The same holds for "16" as a font size, which gives 15, and for "Wide", whose
    // capital keeps it from matching.
    defaults->set(u"KelvoShowsSidebar"_qs, u"NO"_qs);
    defaults->set(u"editorFontSize"_qs, u"16"_qs);
    defaults->set(u"editorLineWidth"_qs, u"Wide"_qs);
    defaults->set(u"editorLineSpacing"_qs, u"relaxed"_qs);
    defaults->set(u"typewriterMode"_qs, u"yes"_qs); // read leniently
    defaults->set(u"editorFont"_qs, u"sans"_qs);
    EditorSettings settings(defaults);
    EXPECT_TRUE(settings.showsSidebar());
    EXPECT_EQ(settings.fontSize(), 15);
    EXPECT_EQ(settings.lineWidth(), LineWidth::medium);
    EXPECT_EQ(settings.lineSpacing(), LineSpacing::relaxed);
    EXPECT_TRUE(settings.typewriterMode());
    // Written back in canonical form.
    EXPECT_EQ(defaults->boolean(u"KelvoShowsSidebar"_qs), true);
    EXPECT_EQ(defaults->string(u"editorFont"_qs), u"system"_qs);
}

TEST_F(SettingsTest, SyntaxThemeMigratesOnce)
{
    // The name must be an installed theme; otherwise the empty result below could come from
    // rejecting an unknown name and would prove nothing about the migration.
    ASSERT_TRUE(SyntaxThemes::names().contains(u"atom-one-dark"_qs));
    defaults->set(u"KelvoSyntaxTheme"_qs, u"atom-one-dark"_qs);
    // A new settings object is made for each read, because the migration has to be seen acting on
    // what the store holds at that moment.
    EXPECT_EQ(EditorSettings(defaults).syntaxTheme(), u"");
    EXPECT_EQ(defaults->string(u"KelvoSyntaxTheme"_qs), u""_qs);

    defaults->set(u"KelvoSyntaxTheme"_qs, u"atom-one-dark"_qs); // the flag is set now
    EXPECT_EQ(EditorSettings(defaults).syntaxTheme(), u"atom-one-dark");

    // Without the flag the migration runs again, yet "github" survives it: the migration clears
    // the old value "atom-one-dark", not whatever is stored.
    defaults->remove(EditorSettings::migrationKey);
    defaults->set(u"KelvoSyntaxTheme"_qs, u"github"_qs);
    EXPECT_EQ(EditorSettings(defaults).syntaxTheme(), u"github");
}

TEST_F(SettingsTest, ResetAnnouncesThirtyTimesAndWritesOnce)
{
    EditorSettings settings(defaults);
    settings.setFontSize(22);
    settings.setOutlineVisible(false);
    // Puts 22 in the store. Without this the store would still hold 15 and the check inside the
    // handler below would fail on the first announcement.
    settings.persist();
    // This is the process-wide store, not the fixture's, so the value outlives the test unless it
    // is taken out again at the end.
    AppLanguages::apply(AppLanguage::japanese, *Platform::UserDefaults::standard());

    int announcements = 0;
    bool storeUntouchedMeanwhile = true;
    // Runs during reset, once per announcement. Finding 22 every time shows that the store is
    // written only after the last announcement, so a listener never sees a half-reset store.
    QObject::connect(&settings, &EditorSettings::willChange, [&] {
        ++announcements;
        storeUntouchedMeanwhile = storeUntouchedMeanwhile && defaults->number(u"editorFontSize"_qs) == 22.0;
    });
    settings.reset();
    EXPECT_EQ(announcements, 30);
    EXPECT_TRUE(storeUntouchedMeanwhile);
    EXPECT_EQ(defaults->number(u"editorFontSize"_qs), 15.0);
    // Reset turns the outline on, although an empty store starts with it off: reset is not the
    // same as starting afresh.
    EXPECT_TRUE(settings.outlineVisible());
    EXPECT_EQ(settings.language(), AppLanguage::system);
    // Reset changes the language held by the settings object but leaves the stored choice alone;
    // that takes a call to AppLanguages::apply.
    EXPECT_EQ(Platform::UserDefaults::standard()->stringList(u"AppleLanguages"_qs), QStringList{u"ja"_qs});
    AppLanguages::apply(AppLanguage::system, *Platform::UserDefaults::standard());

    // An assignment announces even an equal value and writes nothing.
    settings.setFontSize(15);
    EXPECT_EQ(announcements, 31);
    settings.setFontSize(30);
    EXPECT_EQ(defaults->number(u"editorFontSize"_qs), 15.0);
    settings.resetFontSize();
    EXPECT_EQ(settings.fontSize(), 15);
}

TEST_F(SettingsTest, ApplyToAConfiguration)
{
    EditorSettings settings(defaults);
    struct Case {
        double size;
        LineWidth width;
        std::optional<double> expected;
    };
    // Medium at 30 gives 1640, twice its base of 820, and narrow at 9 is held at the lower limit
    // of 512.
    for (const Case& c : {Case{15, LineWidth::narrow, 640}, Case{30, LineWidth::medium, 1640},
                          Case{9, LineWidth::narrow, 512}, Case{15, LineWidth::wide, std::nullopt}}) {
        settings.setFontSize(c.size);
        settings.setLineWidth(c.width);
        // A new configuration per case, so a width left by the case before cannot pass for this
        // one's, which matters most for the nullopt case.
        auto configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
        settings.apply(configuration);
        EXPECT_EQ(configuration.readingWidth, c.expected) << c.size;
        EXPECT_EQ(configuration.bodySize, c.size);
    }

    settings.setSmartQuotes(false);
    settings.setLineSpacing(LineSpacing::compact);
    settings.setFontKind(EditorFontKind::iowan);
    auto configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
    // Set to true beforehand so that the false expected below can only come from apply overwriting
    // it.
    configuration.spellChecking.automaticSpellingCorrection = true;
    settings.apply(configuration);
    EXPECT_EQ(configuration.bodyFontName, u"Iowan Old Style"_qs); // drawn with its DejaVu Serif stand-in
    EXPECT_EQ(configuration.bodyFontDesign, MarkdownEngine::MarkdownFont::Design::serif);
    EXPECT_FALSE(configuration.spellChecking.automaticSpellingCorrection);
    EXPECT_FALSE(configuration.spellChecking.automaticQuoteSubstitution);
    EXPECT_EQ(configuration.paragraph.lineHeightFactor, 1.3);

    // "theme" keeps what the theme's typography set.
    settings.setFontKind(EditorFontKind::theme);
    configuration.bodyFontName = u"From Theme"_qs;
    configuration.bodyFontDesign = MarkdownEngine::MarkdownFont::Design::rounded;
    settings.apply(configuration);
    EXPECT_EQ(configuration.bodyFontName, u"From Theme"_qs);
    EXPECT_EQ(configuration.bodyFontDesign, MarkdownEngine::MarkdownFont::Design::rounded);
}

TEST_F(SettingsTest, SyntaxThemeNames)
{
    // One theme names an installed syntax theme, the other a missing one and no appearance, so
    // that each step of the fallback is reached.
    const auto dark
        = themeFrom(R"({"name": "D", "appearance": "dark", "editor": {"code": {"syntax theme": "github"}}})");
    const auto plain = themeFrom(R"({"name": "P", "editor": {"code": {"syntax theme": "not-installed"}}})");
    // The order of choice is the user's name if installed, then the theme's own if installed, then
    // a built-in one: "nope" falls to "github", and the plain theme, whose own name is missing
    // too, ends at "atom-one-light".
    EXPECT_EQ(SyntaxThemes::resolved(dark, u""_qs), u"github");
    EXPECT_EQ(SyntaxThemes::resolved(dark, u"monokai"_qs), u"monokai");
    EXPECT_EQ(SyntaxThemes::resolved(dark, u"nope"_qs), u"github");
    EXPECT_EQ(SyntaxThemes::resolved(plain, std::nullopt), u"atom-one-light");
    EXPECT_EQ(EditorSettings(defaults).resolvedSyntaxTheme(plain), u"atom-one-light");
    // Shows that a valid name does give CSS, so the refusals below mean something. The last of
    // those names is built with its length, 8 units: six letters, a null and an x, which keeps the
    // null inside the string instead of ending it.
    EXPECT_TRUE(SyntaxThemes::css(u"atom-one-dark"_qs).has_value());
    // Names are plain file names only: an imported theme file cannot name a path.
    for (const QString& name : {u""_qs, u"missing"_qs, u"../../x"_qs, u"../themes/github"_qs, u"a\\b"_qs, u".hidden"_qs,
                                QString::fromUtf16(u"github\0x", 8)})
        EXPECT_FALSE(SyntaxThemes::css(name).has_value()) << name.toStdString();

    QTemporaryDir folder;
    for (const char* name : {"Foo.CSS", "bar.css", "notes.txt"})
        QFile(folder.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    // The extension is matched without regard to case and cut off, and "notes.txt" is left out.
    // "Foo" before "bar" means capitals sort first; an order ignoring case would turn them round.
    EXPECT_EQ(SyntaxThemes::namesInFolder(folder.path()), (QStringList{u"Foo"_qs, u"bar"_qs}));
}

TEST(DefaultFolderTest, SeededOnceUnderATemporaryHome)
{
    QTemporaryDir folder;
    Platform::UserDefaults store(folder.filePath(u"defaults.json"_qs));
    const Platform::FileURL standard = DefaultFolder::standard();
    EXPECT_TRUE(standard.path().startsWith(QDir::homePath()));
    // Deletes the real default folder and all it holds, so the home directory must be a throwaway
    // one. A folder left by an earlier run would otherwise blur whether seeding made it.
    QDir(standard.path()).removeRecursively();

    const auto seeded = DefaultFolder::seedIfNeeded(store);
    ASSERT_TRUE(seeded);
    EXPECT_EQ(*seeded, standard);
    EXPECT_TRUE(QFileInfo(standard.path()).isDir());
    EXPECT_EQ(store.boolean(SettingsKey::defaultFolderSeeded), true);
    EXPECT_EQ(store.string(SettingsKey::defaultFolderPath), standard.standardized().path());

    // Deleted by the user: not made again.
    QDir(standard.path()).removeRecursively();
    // The stored flag decides, not whether the folder exists; otherwise a folder the user removed
    // would return at the next start.
    EXPECT_EQ(DefaultFolder::seedIfNeeded(store), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(standard.path()));

    QDir().mkpath(folder.filePath(u"a/b"_qs));
    // "a/x" was never created, so the path has to be tidied as text: "a/x/../b/" becomes "a/b",
    // without the trailing slash.
    DefaultFolder::set(Platform::FileURL(folder.filePath(u"a/x/../b/"_qs)), store);
    EXPECT_EQ(store.string(SettingsKey::defaultFolderPath), folder.filePath(u"a/b"_qs));
    EXPECT_EQ(DefaultFolder::stored(store), Platform::FileURL(folder.filePath(u"a/b"_qs)));
    // An empty stored path counts as no folder at all, the same as a missing key.
    store.set(SettingsKey::defaultFolderPath, u""_qs);
    EXPECT_EQ(DefaultFolder::stored(store), std::nullopt);
}

TEST(DefaultFolderTest, ChooserAnswers)
{
    // Stands in for the folder dialog: it records the prompt and returns the prepared answer,
    // where an empty answer means the user cancelled.
    struct ScriptedChooser : FolderChooser {
        std::optional<Platform::FileURL> answer;
        QString prompt;
        std::optional<Platform::FileURL> chooseFolder(const QString& givenPrompt, const QString&) override
        {
            prompt = givenPrompt;
            return answer;
        }
    };
    QTemporaryDir folder;
    Platform::UserDefaults store(folder.filePath(u"defaults.json"_qs));
    // A path already in place lets the first call show that cancelling keeps the earlier choice
    // instead of clearing it.
    store.set(SettingsKey::defaultFolderPath, u"/before"_qs);
    ScriptedChooser chooser;
    EXPECT_EQ(DefaultFolder::choose(chooser, store), std::nullopt);
    EXPECT_EQ(chooser.prompt, u"Choose");
    EXPECT_EQ(store.string(SettingsKey::defaultFolderPath), u"/before"_qs);

    chooser.answer = Platform::FileURL(folder.path());
    EXPECT_EQ(DefaultFolder::choose(chooser, store), chooser.answer);
    EXPECT_EQ(store.string(SettingsKey::defaultFolderPath), folder.path());
}
