/*
 * Checks what copying puts on the clipboard and what pasting takes from it. Table copies start
 * from a caret offset in the source and come back as TSV, CSV or HTML, or as nothing when the
 * caret is outside a table. Writer tests build a QMimeData from Markdown plus an optional
 * attributed rendition and look for fragments of the HTML and RTF it yields. Reader tests go the
 * other way, filling a QMimeData by hand and checking which image source wins. The tests share
 * only the constant sample table.
 */
#include <MarkdownEngine/Pasteboard/MarkdownPasteboardWriter.h>
#include <MarkdownEngine/Pasteboard/MarkdownTableCopy.h>
#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>
#include <MarkdownEngine/Pasteboard/RichTextWriter.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

// Each body row carries a trap: quotes and an escaped pipe in the first, angle brackets, an
// escaped backslash and a third cell beyond the two header columns in the second. The caret offset
// below counts from the start of this string, so a change to its first lines moves it.
const QString table
    = QStringLiteral("before\n\n| A | B, b |\n| --- | --- |\n| \"q\" | x \\| y |\n| <t> | \\\\ | extra |\n");

TEST(TableCopy, TabsCommasAndHTML)
{
    // The text before the table takes 8 characters and the header row 12, so offset 20 stands
    // right after the header's closing pipe and still counts as in the table.
    const TextRange caret{20, 0};
    // TSV pads short rows to the widest one: the extra cell makes three columns, so the header and
    // the first body row end in a tab. Quotes and commas pass through unquoted.
    EXPECT_EQ(MarkdownEditingCommands::tableTSV(table, caret),
              QStringLiteral("A\tB, b\t\n\"q\"\tx | y\t\n<t>\t\\\textra"));
    // CSV leaves short rows short. It quotes a field that holds a comma or a quote and doubles the
    // inner quotes, so "q" becomes three quotes, q, three quotes.
    EXPECT_EQ(MarkdownEditingCommands::tableClipboard(table, caret, MarkdownTableCopyFormat::csv),
              QStringLiteral("A,\"B, b\"\n\"\"\"q\"\"\",x | y\n<t>,\\,extra"));
    EXPECT_EQ(
        MarkdownEditingCommands::tableClipboard(table, caret, MarkdownTableCopyFormat::html),
        QStringLiteral(
            "<table>\n  <thead>\n    <tr><th>A</th><th>B, b</th></tr>\n  </thead>\n  <tbody>\n"
            "    <tr><td>\"q\"</td><td>x | y</td></tr>\n    <tr><td>&lt;t&gt;</td><td>\\</td><td>extra</td></tr>\n"
            "  </tbody>\n</table>"));
    // Offset 0 is in the word before the table, so there is no table to copy and the result is
    // empty.
    EXPECT_FALSE(MarkdownEditingCommands::tableTSV(table, TextRange{0, 0}));
    EXPECT_FALSE(MarkdownEditingCommands::tableClipboard(table, TextRange{0, 0}, MarkdownTableCopyFormat::csv));

    const QString headerOnly = QStringLiteral("| A | B |\n| --- | --- |\n");
    EXPECT_EQ(MarkdownEditingCommands::tableClipboard(headerOnly, TextRange{2, 0}, MarkdownTableCopyFormat::csv),
              QStringLiteral("A,B"));
    // Without body rows the tbody element is left out altogether, not written empty.
    EXPECT_EQ(MarkdownEditingCommands::tableClipboard(headerOnly, TextRange{2, 0}, MarkdownTableCopyFormat::html),
              QStringLiteral("<table>\n  <thead>\n    <tr><th>A</th><th>B</th></tr>\n  </thead>\n</table>"));
}

