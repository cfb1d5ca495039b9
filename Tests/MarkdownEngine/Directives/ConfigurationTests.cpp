/*
 * Checks what MarkdownEditorConfiguration derives from its fields and lists: parse options,
 * registries with their fingerprints, equality of style, and font sizes. The tests start from
 * default_() and alter one aspect at a time, mostly on a copy. Extensions and directives are held
 * by shared pointer, so a copy refers to the same objects until an entry of its list is replaced.
 * Several results depend on the list order or on unique names, which is why entries are swapped,
 * doubled or replaced by look-alikes.
 */
#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Directives/BuiltInDirectives.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {

// Has the same identifier as the first default extension but another class, so only a comparison
// of types can tell the two apart.
class OtherHighlight final : public MarkdownExtension {
public:
    QString identifier() const override { return QStringLiteral("highlight"); }
};

// Gives the services a resolver that the default configuration does not have, to show that
// services do not count as style.
class TestResolver final : public WikiLinkResolver {
public:
    QString fingerprint() const override { return QStringLiteral("notes-v1"); }
};

} // namespace

TEST(Configuration, ParseOptionsFollowExtensionsAndDirectives)
{
    const MarkdownEditorConfiguration standard = MarkdownEditorConfiguration::default_();
    const MarkdownParseOptions options = standard.parseOptions();
    // Only the directive names are filled in, so the standard extensions must lead to the same
    // flags as freshly constructed options.
    MarkdownParseOptions expected;
    expected.directiveNames = {"font", "color"};
    EXPECT_EQ(options, expected);

    MarkdownEditorConfiguration plain = standard;
    // Clearing this list switches off just the four flags that extensions control; those checked
    // together further down do not depend on it.
    plain.extensions.clear();
    const MarkdownParseOptions noExtensions = plain.parseOptions();
    EXPECT_FALSE(noExtensions.footnotes);
    EXPECT_FALSE(noExtensions.frontMatter);
    EXPECT_FALSE(noExtensions.highlight);
    EXPECT_FALSE(noExtensions.strikethrough);
    EXPECT_TRUE(noExtensions.wikiLinks && noExtensions.tables && noExtensions.latex && noExtensions.callouts
                && noExtensions.taskCheckboxes && noExtensions.directives);
    EXPECT_EQ(noExtensions.maxTableColumns, 32);

    plain.directives.clear();
    EXPECT_FALSE(plain.parseOptions().directives);

    // A registry that cannot be built falls back to the empty one; the flag then
    // follows the list alone.
    MarkdownEditorConfiguration disabled = standard;
    // The disabled name belongs to a directive still in the list. That is enough to make the
    // registry fall back as a whole, so font is lost along with color.
    disabled.directiveSettings.disabledNames = {"color"};
    EXPECT_EQ(disabled.directiveRegistry().fingerprint(), "empty");
    EXPECT_TRUE(disabled.parseOptions().directiveNames.isEmpty());
    EXPECT_TRUE(disabled.parseOptions().directives);
}

TEST(Configuration, RegistriesAndFingerprints)
{
    const MarkdownEditorConfiguration standard = MarkdownEditorConfiguration::default_();
    EXPECT_EQ(standard.directiveRegistry().fingerprint(), "color|font#true|true||");
    EXPECT_EQ(standard.extensionRegistry().fingerprint(),
              "highlight|====|strikethrough|~~~~|container|:::|footnote|frontMatter|---");
    EXPECT_EQ(standard.extensionsByID().size(), 5);
    EXPECT_EQ(standard.directivesByID().keys().size(), 2);

    MarkdownEditorConfiguration twice = standard;
    auto first = std::make_shared<FontDirective>();
    // Two directives share one name. The lookup by ID keeps the earlier one, but the registry does
    // not choose between them and ends up empty.
    twice.directives = {first, std::make_shared<FontDirective>()};
    EXPECT_EQ(twice.directivesByID().value("font"), first);
    EXPECT_EQ(twice.directiveRegistry().fingerprint(), "empty"); // duplicate name

    // A field added to the style list breaks this count, a reminder to look at hasSameStyle and
    // its table of changes too.
    EXPECT_EQ(MarkdownEditorConfiguration::styleFieldNames().size(), 35);
    EXPECT_EQ(MarkdownEditorConfiguration::styleFieldNames().first(), "theme");
    EXPECT_EQ(MarkdownEditorConfiguration::styleFieldNames().last(), "directiveSettings");
    EXPECT_FALSE(MarkdownEditorConfiguration::styleFieldNames().contains("services"));
}

