/*
 * Checks the two readers that turn text into a colour, and the span markup that carries a text
 * colour inside a note. A table of inputs goes through read(), which picks the reader; an empty
 * expected value means that the input is refused. The last test cuts spans out of a text by their
 * ranges, then reads back a span written with openTag and closeTag.
 */
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/MarkdownTextColor.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {

enum class Reader { kelvoHex, textColor };

struct ReaderCase {
    Reader reader;
    QString input;
    std::optional<QColor> expected;
};

// Every value but kelvoHex goes to the text-colour reader, so a third reader would need a branch
// of its own.
std::optional<QColor> read(Reader reader, const QString& input)
{
    return reader == Reader::kelvoHex ? colorFromKelvoHex(input) : MarkdownTextColors::parse(input);
}

QColor rgb(int r, int g, int b, int a = 255)
{
    return QColor(r, g, b, a);
}

} // namespace

// One table for both readers this module owns: what each accepts and refuses.
TEST(ColorReaders, AcceptAndRefuseExactlyAsDesigned)
{
    const QColor linkBlue = rgb(9, 105, 218);
    const QColor red = rgb(0xE5, 0x48, 0x4D);
    const std::optional<QColor> none;
    // The hexadecimal reader takes six or eight digits with alpha last (80 is 128); the # is
    // optional, and line breaks around the digits are trimmed. The text-colour reader needs the #
    // and takes three or six digits. Its names have their own shades: red is E5484D, while #f00 is
    // 255, 0, 0. Inside rgb() whatever is no number is skipped and exactly three must remain, so
    // "255, x, 0, 0" passes and "1,2,3,4" does not.
    const ReaderCase cases[] = {
        // The theme's hexadecimal reader.
        {Reader::kelvoHex, u"#0969DA"_qs, linkBlue},
        {Reader::kelvoHex, u"0969DA"_qs, linkBlue},
        {Reader::kelvoHex, u"  #0969da\n"_qs, linkBlue},
        {Reader::kelvoHex, u"#0969DA80"_qs, rgb(9, 105, 218, 128)},
        {Reader::kelvoHex, u"#096"_qs, none},
        {Reader::kelvoHex, u"#0969D"_qs, none},
        {Reader::kelvoHex, u"#0969DA8"_qs, none},
        {Reader::kelvoHex, u"##0969DA"_qs, none},
        {Reader::kelvoHex, u"#0969DG"_qs, none},
        {Reader::kelvoHex, u"+969DA0"_qs, none},
        {Reader::kelvoHex, u"red"_qs, none},
        {Reader::kelvoHex, QString(), none},
        // The text-colour reader.
        {Reader::textColor, u"red"_qs, red},
        {Reader::textColor, u"RED"_qs, red},
        {Reader::textColor, u" \tRed "_qs, red},
        {Reader::textColor, u"#e5484d"_qs, red},
        {Reader::textColor, u"#E5484D"_qs, red},
        {Reader::textColor, u"#f00"_qs, rgb(255, 0, 0)},
        {Reader::textColor, u"grey"_qs, rgb(0x8B, 0x8D, 0x98)},
        {Reader::textColor, u"gray"_qs, rgb(0x8B, 0x8D, 0x98)},
        {Reader::textColor, u"teal"_qs, rgb(0x12, 0xA5, 0x94)},
        {Reader::textColor, u"rgb(255, 0, 0)"_qs, rgb(255, 0, 0)},
        {Reader::textColor, u"rgb(255, x, 0, 0)"_qs, rgb(255, 0, 0)},
        {Reader::textColor, u"rgb( 10 ,20, 30 )"_qs, QColor::fromRgbF(10 / 255.f, 20 / 255.f, 30 / 255.f)},
        {Reader::textColor, u"#E5484D80"_qs, none},
        {Reader::textColor, u"#ff"_qs, none},
        {Reader::textColor, u"e5484d"_qs, none},
        {Reader::textColor, u"navy"_qs, none},
        {Reader::textColor, u"rgba(1,2,3,0.5)"_qs, none},
        {Reader::textColor, u"rgb(1,2)"_qs, none},
        {Reader::textColor, u"rgb(1,2,3,4)"_qs, none},
        {Reader::textColor, u"hsl(0, 50%, 50%)"_qs, none},
        {Reader::textColor, u"\nred"_qs, none}, // only blanks and tabs are trimmed
        // Not finite: skipped like any other non-number, so two numbers remain.
        {Reader::textColor, u"rgb(inf, 0, 0)"_qs, none},
        {Reader::textColor, u"rgb(nan, 0, 0, 0)"_qs, rgb(0, 0, 0)},
    };
    for (const ReaderCase& c : cases) {
        const auto result = read(c.reader, c.input);
        SCOPED_TRACE(c.input.toStdString());
        // Stops at the first mismatch, so below this line both sides hold a colour or neither
        // does, and testing result covers expected as well.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.expected) << result->name(QColor::HexArgb).toStdString();
        }
    }
}

