/*
 * Exercises the path a user-visible text takes: a bundle is located, the wanted languages are
 * resolved to one folder in it, the table in that folder is loaded, and a key is looked up and
 * filled with arguments. Most of the language and table checks run against the real bundle, so
 * they depend on its translations and on the process running in English. The formatting cases
 * bring their own strings, and the lookup by relative name mostly uses bundles built in a
 * temporary folder.
 */
#include "Editor/Model/TestSupport.h"

#include <Editor/Localized.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Editor::Localized;

namespace {

// Makes the parent folders first, because opening a QFile for writing does not create them. The
// ASSERT returns from this helper alone: after a failed open the test is marked failed but its
// body goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(Localized, FindsTheBundleBesideTheProgram)
{
    const QString bundle = Localized::resources();
    EXPECT_TRUE(bundle.endsWith(QStringLiteral("share/kelvo/Kelvo_Editor.bundle"))) << bundle.toStdString();
    EXPECT_EQ(Localized::localizations(bundle), (QStringList{"en", "ja", "zh-Hans"}));
    // An empty candidate and a folder that does not exist are both passed over, and running out of
    // candidates gives an empty optional.
    EXPECT_FALSE(Localized::findBundle({QString(), QDir::tempPath() + "/no-such-folder"}).has_value());
}

TEST(Localized, ResolvesTheWantedLanguage)
{
    const QString bundle = Localized::resources();
    struct Case {
        QStringList wanted;
        QString language;
        // Tells a real match from the fallback. Both {"en"} and {"fr-FR", "de"} report "en", but
        // only the first gets a table folder other than the bundle itself.
        bool inLanguageFolder;
    };
    // The earliest wanted language that fits wins, underscores count as hyphens, and a region the
    // bundle lacks is ignored: "zh_Hans_CN" ends at "zh-Hans".
    const Case cases[] = {
        {{"ja", "en-US"}, "ja", true}, {{"zh_Hans_CN"}, "zh-Hans", true}, {{"zh-Hans-SG", "ja"}, "zh-Hans", true},
        {{"en"}, "en", true},          {{"fr-FR", "de"}, "en", false},    {{}, "en", false},
    };
    for (const Case& row : cases) {
        const auto resolution = Localized::resolve(row.wanted, bundle);
        EXPECT_EQ(resolution.language, row.language) << row.wanted.join(',').toStdString();
        EXPECT_EQ(resolution.tableFolder != bundle, row.inLanguageFolder) << row.wanted.join(',').toStdString();
    }
}

TEST(Localized, TablesTranslateAndFallBackToTheKey)
{
    const QString bundle = Localized::resources();
    const auto japanese = Localized::loadTable(Localized::resolve({"ja"}, bundle).tableFolder);
    EXPECT_EQ(japanese.value("Daily"), QStringLiteral("デイリー"));
    const auto chinese = Localized::loadTable(Localized::resolve({"zh_Hans"}, bundle).tableFolder);
    EXPECT_EQ(chinese.value("Templates"), QStringLiteral("模板"));
    // With no fitting language the texts come from the first localization.
    const auto fallback = Localized::loadTable(Localized::resolve({"fr"}, bundle).tableFolder);
    EXPECT_EQ(fallback.value("Daily"), QStringLiteral("Daily"));

    // The test environment prefers English (C.UTF-8, no stored choice).
    EXPECT_EQ(Localized::language(), QStringLiteral("en"));
    EXPECT_EQ(Localized::string("Files"), QStringLiteral("Files"));
    EXPECT_EQ(Editor::localizedTitle(MarkdownEngine::MarkdownCallout::caution), QStringLiteral("Caution"));
    EXPECT_EQ(japanese.value("Caution"), QStringLiteral("注意"));
    EXPECT_EQ(Editor::KelvoEditor::version, QStringLiteral("1.0"));
    // An unknown key serves as its own text, and is still a format: without arguments "%@" stays,
    // with one it is filled.
    EXPECT_EQ(Localized::string("No such key %@"), QStringLiteral("No such key %@"));
    EXPECT_EQ(Localized::string("No such key %@", {"here"}), QStringLiteral("No such key here"));
}

TEST(Localized, CountsOfOneTakeTheSingularForm)
{
    struct Case {
        QVariant count;
        const char* text;
    };
    // The form follows the value and type of the argument, not its printed digits: 11 stays
    // plural, and int and qlonglong count alike.
    const Case cases[] = {
        {qlonglong(1), "1 backlink"},    {1, "1 backlink"},
        {qlonglong(0), "0 backlinks"},   {qlonglong(2), "2 backlinks"},
        {qlonglong(11), "11 backlinks"}, {QStringLiteral("1"), "1 backlinks"}, // a text is no count
    };
    for (const Case& row : cases)
        EXPECT_EQ(Localized::string("%lld backlinks", {row.count}), QString::fromUtf8(row.text)) << row.text;
    EXPECT_EQ(Localized::string("%lld notes", {1}), QStringLiteral("1 note"));
    // A key with forms by count still reads as its plural without a number.
    EXPECT_EQ(Localized::string("%lld notes"), QStringLiteral("%lld notes"));

    // A table reads such an entry as its plural.
    const QString bundle = Localized::resources();
    EXPECT_EQ(Localized::loadTable(Localized::resolve({"en"}, bundle).tableFolder).value("%lld notes"),
              QStringLiteral("%lld notes"));
}

TEST(Localized, FormatNeverCrashesOnMismatchedArguments)
{
    struct Case {
        const char* format;
        QVariantList arguments;
        const char* expected;
    };
    // A placeholder with no argument to take stays as written, while a null QVariant is an
    // argument and prints as nothing. An unknown "%k" uses up no argument, so "x" still reaches
    // the "%@" after it. Integers are handled in 64 bits, which is why -1 under "%u" gives 2^64 -
    // 1. The huge position must not wrap round to a valid index.
    const Case cases[] = {
        {"Kelvo cannot read %@.", {"/notes"}, "Kelvo cannot read /notes."},
        {"%@ and %@", {"one"}, "one and %@"},
        {"%@", {}, "%@"},
        {"%d notes", {"many"}, "many notes"},
        {"%d notes", {42}, "42 notes"},
        {"%ld of %lld", {1, qlonglong(1) << 40}, "1 of 1099511627776"},
        {"%u", {-1}, "18446744073709551615"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%5$@ missing", {"a"}, "%5$@ missing"},
        {"100%% sure", {}, "100% sure"},
        {"ends with %", {"x"}, "ends with %"},
        {"%.2f MB", {3.14159}, "3.14 MB"},
        {"%f", {"text"}, "text"},
        {"%k then %@", {"x"}, "%k then x"},
        {"%@", {QVariant()}, ""},
        {"%c", {"xyz"}, "x"},
        {"%999999999999$@", {"a"}, "%999999999999$@"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(Localized::format(QString::fromUtf8(row.format), row.arguments), QString::fromUtf8(row.expected))
            << row.format;
}

TEST(Localized, FindsFilesAndFoldersByRelativeName)
{
    // Two layouts must answer to the same relative names: one bundle holds its files at the top,
    // the other under Resources.
    QTemporaryDir root;
    const QString top = root.filePath("Top.bundle");
    const QString nested = root.filePath("Nested.bundle");
    touch(top + "/Mermaid/mermaid.html");
    touch(nested + "/Resources/Mermaid/mermaid.html");
    touch(nested + "/Resources/README");
    // The file is there only so that the Themes folder exists.
    touch(top + "/Themes/.keep");
    touch(top + "/plain.txt");

    for (const QString& bundle : {top, nested}) {
        const auto page = Localized::url(bundle, "Mermaid/mermaid.html");
        // Has to be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(page->endsWith("Mermaid/mermaid.html"));
        EXPECT_FALSE(Localized::url(bundle, "Mermaid/missing.html").has_value());
        EXPECT_TRUE(Localized::folder(bundle, "Mermaid").has_value());
    }
    EXPECT_TRUE(Localized::url(nested, "README").has_value());
    // Joined to the bundle's path, an empty name would lead to the bundle folder itself, which
    // exists, so it has to be refused.
    EXPECT_FALSE(Localized::url(top, "").has_value());
    // The path exists but is a file, so existence alone is not enough for a folder.
    EXPECT_FALSE(Localized::folder(top, "plain.txt").has_value());
    EXPECT_EQ(Localized::folder(top, "Themes"), std::optional<QString>(top + "/Themes"));
    EXPECT_FALSE(Localized::folder(top, "Nothing").has_value());

    // The real bundle holds the string tables.
    EXPECT_TRUE(Localized::url("ja.lproj/Localizable.json").has_value());
    EXPECT_TRUE(Localized::folder("zh-Hans.lproj").has_value());
}