TEST(Configuration, HasSameStyle)
{
    const MarkdownEditorConfiguration standard = MarkdownEditorConfiguration::default_();
    EXPECT_TRUE(standard.hasSameStyle(MarkdownEditorConfiguration::default_()));

    MarkdownEditorConfiguration services = standard;
    // Adds one service and removes another, and the style still counts as the same.
    services.services.wikiLinks = std::make_shared<TestResolver>();
    services.services.syntaxHighlighter.reset();
    EXPECT_TRUE(standard.hasSameStyle(services));

    // Fresh instances of the same types with the same identifiers count as equal.
    MarkdownEditorConfiguration freshExtensions = standard;
    freshExtensions.extensions = MarkdownExtensions::builtIn();
    // The index relies on the default order, where the container extension is third. Its colour
    // differs from the default one, yet equality holds, because an entry's own settings are not
    // compared.
    freshExtensions.extensions[2] = std::make_shared<ContainerExtension>(QColor(Qt::red));
    freshExtensions.directives = BuiltInDirectives::all();
    EXPECT_TRUE(standard.hasSameStyle(freshExtensions));

    MarkdownEditorConfiguration reordered = standard;
    // The same entries in another order are a different style, so the lists are compared position
    // by position.
    std::swap(reordered.extensions[0], reordered.extensions[1]);
    EXPECT_FALSE(standard.hasSameStyle(reordered));

    MarkdownEditorConfiguration otherType = standard;
    otherType.extensions[0] = std::make_shared<OtherHighlight>();
    EXPECT_FALSE(standard.hasSameStyle(otherType));

    struct Change {
        const char* name;
        std::function<void(MarkdownEditorConfiguration&)> apply;
    };
    // Each row alters a single field, so a field left out of the comparison shows up under its own
    // name. An empty bodyFontName counts as a change although bodyFont() returns equal fonts
    // before and after it. Optional fields are reset to show that losing a value is a difference
    // too.
    const Change changes[] = {
        {"theme", [](auto& c) { c.theme.link = Qt::red; }},
        {"bodySize", [](auto& c) { c.bodySize = 16; }},
        {"bodyFontName", [](auto& c) { c.bodyFontName = QString(); }},
        {"headings", [](auto& c) { c.headings.fontMultipliers.append(0.9); }},
        {"tableHeaderRule", [](auto& c) { c.table.headerRuleAlpha.reset(); }},
        {"thematicBreak", [](auto& c) { c.thematicBreak.dashMark.reset(); }},
        {"readingWidth", [](auto& c) { c.readingWidth.reset(); }},
        {"spellChecking", [](auto& c) { c.spellChecking.grammarChecking = true; }},
        {"heightBehavior", [](auto& c) { c.heightBehavior = HeightBehavior::fitsContent; }},
        {"inlinePlaceholder", [](auto& c) { c.inlinePlaceholder = "Text"; }},
        {"cursorFollowsSpanInk", [](auto& c) { c.cursorFollowsSpanInk = false; }},
        {"directives", [](auto& c) { c.directives.removeLast(); }},
        {"directiveSettings", [](auto& c) { c.directiveSettings.extraNames = {"x"}; }},
    };
    for (const Change& change : changes) {
        // A new copy for each row keeps earlier changes from adding up and hiding a field that is
        // not compared.
        MarkdownEditorConfiguration changed = standard;
        change.apply(changed);
        EXPECT_FALSE(standard.hasSameStyle(changed)) << change.name;
    }
}

TEST(Configuration, FontsAndHeadingSizes)
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::default_();
    // Taken before the name is set, so the next check compares a missing name with an empty one.
    const QFont absent = configuration.bodyFont();
    configuration.bodyFontName = QString();
    EXPECT_EQ(configuration.bodyFont(), absent);
    EXPECT_DOUBLE_EQ(absent.pointSizeF(), 15);
    EXPECT_DOUBLE_EQ(configuration.bodyFont(20).pointSizeF(), 20);

    // The index is the heading level and the base size is 15: level 1 gives 1.9 × 15 = 28.5 and
    // level 3 gives 1.3 × 15 = 19.5. Level 0 is treated like level 1, and levels past 6 get the
    // base size.
    const double expected[] = {28.5, 28.5, 23.25, 19.5, 17.4, 15.9, 15, 15, 15, 15};
    for (int level = 0; level <= 9; ++level)
        EXPECT_NEAR(configuration.headingPointSize(level, 15), expected[level], 1e-9) << level;
    // Without multipliers a heading falls back to the base size instead of failing on an empty
    // list.
    configuration.headings.fontMultipliers.clear();
    EXPECT_DOUBLE_EQ(configuration.headingPointSize(3, 15), 15);

    EXPECT_EQ(configuration.readingWidth, 720);
    EXPECT_FALSE(configuration.dimsInactiveParagraphs());
    configuration.typewriterMode = true;
    EXPECT_TRUE(configuration.centersActiveLine());
}
