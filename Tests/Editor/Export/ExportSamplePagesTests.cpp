// A note with every kind of block exported in the light, dark and paper looks:
// the container elements balance, and each page goes to $KELVO_EXPORT_SAMPLES
// (the temporary folder when unset) so that a person can look at it.
#include <Editor/Export/HTMLExport.h>

#include <KelvoMath/LaTeXTypesetter.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Editor;

namespace {

// The test's counts rest on this text: it holds exactly one inline formula and one display
// formula, so adding another means changing the expected numbers below. The picture's address is
// written with %20, while the file on disk has a blank in its name, so the exporter has to decode
// the path to find it.
const QString sample = QStringLiteral(
    "---\ntitle: Field notes\n---\n"
    "# Field notes\n\n"
    "Plain text with **bold**, *italic*, a [[Missing note|wiki link]], a [link](https://example.org), "
    "==marked== and ~~struck~~ words, `inline code`, maths $e^{i\\pi}+1=0$ and a note[^1].\n\n"
    "## Lists\n\n"
    "- [ ] an open task\n- [x] a done task\n- a bullet\n  with a continuation\n  - nested one\n    - nested two\n\n"
    "3. three\n4. four\n\n"
    "> A quote\n>\n> > quoted twice\n> > - a list inside\n\n"
    "## Table\n\n"
    "| Left | None | Right |\n|:--|---|--:|\n| a | b | 1 |\n| longer cell | **bold** | 22 |\n\n"
    "```swift\nlet answer = 42 // \"quoted\" <tag>\n```\n\n"
    "```mermaid\ngraph TD; A-->B\n```\n\n"
    "$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\n"
    "::: tip\nA callout with *emphasis*.\n:::\n\n"
    "![a picture](pictures/blue%20box.png)\n\n"
    "中文段落，日本語の文。\n\n"
    "***\n\n"
    "[^1]: The footnote.\n");

// Every opened container element of the body is closed, in order.
bool balanced(const QString& page)
{
    // Only elements that need a closing tag are listed; void ones such as img and hr would never
    // leave the stack. The word boundary keeps a longer name that merely begins with a listed one
    // from matching.
    static const QRegularExpression tag(u"<(/?)(blockquote|ul|ol|li|table|tr|div|pre|p|h[1-6])\\b"_qs);
    QStringList open;
    for (auto it = tag.globalMatch(page); it.hasNext();) {
        const auto match = it.next();
        // An empty first group means no slash, hence an opening tag. For a closing tag the
        // emptiness test must come first, since takeLast needs a non-empty list. With ul, li, /ul
        // the last step takes li, compares it with ul and fails.
        if (match.captured(1).isEmpty())
            open << match.captured(2);
        else if (open.isEmpty() || open.takeLast() != match.captured(2))
            return false;
    }
    return open.isEmpty();
}

} // namespace

TEST(ExportSamplePages, EveryBlockInEachLook)
{
    QTemporaryDir notes;
    QDir().mkpath(notes.filePath(u"pictures"_qs));
    QImage box(120, 60, QImage::Format_RGB32);
    box.fill(QColor(60, 120, 220));
    ASSERT_TRUE(box.save(notes.filePath(u"pictures/blue box.png"_qs)));

    const QString folder = qEnvironmentVariable("KELVO_EXPORT_SAMPLES", QDir::tempPath());
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        MarkdownEngine::MarkdownEditorTheme theme;
        bool paper;
    };
    // The paper entry is paired with the dark theme, so its page shows what the paper flag makes
    // of dark colours.
    const std::vector<Look> looks{{"light", MarkdownEngine::MarkdownEditorTheme::light(), false},
                                  {"dark", MarkdownEngine::MarkdownEditorTheme::dark(), false},
                                  {"paper", MarkdownEngine::MarkdownEditorTheme::dark(), true}};
    for (const Look& entry : looks) {
        const ExportLook look = ExportLook::current(
            entry.theme, MarkdownEngine::MarkdownEditorConfiguration::default_(), false, entry.paper);
        KelvoMath::LaTeXTypesetter typesetter;
        // A formula becomes a picture with fixed colours that the page's stylesheet cannot
        // recolour, so it has to be drawn in this look's text colour.
        typesetter.textColor = look.theme.bodyText;
        typesetter.padding = 1.5;
        const ExportMath math
            = [&](const QString& source, MarkdownEngine::LatexRenderMode mode) -> std::optional<QImage> {
            const auto rendered = typesetter.render(source, mode == MarkdownEngine::LatexRenderMode::display);
            return rendered ? std::optional(rendered->image()) : std::nullopt;
        };
        // The order matters: html writes the picture's relative address, and only then can the
        // embedding step resolve it against the notes folder and replace it with a data URI.
        const QString page = KelvoHTMLExporter::embeddingLocalImages(
            KelvoHTMLExporter::html(sample, u"Field notes"_qs, look, math), Platform::FileURL(notes.path()));

        EXPECT_TRUE(balanced(page)) << entry.name;
        EXPECT_EQ(page.count(u"<img class=\"math-image\" src=\"data:image/png;base64,"_qs), 1) << entry.name;
        EXPECT_EQ(page.count(u"<div class=\"math display\"><img src=\"data:image/png;base64,"_qs), 1) << entry.name;
        EXPECT_TRUE(page.contains(u"<img src=\"data:image/png;base64,"_qs)) << entry.name;
        // The page's own title element has no colon and blank after its name, so this text could
        // only come from front matter written out.
        EXPECT_FALSE(page.contains(u"title: Field notes"_qs)) << entry.name;

        QFile file(folder + u"/export-sample-"_qs + QString::fromLatin1(entry.name) + u".html"_qs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(page.toUtf8());
    }
}
