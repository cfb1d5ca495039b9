/*
 * Exercises the reading, checking and writing of theme files through the public calls of
 * ThemeFile. JSON text goes through parse, which gives either a ThemeFile or a ParseError holding
 * kind, key and value. A parsed file keeps resolved colours next to the raw texts they came from,
 * and json and data write those raw texts back, so references and short forms survive an edit. A
 * fixed worked example checks exact fields and output, small tables check edge cases and messages,
 * and seeded random themes check that reading and writing settle on one form.
 */
#include "ThemeTestSupport.h"

#include <Editor/Themes/ThemeFile.h>

#include <QtCore/QJsonDocument>

#include <random>
#include <gtest/gtest.h>

using Editor::ThemeFile;
using Kind = ThemeFile::ParseError::Kind;
using ThemeTest::hex;

namespace {

std::expected<ThemeFile, ThemeFile::ParseError> parse(const char* json)
{
    // The explicit QByteArray picks the overload that reads text; the random test below uses the
    // one that takes a QJsonObject.
    return ThemeFile::parse(QByteArray(json));
}

// The worked example: references, a short form, mixed case, a non-string palette entry.
const char* const slate = R"({
  "name": " Slate ",
  "appearance": "Dark",
  "base": {"ink": "#1E2227", "paper": "#d8dee9", "sea": "#88C0D0", "size": 3},
  "editor": {
    "background": "$ink", "text": "$base.paper", "link": "#8cf",
    "code": {"syntax theme": "atom-one-dark"},
    "callouts": {"Note": "$sea", "aside": "#fff"}
  },
  "window": {"accent": "$sea", "radius": 8},
  "fonts": {"heading": "Georgia", "heading weight": "Bold"}
})";

} // namespace

TEST(ThemeFileTest, ColourTexts)
{
    struct Case {
        const char* text;
        const char* expected; // canonical text, or "none"
    };
    // Three, six or eight hex digits are accepted after "#". A short form doubles each digit, so
    // "#8cf" becomes 88, CC, FF. Spaces around the text are dropped but a leading newline is not.
    // The "#+ff" and "#-00" rows matter because a number parser that accepts signs would let them
    // through at the right length.
    const Case cases[] = {
        {" #FFF ", "#FFFFFF"}, {"#fff", "#FFFFFF"}, {"#FFFFFF", "#FFFFFF"}, {"#FF000080", "#FF000080"},
        {"#8cf", "#88CCFF"},   {"fff", "none"},     {"#ffff", "none"},      {"#", "none"},
        {"#ggg", "none"},      {"#+ff", "none"},    {"#-00", "none"},       {"#12345", "none"},
        {"\n#fff", "none"},    {"", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(ThemeFile::color(QString::fromUtf8(c.text))), QString::fromUtf8(c.expected)) << c.text;
    // Alpha comes last: FF is red and the final 80 is alpha, 0x80 = 128. QColor's own eight-digit
    // form puts alpha first and would give alpha 255 and red 0 for this text.
    const auto translucent = ThemeFile::color(u"#FF000080");
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->alpha(), 128);
    EXPECT_EQ(translucent->red(), 255);
}

