/*
 * Checks the correction of PDF text maps that send character codes to the radicals U+2F00 to
 * U+2FD5 instead of ordinary ideographs. The tests go from the parts to the whole: single
 * characters, the map's text, the inflating of its stream, then entire files. craft assembles a
 * small PDF while noting byte offsets, so the update appended to it can be predicted byte for
 * byte. extractedText then reads the result back as a PDF reader would see it.
 */
#include "Support/PDFWords.h"

#include <KelvoPrint/PDFTextEncoding.h>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace KelvoPrint;

namespace {

// size goes in as the room in the buffer, which compressBound makes large enough for the worst
// case, and comes back as the length written. The truncation then drops the uninitialized tail.
QByteArray deflated(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}

// The update test expects the bfrange section alone to change, with the lines around it copied as
// they are.
const QByteArray radicalCMap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                               "1 begincodespacerange\n<00> <ff>\nendcodespacerange\n"
                               "1 beginbfrange\n<03> <05> <2f00>\nendbfrange\n"
                               "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// xref is the offset that startxref names and that an update must repeat as /Prev. trailerInner is
// the text between the trailer's angle brackets; it stays empty when a cross-reference stream is
// asked for.
struct Crafted {
    QByteArray bytes;
    qsizetype xref = 0;
    QByteArray trailerInner;
    qsizetype cmapObjectOffset = 0;
};

// A one-page PDF whose font's ToUnicode map gives the codes 3 to 5 as the
// radicals U+2F00 to U+2F02; its page shows those three codes.
// `filter` is the ToUnicode stream's filter ("" for none); `trailerExtra`
// lands inside the trailer; with `xrefStream` the last startxref names a
// cross-reference stream instead of a table.
Crafted craft(const QByteArray& filter = "/FlateDecode", const QByteArray& trailerExtra = "", bool xrefStream = false)
{
    // With an empty filter the map goes in as plain bytes. The hex form needs the closing > that
    // marks the end of its data.
    QByteArray stream = radicalCMap;
    if (filter == "/FlateDecode")
        stream = deflated(radicalCMap);
    else if (filter == "/ASCIIHexDecode")
        stream = radicalCMap.toHex() + ">";
    const QByteArray content = "BT /F1 24 Tf 72 700 Td <030405> Tj ET";
    // The position in this list fixes the object number: entry i becomes object i + 1, so the map
    // at index 4 is what 5 0 R refers to. Reordering the entries would break the references.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>",
        "<< /Length " + QByteArray::number(stream.size()) + (filter.isEmpty() ? "" : " /Filter " + filter)
            + " >>\nstream\n" + stream + "\nendstream",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    Crafted pdf;
    pdf.bytes = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that it points at the first digit of its number,
        // as the table requires.
        offsets << pdf.bytes.size();
        if (i == 4)
            pdf.cmapObjectOffset = pdf.bytes.size();
        pdf.bytes += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    pdf.xref = pdf.bytes.size();
    if (xrefStream) {
        // This object holds no entries; it serves a case in which the file must come back
        // unchanged.
        pdf.bytes += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 1] /Length 0 >>\nstream\n\nendstream\nendobj\n";
    } else {
        // Seven entries: the head of the free list as object 0, then the six objects. Each entry
        // must be exactly 20 bytes, hence the padding to ten digits and the space before the line
        // feed.
        pdf.bytes += "xref\n0 7\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            pdf.bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf.trailerInner = " /Size 7 /Root 1 0 R" + trailerExtra + " ";
        pdf.bytes += "trailer\n<<" + pdf.trailerInner + ">>\n";
    }
    pdf.bytes += "startxref\n" + QByteArray::number(pdf.xref) + "\n%%EOF\n";
    return pdf;
}

// An unreadable file gives a marker instead of an empty string, so a failed comparison tells a
// broken PDF from one without text.
QString extractedText(const QByteArray& pdf)
{
    KelvoTest::PDFWords document(pdf);
    if (!document.isReady() || document.pageCount() < 1)
        return QStringLiteral("<unreadable>");
    return document.text(0);
}

} // namespace

