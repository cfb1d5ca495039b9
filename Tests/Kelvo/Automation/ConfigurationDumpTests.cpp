// The configuration listing: the default configuration as golden text (the
// depth-3 cut included), the scalar forms, every field of the configuration
// reached, and the walk's rules over values made by hand.

#include "Support/Golden.h"

#include <Kelvo/Automation/ConfigurationDump.h>

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Kelvo::ConfigurationDump;
using MarkdownEngine::MarkdownEditorConfiguration;
using Value = ConfigurationDump::Value;

// Checks the text dump of an editor configuration from two sides. ConfigurationDump::describe is
// run on real configurations, whose listing is compared with a stored text, with the declared
// field names and with chosen lines. ConfigurationDump::walk is run on small trees of Value built
// here, where depth and labels can be set freely. In both, indentation of two spaces a level
// carries the structure, so the tests match lines together with their leading spaces.
QStringList lines(const MarkdownEditorConfiguration& configuration)
{
    return ConfigurationDump::describe(configuration).split(u'\n');
}

// Builds a node without a scalar text of its own. Such a node is listed as a header over its
// children, or as its type with an ellipsis if it has none.
Value composite(const QString& type, std::vector<Value::Child> children)
{
    return Value{type, std::nullopt, std::move(children)};
}

} // namespace

TEST(ConfigurationDumpTest, TheDefaultConfigurationListsThreeLevelsBelowItself)
{
    KelvoTest::expectGolden(QStringLiteral(KELVO_TEST_DATA_DIR "/Automation/configuration.txt"),
                            ConfigurationDump::describe(MarkdownEditorConfiguration::default_()));
}

// A field added to the configuration but not to its visit would silently
// drop out of the dump.
TEST(ConfigurationDumpTest, EveryFieldOfTheConfigurationIsListedInDeclarationOrder)
{
    QStringList names;
    for (const QString& line : lines(MarkdownEditorConfiguration::default_())) {
        // Exactly two spaces mark a direct field of the configuration; a third space means a
        // nested one, which is skipped.
        if (!line.startsWith(u"  ") || line.startsWith(u"   "))
            continue;
        // The name ends at " = " for a one-line value or at ": " for one with children, so "
        // bodySize = 17" gives "bodySize".
        names << line.mid(2).section(QRegularExpression(QStringLiteral("( = |: )")), 0, 0);
    }
    QStringList expected = MarkdownEditorConfiguration::styleFieldNames();
    // The style field names leave out "services", which the dump lists second, so it is put in at
    // index 1.
    expected.insert(1, QStringLiteral("services"));
    EXPECT_EQ(names, expected);
}

TEST(ConfigurationDumpTest, ScalarsOptionalsCollectionsAndColoursTakeTheirForms)
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::default_();
    configuration.bodySize = 17;
    configuration.readingWidth = std::nullopt;
    configuration.bodyFontName = QStringLiteral("abc");
    // Doubles are shown with three significant digits, so 1234.5 becomes 1.23e+03.
    configuration.codeBlock.fontSizeScale = 1234.5;
    configuration.markers.hiddenMarkerFontSize = 0.75;
    configuration.lists.maximumNestingLevel = 9;
    configuration.extensions.clear();
    // Given as b, a and expected as a, b: the listing sorts a set's elements, which keeps the text
    // stable from run to run.
    configuration.directiveSettings.disabledNames = {QStringLiteral("b"), QStringLiteral("a")};
    configuration.heightBehavior = MarkdownEngine::HeightBehavior::fitsContent;
    const QStringList listed = lines(configuration);
    for (const QString& line : {
             u"  bodySize = 17"_qs,
             u"  readingWidth = nil"_qs,
             u"  bodyFontName = Optional(\"abc\")"_qs,
             u"  bodyFontDesign = serif"_qs,
             u"    fontSizeScale = 1.23e+03"_qs,
             u"    hiddenMarkerFontSize = 0.75"_qs,
             u"    maximumNestingLevel = 9"_qs,
             u"  extensions = Array<MarkdownExtension>(\u2026)"_qs,
             u"    disabledNames: Set<String>\n      ? = \"a\"\n      ? = \"b\""_qs,
             u"    extraNames = Set<String>(\u2026)"_qs,
             u"  heightBehavior = fitsContent"_qs,
             u"  inlinePlaceholder = \"text\""_qs,
             u"    background = QColor(\u2026)"_qs,
         }) {
        // Searching the joined text with a break on both sides matches whole lines only, and lets
        // the entry for disabledNames span three lines. An expected line must therefore not be the
        // first or last of the dump.
        EXPECT_TRUE(listed.join(u'\n').contains(u'\n' + line + u'\n')) << line.toStdString();
    }
    // The same field was listed as nil above; the dump is taken afresh here because the earlier
    // list is a snapshot.
    configuration.readingWidth = 720;
    EXPECT_TRUE(lines(configuration).contains(u"  readingWidth = Optional(720)"_qs));
}

TEST(ConfigurationDumpTest, TheWalkStopsBelowDepthThreeAndNamesElementsWithAQuestionMark)
{
    const Value leaf{u"Int"_qs, u"1"_qs, {}};
    // This node is listed as "inner" at depth 3, counting the root as 0. Its leaf would be at
    // depth 4 and must not appear.
    const Value depth4 = composite(u"Inner"_qs, {{u"leaf"_qs, leaf}});
    const Value depth3 = composite(u"Middle"_qs, {{u"inner"_qs, depth4}});
    // Elements of a collection have no label, which is what turns into the question mark.
    const Value array = composite(u"Array<String>"_qs, {{std::nullopt, Value{u"String"_qs, u"\"x\""_qs, {}}},
                                                        {std::nullopt, Value{u"String"_qs, u"\"y\""_qs, {}}}});
    // An empty collection and a value with neither text nor children take the same form, the type
    // followed by an ellipsis.
    const Value depth2 = composite(u"Outer"_qs, {{u"middle"_qs, depth3},
                                                 {u"empty"_qs, composite(u"Array<String>"_qs, {})},
                                                 {u"colour"_qs, Value{u"QColor"_qs, std::nullopt, {}}}});
    const Value root = composite(u"Root"_qs, {{u"outer"_qs, depth2}, {u"names"_qs, array}});
    QStringList walked;
    // The walk appends to the list it is given, so that list has to start empty.
    ConfigurationDump::walk(root, u"root"_qs, 0, walked);
    EXPECT_EQ(walked, (QStringList{
                          u"root: Root"_qs,
                          u"  outer: Outer"_qs,
                          u"    middle: Middle"_qs,
                          u"      inner: Inner"_qs, // depth 3: the header alone
                          u"    empty = Array<String>(\u2026)"_qs,
                          u"    colour = QColor(\u2026)"_qs,
                          u"  names: Array<String>"_qs,
                          u"    ? = \"x\""_qs,
                          u"    ? = \"y\""_qs,
                      }));
    EXPECT_EQ(ConfigurationDump::scalar(leaf), u"1"_qs);
    // A node with children has no scalar form, and the empty answer is how a caller can tell the
    // two kinds apart.
    EXPECT_EQ(ConfigurationDump::scalar(depth4), std::nullopt);
}
