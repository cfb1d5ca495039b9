/*
 * Covers the extension registry, the attributes and HTML of the built-in extensions, range
 * clamping and the default editor services. A registry takes a list of extensions and indexes it
 * by identifier, inline opener and block fence; the tests query those indexes with short texts.
 * The service tests check that the default services can be called without any setup and give no
 * result, and that a highlighter's fingerprint follows its settings rather than the object it is
 * read from.
 */
#include <MarkdownEngine/Core/MarkdownEditorServices.h>
#include <MarkdownEngine/Extensions/MarkdownExtensionRegistry.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <QtCore/QSet>
#include <QtGui/QFontInfo>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

class Opener final : public MarkdownExtension {
public:
    Opener(QString identifier, QString open)
        : m_identifier(std::move(identifier))
        , m_open(std::move(open))
    {
    }
    QString identifier() const override { return m_identifier; }
    // The same text opens and closes the span, so it appears twice in the fingerprint.
    std::optional<InlineSyntax> inlineSyntax() const override { return InlineSyntax{m_open, m_open}; }

private:
    QString m_identifier;
    QString m_open;
};

} // namespace

TEST(ExtensionRegistry, BuiltInIndexes)
{
    const MarkdownExtensionRegistry registry(MarkdownExtensions::builtIn());
    EXPECT_EQ(registry.byID().size(), 5);
    EXPECT_EQ(QSet<QString>(registry.inlineByOpener().keyBegin(), registry.inlineByOpener().keyEnd()),
              (QSet<QString>{"==", "~~"}));
    EXPECT_EQ(QSet<QString>(registry.blockByFence().keyBegin(), registry.blockByFence().keyEnd()),
              (QSet<QString>{":::", "---"}));
    EXPECT_EQ(registry.documentStartFence(), "---");

    const QString text = "a==b=";
    // The text is five characters long: "==" starts at 1, a single "=" sits at 4, and 5 is the
    // position just past the end, which must give no match.
    const auto match = registry.inlineExtension(1, text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->extension->identifier(), "highlight");
    EXPECT_EQ(match->syntax.open, "==");
    EXPECT_FALSE(registry.inlineExtension(4, text).has_value()); // a lone "=" at the end
    EXPECT_FALSE(registry.inlineExtension(text.size(), text).has_value());

    ASSERT_TRUE(registry.blockExtension(u"::: note"));
    EXPECT_EQ(registry.blockExtension(u"::: note")->identifier(), "container");
    // A block fence has to stand at the very start; two leading spaces are enough to rule it out.
    EXPECT_FALSE(registry.blockExtension(u"  :::"));
}

TEST(ExtensionRegistry, LaterEntriesAndLongestOpenersWin)
{
    auto first = std::make_shared<Opener>("same", "=");
    auto second = std::make_shared<Opener>("same", "==");
    const MarkdownExtensionRegistry registry({first, second});
    EXPECT_EQ(registry.extensions().size(), 2);
    // The later entry takes over the shared identifier, yet both stay in the list and the earlier
    // one is still found by its own opener "=".
    EXPECT_EQ(registry.byID().value("same"), second);
    // Opener and closer are written with nothing between them: "=" and "=" give "same|==", "=="
    // and "==" give "same|====".
    EXPECT_EQ(registry.fingerprint(), "same|==|same|====");
    EXPECT_EQ(registry.inlineExtension(0, u"==x")->extension, second);
    EXPECT_EQ(registry.inlineExtension(0, u"=x")->extension, first);
}

TEST(ExtensionRegistry, ContentAttributes)
{
    const MarkdownEditorTheme& theme = MarkdownEditorTheme::light();
    QFont font = MarkdownFont::systemFont(20);
    font.setPointSizeF(20);

    MarkdownEditorTheme noCallouts = theme;
    noCallouts.calloutColors.clear();
    // With no callout colours in the theme, the container falls back to the code background. A
    // colour passed to its constructor wins over the theme.
    EXPECT_EQ(
        ContainerExtension().contentAttributes(noCallouts, font).get<QColor>(Platform::TextAttribute::backgroundColor),
        noCallouts.codeBackground);
    EXPECT_EQ(ContainerExtension(Qt::red)
                  .contentAttributes(theme, font)
                  .get<QColor>(Platform::TextAttribute::backgroundColor),
              QColor(Qt::red));

    // 20 points become 17 here, while 25 become 23 for front matter below, so the two do not share
    // one scale: 0.85 × 25 would be 21.25.
    EXPECT_DOUBLE_EQ(
        FootnoteExtension().contentAttributes(theme, font).get<QFont>(Platform::TextAttribute::font)->pointSizeF(), 17);
    QFont large = font;
    large.setPointSizeF(25);
    const QFont frontMatter
        = *FrontMatterExtension().contentAttributes(theme, large).get<QFont>(Platform::TextAttribute::font);
    EXPECT_DOUBLE_EQ(frontMatter.pointSizeF(), 23);
    // QFontInfo reports the font that was actually matched, so the machine needs a fixed-pitch
    // font; asking for one is not enough.
    EXPECT_TRUE(QFontInfo(frontMatter).fixedPitch());

    const auto highlight = HighlightExtension().contentAttributes(theme, font);
    EXPECT_TRUE(highlight.flag(Platform::TextAttribute::kelvoHighlight));
    EXPECT_EQ(highlight.get<QColor>(Platform::TextAttribute::backgroundColor), theme.highlightColor);
    EXPECT_EQ(StrikethroughExtension()
                  .contentAttributes(theme, font)
                  .get<qint64>(Platform::TextAttribute::strikethroughStyle),
              1);

    EXPECT_EQ(ContainerExtension().html("c"), "<div class=\"container\">c</div>");
    EXPECT_EQ(FrontMatterExtension().html("c"), "<!-- front matter -->\nc");
    EXPECT_EQ(HighlightExtension().html("c"), "<mark>c</mark>");
}