// The first and last radical are converted, while the character just below the block and a plain
// letter keep their value. The result is lower-case hex of four digits, so 0x41 gives 0041.
TEST(PDFTextEncoding, NormalizesRadicalsToTheirIdeographs)
{
    EXPECT_EQ(PDFTextEncoding::normalized(0x2F00), u"4e00");
    EXPECT_EQ(PDFTextEncoding::normalized(0x2F01), u"4e28");
    EXPECT_EQ(PDFTextEncoding::normalized(0x2FD5), u"9fa0");
    EXPECT_EQ(PDFTextEncoding::normalized(0x41), u"0041");
    EXPECT_EQ(PDFTextEncoding::normalized(0x2EFF), u"2eff");
}

// Whole strings are compared, so white space counts as well as the mappings.
TEST(PDFTextEncoding, CorrectsOnlyMapsThatReachTheRadicals)
{
    struct Case {
        const char* name;
        QString cmap;
        QString expected;
    };
    const auto wrap = [](QString body) { return u"begincmap\n"_qs + body + u"\nendcmap"_qs; };
    // The ideographs are not consecutive (2f00 to 2f02 become 4e00, 4e28 and 4e36), so a range
    // touching the block has to become one entry per code and the section's count has to grow.
    // Codes 01 to 03 from 2efe give 2efe, 2eff and 4e00: only the third is converted, yet the
    // range is split whole. Entries that need no change keep their spacing, and source codes keep
    // their number of digits.
    const QList<Case> cases = {
        {"a range into the block expands code by code", wrap(u"1 beginbfrange\n<0003> <0005> <2f00>\nendbfrange"_qs),
         wrap(u"3 beginbfrange\n<0003><0003><4e00>\n<0004><0004><4e28>\n<0005><0005><4e36>\nendbfrange"_qs)},
        {"a range ending just below the block stays", wrap(u"1 beginbfrange\n<01> <02> <2efe>\nendbfrange"_qs),
         wrap(u"1 beginbfrange\n<01> <02> <2efe>\nendbfrange"_qs)},
        {"a range reaching into the block keeps its destinations below it",
         wrap(u"1 beginbfrange\n<01> <03> <2efe>\nendbfrange"_qs),
         wrap(u"3 beginbfrange\n<01><01><2efe>\n<02><02><2eff>\n<03><03><4e00>\nendbfrange"_qs)},
        {"a destination past the block stays", wrap(u"1 beginbfrange\n<01> <01> <2fd6>\nendbfrange"_qs),
         wrap(u"1 beginbfrange\n<01> <01> <2fd6>\nendbfrange"_qs)},
        {"arrays and eight-digit destinations stay",
         wrap(u"2 beginbfrange\n<01> <02> [<2f00> <2f01>]\n<03> <03> <00002f00>\nendbfrange"_qs),
         wrap(u"2 beginbfrange\n<01> <02> [<2f00> <2f01>]\n<03> <03> <00002f00>\nendbfrange"_qs)},
        {"an unchanged section keeps its white space", wrap(u"1 beginbfrange  \n\n<01> <01> <0041>  \n endbfrange"_qs),
         wrap(u"1 beginbfrange  \n\n<01> <01> <0041>  \n endbfrange"_qs)},
        {"single-code radicals become ideographs, other codes stay",
         wrap(u"3 beginbfchar\n<01> <2f00>\n<0002>\t<2fd5>\n<03> <2fd6>\nendbfchar"_qs),
         wrap(u"3 beginbfchar\n<01> <4e00>\n<0002>\t<9fa0>\n<03> <2fd6>\nendbfchar"_qs)},
        {"a single-code map with no radical stays as it is",
         wrap(u"2 beginbfchar  \n<01> <0041>\n<02> <00002f00>\n endbfchar"_qs),
         wrap(u"2 beginbfchar  \n<01> <0041>\n<02> <00002f00>\n endbfchar"_qs)},
        {"two sections, the second corrected, trailing blanks dropped",
         wrap(
             u"1 beginbfrange\n<01> <01> <0041>\nendbfrange\n2 beginbfrange\n<10> <10> <0042>\n<20>\t<20> <2f00> \t\nendbfrange"_qs),
         wrap(
             u"1 beginbfrange\n<01> <01> <0041>\nendbfrange\n2 beginbfrange\n<10> <10> <0042>\n<20><20><4e00>\nendbfrange"_qs)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PDFTextEncoding::correct(c.cmap), c.expected) << c.name;
}

TEST(PDFTextEncoding, InflatesWithinItsBounds)
{
    const QByteArray small = "begincmap endcmap";
    EXPECT_EQ(PDFTextEncoding::inflate(deflated(small)), small);
    EXPECT_EQ(PDFTextEncoding::inflate("not a zlib stream"), std::nullopt);
    // The buffer doubles from four times the input up to past 8 MiB, no further.
    const QByteArray large(6 * 1024 * 1024, 'x');
    // A run of one byte shrinks to about a thousandth, so the first buffer is far too small and
    // this passes only through repeated doubling.
    EXPECT_EQ(PDFTextEncoding::inflate(deflated(large)), large);
    EXPECT_EQ(PDFTextEncoding::inflate(deflated(QByteArray(20 * 1024 * 1024, 'x'))), std::nullopt);
    // Four times this input is already just over 16 MiB, before any doubling.
    EXPECT_EQ(PDFTextEncoding::inflate(QByteArray(4 * 1024 * 1024 + 1, 'x')), std::nullopt);
}

TEST(PDFTextEncoding, AppendsAnUpdateThatTextExtractionReadsAsIdeographs)
{
    const Crafted pdf = craft();
    // Shows that the extraction really follows the map; without this, the ideographs read at the
    // end would prove little.
    ASSERT_EQ(extractedText(pdf.bytes), u"\u2F00\u2F01\u2F02");

    const QByteArray repaired = PDFTextEncoding::correctingChineseRadicals(pdf.bytes);
    // The old bytes must stay in place, because the offsets in the old table, reached through
    // /Prev, still count from the start of the file.
    ASSERT_TRUE(repaired.startsWith(pdf.bytes));
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "1 begincodespacerange\n<00> <ff>\nendcodespacerange\n"
                            "3 beginbfrange\n<03><03><4e00>\n<04><04><4e28>\n<05><05><4e36>\nendbfrange\n"
                            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // The update opens with a line feed, so its object starts one byte after the old end.
    const qsizetype object = pdf.bytes.size() + 1;
    // The corrected map is written uncompressed and without a /Filter, although the original was
    // deflated.
    QByteArray expected
        = "\n5 0 obj\n<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream\nendobj\n";
    // Taken while expected holds just the object, since the new table begins right after it.
    const qsizetype xref = pdf.bytes.size() + expected.size();
    // The subsection 5 1 lists one object starting at number 5; the others are found through the
    // older table.
    expected += "xref\n5 1\n" + QByteArray::number(object).rightJustified(10, '0') + " 00000 n \n";
    expected += "trailer\n<<" + pdf.trailerInner + " /Prev " + QByteArray::number(pdf.xref) + " >>\nstartxref\n"
                + QByteArray::number(xref) + "\n%%EOF\n";
    EXPECT_EQ(repaired.mid(pdf.bytes.size()), expected);
    EXPECT_TRUE(repaired.mid(object).startsWith("5 0 obj"));

    EXPECT_EQ(extractedText(repaired), u"一丨丶");
    // Repairing again finds a /Prev and leaves the file alone.
    EXPECT_EQ(PDFTextEncoding::correctingChineseRadicals(repaired), repaired);
}

TEST(PDFTextEncoding, LeavesShapesItDoesNotHandleByteForByte)
{
    struct Case {
        const char* name;
        QByteArray pdf;
    };
    // The first two files differ from the one corrected above just by an added trailer key, so
    // that key alone decides. The last three are not complete PDFs and must come back as they are
    // too.
    const QList<Case> cases = {
        {"already updated once", craft("/FlateDecode", " /Prev 9").bytes},
        {"encrypted", craft("/FlateDecode", " /Encrypt 8 0 R").bytes},
        {"cross-reference stream", craft("/FlateDecode", "", true).bytes},
        {"a filter other than Flate", craft("/ASCIIHexDecode").bytes},
        {"no startxref", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n"},
        {"startxref beyond the file", "%PDF-1.4\nstartxref\n99999\n%%EOF\n"},
        {"empty", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PDFTextEncoding::correctingChineseRadicals(c.pdf), c.pdf) << c.name;

    // An uncompressed map is read as it stands.
    const Crafted plain = craft("");
    // This shows that something was changed; the exact bytes of an update are compared in the test
    // for the deflated map.
    EXPECT_NE(PDFTextEncoding::correctingChineseRadicals(plain.bytes), plain.bytes);
}