TEST(ColorReaders, RgbValuesAreNotClamped)
{
    // 300 / 255 is about 1.18, and the red channel keeps that instead of stopping at 1.
    const auto color = MarkdownTextColors::parse(u"rgb(300,0,0)"_qs);
    ASSERT_TRUE(color);
    EXPECT_GT(color->redF(), 1.0f);
}

TEST(TextColor, TableAndRawValues)
{
    EXPECT_EQ(std::size(MarkdownTextColors::allCases), 7u);
    EXPECT_EQ(MarkdownTextColors::fromRawValue(u"gray"), MarkdownTextColor::gray);
    // Raw values match exactly: a capital letter fails and so does grey, although parse() ignores
    // case and takes grey.
    EXPECT_EQ(MarkdownTextColors::fromRawValue(u"Gray"), std::nullopt);
    EXPECT_EQ(MarkdownTextColors::fromRawValue(u"grey"), std::nullopt);
    EXPECT_EQ(MarkdownTextColors::title(MarkdownTextColor::purple), u"Purple"_qs);
    EXPECT_EQ(MarkdownTextColors::color(MarkdownTextColor::blue), QColor(0x00, 0x90, 0xFF));
}

TEST(TextColor, SpanPattern)
{
    struct Case {
        QString text;
        QStringList values; // group 1 of each match
        QStringList texts;  // group 2 of each match
    };
    // The style may hold nothing but the colour, in either kind of quotes; a closing semicolon is
    // left out of the value. Tags match in any case, but the text may not cross a line break. A
    // span ends at the first closing tag, so in the nested row the inner opening tag becomes part
    // of the outer text.
    const Case cases[] = {
        {u"<span style=\"color: red\">hot</span>"_qs, {u"red"_qs}, {u"hot"_qs}},
        {u"<span style='color:#f00;'>x</span>"_qs, {u"#f00"_qs}, {u"x"_qs}},
        {u"<SPAN STYLE=\"COLOR:Blue\">y</SPAN>"_qs, {u"Blue"_qs}, {u"y"_qs}},
        {u"<span style=\"color:red; font-weight:bold\">x</span>"_qs, {}, {}},
        {u"<span style=\"color:red\">a\nb</span>"_qs, {}, {}},
        {u"<span class=\"c\" style=\"color:red\">x</span>"_qs, {}, {}},
        {u"<span style=\"color:red\">a</span> and <span style=\"color:blue\">b</span>"_qs,
         {u"red"_qs, u"blue"_qs},
         {u"a"_qs, u"b"_qs}},
        {u"<span style=\"color:red\">a <span style=\"color:blue\">b</span> c</span>"_qs,
         {u"red"_qs},
         {u"a <span style=\"color:blue\">b"_qs}},
    };
    for (const Case& c : cases) {
        QStringList values, texts;
        for (const auto& span : MarkdownTextColors::findSpans(c.text)) {
            values << c.text.mid(span.valueRange.location, span.valueRange.length);
            texts << c.text.mid(span.textRange.location, span.textRange.length);
        }
        EXPECT_EQ(values, c.values) << c.text.toStdString();
        EXPECT_EQ(texts, c.texts) << c.text.toStdString();
    }

    const QString written
        = u"ab "_qs + MarkdownTextColors::openTag(u"#E5484D") + u"some text"_qs + MarkdownTextColors::closeTag();
    EXPECT_EQ(written, u"ab <span style=\"color:#E5484D\">some text</span>"_qs);
    const auto spans = MarkdownTextColors::findSpans(written);
    ASSERT_EQ(spans.size(), 1u);
    // The range covers both tags as well: it starts after the three characters of "ab " and runs
    // to the end.
    EXPECT_EQ(spans[0].range, (Platform::TextRange{3, written.size() - 3}));
    EXPECT_EQ(written.mid(spans[0].textRange.location, spans[0].textRange.length), u"some text"_qs);
}