TEST(PasteboardWriter, WritesMarkdownAndARenditionWithoutTheEnginesKeys)
{
    // The caller owns the returned QMimeData, hence the unique_ptr. Without a rendition only the
    // plain text and text/markdown formats are set.
    std::unique_ptr<QMimeData> plain(MarkdownPasteboardWriter::mimeData(QStringLiteral("**b**"), std::nullopt));
    EXPECT_EQ(plain->text(), QStringLiteral("**b**"));
    EXPECT_EQ(plain->data(QStringLiteral("text/markdown")), QByteArray("**b**"));
    EXPECT_FALSE(plain->hasHtml());
    EXPECT_FALSE(plain->hasFormat(QStringLiteral("text/rtf")));

    Platform::AttributedText rich(QStringLiteral("b{o}ld \u00E9<"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(15);
    font.setBold(true);
    Platform::TextAttributes attributes;
    attributes.set(Platform::TextAttribute::font, font);
    attributes.set(Platform::TextAttribute::foregroundColor, QColor(200, 0, 0));
    attributes.set(Platform::TextAttribute::kelvoRole, QStringLiteral("strong"));
    attributes.set(Platform::TextAttribute::kern, 1.5);
    // The range covers "b{o}l" only, so the final d, the accented letter and the angle bracket
    // stay without attributes.
    rich.setAttributes(attributes, TextRange{0, 5});
    std::unique_ptr<QMimeData> data(MarkdownPasteboardWriter::mimeData(QStringLiteral("**b{o}ld** \u00E9<"), rich));
    const QString html = data->html();
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight: bold")));
    // Red 200 is c8 in hexadecimal.
    EXPECT_TRUE(html.contains(QStringLiteral("color: #c80000")));
    EXPECT_TRUE(html.contains(QStringLiteral("\u00E9&lt;")));
    // The role value must not leak into the HTML. This also rules out a strong element, so bold
    // has to come from the font-weight style.
    EXPECT_FALSE(html.contains(QStringLiteral("strong")));
    const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("{\\f1\\fnil DejaVu Sans;}"));
    EXPECT_TRUE(rtf.contains("\\red200\\green0\\blue0;"));
    // RTF sizes are in half-points, so 15 points give fs30. The braces of the text need a
    // backslash, or they would open and close RTF groups.
    EXPECT_TRUE(rtf.contains("\\f1\\fs30\\b\\cf1 b\\{o\\}"));
    // The accented letter is U+00E9, decimal 233, followed by the question mark that readers
    // without Unicode support show instead.
    EXPECT_TRUE(rtf.contains("\\u233?<"));
    EXPECT_FALSE(rtf.contains("\\expnd")); // no kerning
    // Braces balance once the escaped ones are discounted on both sides; the equation is that
    // check with its terms moved across.
    EXPECT_EQ(rtf.count('{'), rtf.count('}') - rtf.count("\\}") + rtf.count("\\{"));

    std::unique_ptr<QMimeData> empty(
        MarkdownPasteboardWriter::mimeData(QStringLiteral("x"), Platform::AttributedText()));
    // A rendition that is present but empty counts as none for RTF.
    EXPECT_FALSE(empty->hasFormat(QStringLiteral("text/rtf")));
}

TEST(PasteboardImages, PrefersAFileThenPNGThenTIFF)
{
    QTemporaryDir folder;
    QImage pixel(2, 2, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    const QString camera = folder.filePath(QStringLiteral("IMG_1.JPG"));
    ASSERT_TRUE(pixel.save(camera, "JPG"));
    const QString svg = folder.filePath(QStringLiteral("a.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    file.close();

    QMimeData both;
    // The SVG comes first in the list but is passed over, and the JPEG is taken despite its
    // upper-case extension. The PNG bytes lose because a usable file has priority.
    both.setUrls({QUrl::fromLocalFile(svg), QUrl::fromLocalFile(camera)});
    both.setData(QStringLiteral("image/png"), QByteArray("png"));
    EXPECT_EQ(PasteboardImageReader::image(&both), (PastedImage{PastedImage::File{camera}}));

    QMimeData pixels;
    // PNG is preferred to TIFF only when it has data; an empty entry falls through to the next
    // format.
    pixels.setData(QStringLiteral("image/png"), QByteArray());
    pixels.setData(QStringLiteral("image/tiff"), QByteArray("tiff"));
    EXPECT_TRUE(PasteboardImageReader::canPasteImage(&pixels));
    EXPECT_EQ(PasteboardImageReader::image(&pixels),
              (PastedImage{PastedImage::Pixels{QByteArray("tiff"), QStringLiteral("image/tiff")}}));

    QMimeData none;
    // Neither a remote address, even one ending in .png, nor a local SVG makes an image that can
    // be pasted.
    none.setUrls({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(svg)});
    EXPECT_FALSE(PasteboardImageReader::canPasteImage(&none));
    EXPECT_EQ(ImageDrop::draggingTypes().size(), 4);
}

} // namespace