TEST(ThemeFileTest, ParseCasesAndErrors)
{
    struct Case {
        // An empty error means the text must parse. The key and value defaults suit failures that
        // concern the file as a whole, such as a missing name.
        const char* json;
        std::optional<Kind> error;
        const char* key = "";
        const char* value = "";
    };
    // A reference is followed for one step: "$a" leading to "$b" fails even though b holds a
    // colour, which also rules out endless loops. Palette entries are checked when something uses
    // them, so "blue" alone in base passes, while a use of it is reported under the using key with
    // the palette's text. The key in an error is the last part of the path, "background" rather
    // than "editor.code.background". Values of the wrong JSON type, such as appearance 1, count as
    // absent.
    const Case cases[] = {
        {R"({"name": "  "})", Kind::missingName},
        {R"({"note": "x"})", Kind::missingName},
        {R"({"name": 3})", Kind::missingName},
        {R"([1, 2])", Kind::notJSON},
        {R"(12)", Kind::notJSON},
        {"", Kind::notJSON},
        {"not json at all", Kind::notJSON},
        {R"({"name": "A", "appearance": "dim"})", Kind::badAppearance, "", "dim"},
        {R"({"name": "A", "appearance": 1})", std::nullopt},
        {R"({"name": "A", "editor": {"background": 12}})", std::nullopt},
        {R"({"name": "A", "editor": {"link": "fff"}})", Kind::badColor, "link", "fff"},
        {R"({"name": "A", "editor": {"link": "$missing"}})", Kind::badReference, "link", "$missing"},
        {R"({"name": "A", "base": {"a": "$b", "b": "#fff"}, "editor": {"text": "$a"}})", Kind::badReference, "text",
         "$a"},
        {R"({"name": "A", "base": {"a": "$a"}, "editor": {"text": "$a"}})", Kind::badReference, "text", "$a"},
        {R"({"name": "A", "base": {"a": "blue"}, "editor": {"text": "$a"}})", Kind::badColor, "text", "blue"},
        {R"({"name": "A", "base": {"a": "blue"}})", std::nullopt},
        {R"({"name": "A", "editor": {"callouts": {"Warning": "#ggg"}}})", Kind::badColor, "Warning", "#ggg"},
        {R"({"name": "A", "editor": {"code": {"background": "#12"}}})", Kind::badColor, "background", "#12"},
        {R"({"name": "A", "window": {"line": "red"}})", Kind::badColor, "line", "red"},
        // Reading order decides which failure is reported: the appearance before the colours.
        {R"({"name": "A", "appearance": "x", "editor": {"link": "y"}})", Kind::badAppearance, "", "x"},
    };
    for (const Case& c : cases) {
        const auto result = parse(c.json);
        if (!c.error) {
            EXPECT_TRUE(result.has_value()) << c.json;
            continue;
        }
        // Calling error() on a result that holds a value is undefined, so the test has to stop
        // here if the parse succeeded.
        ASSERT_FALSE(result.has_value()) << c.json;
        EXPECT_EQ(result.error(),
                  (ThemeFile::ParseError{*c.error, QString::fromUtf8(c.key), QString::fromUtf8(c.value)}))
            << c.json;
    }
}

TEST(ThemeFileTest, ErrorDescriptions)
{
    EXPECT_EQ(parse(R"({"name": " "})").error().localizedDescription(), u"The theme has no “name”.");
    EXPECT_EQ(parse("[]").error().localizedDescription(), u"The file isn’t a JSON object.");
    // The message quotes the value as the file spells it, "Dim" with its capital, not a
    // lower-cased form.
    EXPECT_EQ(parse(R"({"name": "A", "appearance": "Dim"})").error().localizedDescription(),
              u"“appearance” must be “light” or “dark”, not “Dim”.");
    EXPECT_EQ(parse(R"({"name": "A", "editor": {"text": "red"}})").error().localizedDescription(),
              u"“text” isn’t a color: red");
    EXPECT_EQ(parse(R"({"name": "A", "editor": {"text": "$x"}})").error().localizedDescription(),
              u"“text” refers to nothing, or to itself: $x");
}

TEST(ThemeFileTest, FieldsOfTheWorkedExample)
{
    const auto file = parse(slate);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name, u"Slate");
    EXPECT_EQ(file->appearance, ThemeFile::Appearance::dark);
    // The base object has four members, but "size" is a number and is left out of the palette.
    EXPECT_EQ(file->base.size(), 3u);
    EXPECT_EQ(hex(file->colors.background), u"#1E2227");
    // "$base.paper" and the shorter "$paper" style both look in base.
    EXPECT_EQ(hex(file->colors.text), u"#D8DEE9");
    EXPECT_EQ(hex(file->colors.link), u"#88CCFF");
    EXPECT_EQ(file->syntaxTheme, u"atom-one-dark"_qs);
    // "aside" is not a known callout kind and gets no colour; "Note" is stored under its
    // lower-case name.
    ASSERT_EQ(file->colors.callouts.size(), 1u);
    EXPECT_EQ(ThemeTest::hex(file->colors.callouts.at(u"note"_qs)), u"#88C0D0");
    EXPECT_EQ(hex(file->chrome.accent), u"#88C0D0");
    EXPECT_EQ(file->chrome.radius, 8.0);
    EXPECT_EQ(file->headingFont, u"Georgia"_qs);
    EXPECT_TRUE(file->headingIsBold);
    // Raw texts are keyed by dotted path and hold what the file said before references are
    // resolved. Callout kinds are lower-cased in the path, and "aside" is kept here although it
    // has no colour. Numbers such as radius, and the name, appearance and fonts, are not recorded.
    const std::map<QString, QString> raw{
        {u"base.ink"_qs, u"#1E2227"_qs},
        {u"base.paper"_qs, u"#d8dee9"_qs},
        {u"base.sea"_qs, u"#88C0D0"_qs},
        {u"editor.background"_qs, u"$ink"_qs},
        {u"editor.text"_qs, u"$base.paper"_qs},
        {u"editor.link"_qs, u"#8cf"_qs},
        {u"editor.code.syntax theme"_qs, u"atom-one-dark"_qs},
        {u"editor.callouts.note"_qs, u"$sea"_qs},
        {u"editor.callouts.aside"_qs, u"#fff"_qs},
        {u"window.accent"_qs, u"$sea"_qs},
    };
    EXPECT_EQ(file->rawTexts, raw);
}

TEST(ThemeFileTest, WorkedExampleIsWrittenBackExactly)
{
    const auto file = parse(slate);
    ASSERT_TRUE(file.has_value());
    // Writing tidies the words but not the colours. The name is trimmed, "Dark" and "Bold" become
    // lower case, and "size" and "aside" disappear, while "$ink", "#8cf" and the lower-case
    // "#d8dee9" stay as typed.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
      "name": "Slate",
      "appearance": "dark",
      "base": {"ink": "#1E2227", "paper": "#d8dee9", "sea": "#88C0D0"},
      "editor": {
        "background": "$ink", "text": "$base.paper", "link": "#8cf",
        "code": {"syntax theme": "atom-one-dark"},
        "callouts": {"note": "$sea"}
      },
      "window": {"accent": "$sea", "radius": 8},
      "fonts": {"heading": "Georgia", "heading weight": "bold"}
    })")
                                     .object();
    EXPECT_EQ(file->json(), expected);

    // Pretty-printed, sorted keys, "/" not escaped; a second read keeps every raw text.
    const QByteArray data = file->data();
    EXPECT_TRUE(data.contains("\n    "));
    EXPECT_LT(data.indexOf("\"appearance\""), data.indexOf("\"base\""));
    const auto again = ThemeFile::parse(data);
    ASSERT_TRUE(again.has_value());
    // The loop runs over the second reading because the first still holds editor.callouts.aside,
    // which is not written out. Comparing the other way would miss that key, and at throws on a
    // missing one.
    for (const auto& [key, text] : again->rawTexts)
        EXPECT_EQ(file->rawTexts.at(key), text) << key.toStdString();
    EXPECT_EQ(again->data(), data);
}