TEST(ExtensionRegistry, ClampedRanges)
{
    struct Case {
        TextRange range;
        qsizetype length;
        TextRange expected;
    };
    // The length is cut to what is left after the start: {5, 10} in 8 gives 8 - 5 = 3. A negative
    // start moves to 0 without shortening the range, so {-2, 4} gives {0, 4}. A negative text
    // length or range length counts as 0.
    const Case cases[] = {
        {{5, 10}, 8, {5, 3}}, {{-2, 4}, 8, {0, 4}}, {{12, 3}, 8, {8, 0}}, {{3, 3}, -1, {0, 0}}, {{2, -5}, 8, {2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedToLength(c.range, c.length), c.expected);
}

TEST(EditorServices, DefaultsAndFingerprints)
{
    const MarkdownEditorServices services = MarkdownEditorServices::default_();
    EXPECT_FALSE(services.wikiLinks);
    // These four are dereferenced below, so a missing one has to end the test. Wiki links, in
    // contrast, are unset by default.
    ASSERT_TRUE(services.images && services.syntaxHighlighter && services.latex && services.diagrams);
    EXPECT_FALSE(services.didEdit);
    EXPECT_FALSE(services.images->image({"a.png", std::nullopt, std::nullopt}).has_value());
    EXPECT_FALSE(services.latex->render("x", LatexRenderMode::display).has_value());
    EXPECT_FALSE(services.diagrams->render("graph", "mermaid").has_value());
    EXPECT_FALSE(services.syntaxHighlighter->highlightedCode("int x;", QString("cpp")).has_value());

    EXPECT_EQ(NoOpWikiLinkResolver().fingerprint(), "none");
    EXPECT_EQ(NoOpWikiLinkResolver().resolve("x"), MarkdownLinkResolution::missing());

    const PlainTextSyntaxHighlighter a;
    const PlainTextSyntaxHighlighter b;
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    EXPECT_TRUE(a.fingerprint().startsWith("MarkdownEngine::PlainTextSyntaxHighlighter|"));
    EXPECT_TRUE(a.fingerprint().contains("|12.0|"));
    EXPECT_DOUBLE_EQ(a.codeFont().pointSizeF(), 12);

    // Overrides the font and the colour but not fingerprint(), so the two tints differ only if the
    // inherited fingerprint reads the overridden background colour.
    class Tinted final : public SyntaxHighlighter {
    public:
        explicit Tinted(QColor color)
            : m_color(color)
        {
        }
        QFont codeFont() const override { return PlainTextSyntaxHighlighter().codeFont(); }
        QColor backgroundColor() const override { return m_color; }

    private:
        QColor m_color;
    };
    EXPECT_NE(Tinted(Qt::red).fingerprint(), Tinted(Qt::blue).fingerprint());

    const MarkdownEditorBus bus = MarkdownEditorBus::default_();
    EXPECT_EQ(bus.applyBoldRequest, MarkdownEditorBus::name("ApplyBold"));
    EXPECT_TRUE(bus.replaceAll->endsWith(".bus.ReplaceAll"));
    EXPECT_EQ(MarkdownEditorBus().findQuery, std::nullopt);
    EXPECT_EQ(QString::fromUtf16(markdownAttachmentReady), "KelvoMarkdownAttachmentReady");
}

TEST(EditorServices, DiagramKinds)
{
    struct Case {
        std::optional<QString> language;
        std::optional<QString> expected;
    };
    // The language is trimmed, lower-cased and cut at the first white space, and the word left
    // must match as a whole: "mermaid\tdark theme" gives "mermaid", but "mermaids" and "merm" give
    // nothing. An absent language and an empty one are treated alike.
    const Case cases[] = {
        {"mmd", "mermaid"},           {"  MerMaid \n", "mermaid"},      {"mermaid\tdark theme", "mermaid"},
        {"mermaids", std::nullopt},   {"merm", std::nullopt},           {"", std::nullopt},
        {std::nullopt, std::nullopt}, {"python mermaid", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownDiagramKind::kind(c.language), c.expected) << c.language.value_or("<none>").toStdString();
}