TEST(ThemeFileTest, WritingCanonicalTextsAndEmptyFiles)
{
    // Groups with nothing in them are left out entirely, not written as empty objects.
    EXPECT_EQ(ThemeFile(u"Empty"_qs).json(), QJsonObject({{u"name"_qs, u"Empty"_qs}}));

    // These colours are set without any raw text, so writing falls back to the canonical form:
    // upper-case digits, with the alpha pair added when the colour is translucent.
    ThemeFile file(u"Made"_qs);
    file.colors.link = QColor(0x12, 0xab, 0xef);
    file.colors.highlight = QColor(255, 0, 0, 128);
    file.colors.callouts[u"tip"_qs] = QColor(0, 255, 0);
    file.chrome.hairline = QColor(1, 2, 3);
    file.textFont = u"a/b"_qs;
    // A null string still fills the optional, so the note counts as present and its key is
    // written.
    file.note = QString();
    const QJsonObject json = file.json();
    EXPECT_EQ(json[u"editor"].toObject()[u"link"].toString(), u"#12ABEF");
    EXPECT_EQ(json[u"editor"].toObject()[u"highlight"].toString(), u"#FF000080");
    EXPECT_EQ(json[u"editor"].toObject()[u"callouts"].toObject()[u"tip"].toString(), u"#00FF00");
    // The hairline field goes by the key "line" in the file.
    EXPECT_EQ(json[u"window"].toObject()[u"line"].toString(), u"#010203");
    EXPECT_TRUE(json.contains(u"note"));
    EXPECT_FALSE(json.contains(u"fonts") && json[u"fonts"].toObject().contains(u"heading weight"));
    EXPECT_TRUE(file.data().contains("\"a/b\""));
}

TEST(ThemeFileTest, MembersOfOtherTypesAndCalloutKinds)
{
    // Each member here has a type or word the reader does not use. They are treated as absent
    // instead of failing the parse. "Warning" and "WARNING" fold to one lower-case kind, which
    // leaves a single callout.
    const auto file = parse(R"({
      "name": "Types", "note": 4, "base": [1], "fonts": {"heading": 1, "heading weight": "Semibold"},
      "window": {"radius": "8"},
      "editor": {"callouts": {"Warning": "#111", "WARNING": "#111", "Aside": "#222"}, "unknown": "#333"}
    })");
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->note);
    EXPECT_TRUE(file->base.empty());
    EXPECT_FALSE(file->headingFont);
    EXPECT_FALSE(file->headingIsBold);
    EXPECT_FALSE(file->chrome.radius);
    ASSERT_EQ(file->colors.callouts.size(), 1u);
    EXPECT_TRUE(file->colors.callouts.contains(u"warning"_qs));
    // Unknown keys are recorded but not written back; neither is a kind that matches nothing.
    EXPECT_EQ(file->rawTexts.at(u"editor.unknown"_qs), u"#333");
    const QJsonObject editor = file->json()[u"editor"].toObject();
    EXPECT_FALSE(editor.contains(u"unknown"));
    EXPECT_EQ(editor[u"callouts"].toObject().keys(), QStringList{u"warning"_qs});
    // text takes the group path and the key apart and looks in the raw texts, so it finds even a
    // kind that has no colour.
    EXPECT_EQ(file->text(u"editor.callouts"_qs, u"aside"_qs), u"#222"_qs);
    EXPECT_EQ(file->text(u"editor"_qs, u"link"_qs), std::nullopt);
    EXPECT_EQ(file->text(u"nowhere"_qs, u"link"_qs), std::nullopt);
}

// Random themes made through the model's own fields: writing and reading back
// gives the same file, whatever mix of references, short forms and canonical
// colours it holds.
TEST(ThemeFileTest, RandomThemesRoundTrip)
{
    // The seed is fixed and the sequence of mt19937 is set by the C++ standard, so a failing round
    // can be repeated.
    std::mt19937 random(20261213);
    // Gives 0 to count - 1; count must be above zero.
    const auto pick = [&](int count) { return int(random() % unsigned(count)); };
    const auto colourText = [&]() -> QString {
        switch (pick(4)) {
        case 0:
            return QStringLiteral("#%1").arg(random() % 0x1000, 3, 16, QLatin1Char('0'));
        case 1:
            return QStringLiteral("#%1").arg(random() % 0x1000000, 6, 16, QLatin1Char('0')).toUpper();
        case 2:
            // The generator yields 32 bits, at most eight hex digits, and zero padding keeps
            // smaller numbers at eight. Without it "#1f" could come out, which does not parse.
            return QStringLiteral("#%1").arg(quint64(random()), 8, 16, QLatin1Char('0'));
        default:
            return pick(2) ? u"$p0"_qs : u"$base.p1"_qs;
        }
    };
    for (int round = 0; round < 300; ++round) {
        // Both entries must exist in each round, since colourText may refer to p0 or p1 and a
        // reference to nothing fails the parse.
        QJsonObject base{{u"p0"_qs, u"#123"_qs}, {u"p1"_qs, u"#A0B0C0"_qs}};
        QJsonObject editor, window, callouts;
        // The keys come from the model's own table, so a key added there is covered without a
        // change here.
        for (const auto& member : Editor::ThemeFileKeys::editor)
            if (pick(2))
                editor.insert(QString::fromUtf16(member.key), colourText());
        for (const auto& member : Editor::ThemeFileKeys::window)
            if (pick(2))
                window.insert(QString::fromUtf16(member.key), colourText());
        for (const char* kind : {"note", "TIP", "Important", "warning", "caution"})
            if (pick(2))
                callouts.insert(QString::fromUtf8(kind), colourText());
        if (!callouts.isEmpty())
            editor.insert(u"callouts"_qs, callouts);
        if (pick(2))
            editor.insert(u"code"_qs, QJsonObject{{u"background"_qs, colourText()}, {u"syntax theme"_qs, u"x"_qs}});
        // Steps of one half, 0 to 9.5, are exact in a double and survive the trip through text
        // unchanged.
        if (pick(2))
            window.insert(u"radius"_qs, pick(20) / 2.0);
        QJsonObject object{{u"name"_qs, u"R"_qs}, {u"base"_qs, base}, {u"editor"_qs, editor}, {u"window"_qs, window}};
        if (pick(2))
            object.insert(u"appearance"_qs, pick(2) ? u"Light"_qs : u"dark"_qs);

        const auto first = ThemeFile::parse(object);
        ASSERT_TRUE(first.has_value()) << QJsonDocument(object).toJson().toStdString();
        const auto second = ThemeFile::parse(first->data());
        ASSERT_TRUE(second.has_value());
        // The second reading is compared with the first, not with the input object, because the
        // first reading already normalises: "TIP" becomes "tip" and "Light" becomes "light".
        EXPECT_EQ(second->json(), first->json());
        EXPECT_EQ(second->colors, first->colors);
        EXPECT_EQ(second->chrome, first->chrome);
    }
}
