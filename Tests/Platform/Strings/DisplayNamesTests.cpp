#include <Platform/Core/DisplayNames.h>

#include <QtCore/QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A line of a note's text (a search hit, a backlink's context) keeps its tabs
// and invisible spaces as the writer typed them.
TEST(DisplayNames, ALinesDirectionControlsAreWrittenOutAndNothingElseChanges)
{
    const struct {
        const char* name;
        QString given;
        QString shown;
    } cases[] = {
        {"an override reverses nothing", u"evil\u202Egpj.md"_s, u"evil<U+202E>gpj.md"_s},
        {"embeddings, pops and isolates", u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069"_s,
         u"<U+202A><U+202B><U+202C><U+202D><U+2066><U+2067><U+2068><U+2069>"_s},
        {"the three marks", u"a\u200Eb\u200Fc\u061Cd"_s, u"a<U+200E>b<U+200F>c<U+061C>d"_s},
        {"right-to-left letters stay as written", u"שלום.md"_s, u"שלום.md"_s},
        {"joiners and other format characters stay", u"a\u200Db\u200Bc\u2060"_s, u"a\u200Db\u200Bc\u2060"_s},
        {"a surrogate pair beside a control", u"\U0001F600\u202E"_s, u"\U0001F600<U+202E>"_s},
        {"empty", QString(), QString()},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Platform::DisplayNames::shown(row.given, Platform::DisplayNames::Kind::noteLine).toStdString(),
                  row.shown.toStdString())
            << row.name;
}

// A name is one line of a list, a tab or a title: nothing in it may vanish,
// wrap the row or reorder it.
TEST(DisplayNames, NamesWriteOutEveryHiddenCharacter)
{
    const struct {
        const char* name;
        QString given;
        QString shown;
    } cases[] = {
        {"a terminal's colour codes", u"Ctl\u0001\u001B[31mname\u007F.md"_s,
         u"Ctl<U+0001><U+001B>[31mname<U+007F>.md"_s},
        {"line breaks", u"Line\nBreak\r\u2028\u2029\u0085"_s, u"Line<U+000A>Break<U+000D><U+2028><U+2029><U+0085>"_s},
        {"a tab", u"a\tb"_s, u"a<U+0009>b"_s},
        {"an override", u"evil\u202Egpj.md"_s, u"evil<U+202E>gpj.md"_s},
        {"invisible spaces and hyphen", u"a\u200Bb\u2060c\uFEFFd\u00ADe"_s, u"a<U+200B>b<U+2060>c<U+FEFF>d<U+00AD>e"_s},
        {"joiners, emoji and right-to-left letters stay", u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC"_s,
         u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC"_s},
        {"plain", u"Note.md"_s, u"Note.md"_s},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Platform::DisplayNames::shown(row.given).toStdString(), row.shown.toStdString()) << row.name;
        // Uncut, a name for an alert or a menu reads the same.
        EXPECT_EQ(Platform::DisplayNames::shortened(row.given, Platform::DisplayNames::uncut).toStdString(),
                  row.shown.toStdString())
            << row.name;
    }
}

TEST(DisplayNames, PositionsFollowTheWrittenOutControls)
{
    const QString name = u"a\u202Eb\u2066c"_s; // shown "a<U+202E>b<U+2066>c"
    const struct {
        qsizetype position;
        qsizetype shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 9}, {3, 10}, {4, 18}, {5, 19}, {-1, -1}};
    for (const auto& row : cases)
        EXPECT_EQ(Platform::DisplayNames::shownPosition(name, row.position), row.shown) << row.position;
    EXPECT_EQ(Platform::DisplayNames::shown(name).mid(18, 1), u"c"_s);
}

TEST(DisplayNames, PositionsFollowWhatEachKindWritesOut)
{
    using Platform::DisplayNames::Kind;
    const QString name = u"a\tb\u202Ec"_s; // a name shows "a<U+0009>b<U+202E>c", a line "a\tb<U+202E>c"
    const struct {
        Kind kind;
        qsizetype position;
        qsizetype shown;
    } cases[] = {{Kind::name, 2, 9},
                 {Kind::name, 4, 18},
                 {Kind::noteLine, 2, 2},
                 {Kind::noteLine, 4, 11},
                 {Kind::noteLine, 1, 1}};
    for (const auto& row : cases) {
        EXPECT_EQ(Platform::DisplayNames::shownPosition(name, row.position, row.kind), row.shown) << row.position;
        EXPECT_EQ(Platform::DisplayNames::shown(name, row.kind)[row.shown], name[row.position]) << row.position;
    }
}

TEST(DisplayNames, LongNamesLoseTheirMiddle)
{
    const QString longName = u"b-evil-b-"_s + QString(100'000, u'n') + u".json"_s;
    const QString cut = Platform::DisplayNames::shortened(longName);
    EXPECT_EQ(cut.size(), 80);
    EXPECT_TRUE(cut.startsWith(u"b-evil-b-nnn"_s)) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(u"nnn.json"_s)) << cut.toStdString();
    EXPECT_EQ(cut.count(QChar(0x2026)), 1);

    EXPECT_EQ(Platform::DisplayNames::shortened(u"Note.md"_s), u"Note.md"_s);
    EXPECT_EQ(Platform::DisplayNames::shortened(QString(80, u'x')), QString(80, u'x'));
    // A pair at either side of the cut goes whole rather than split.
    const QString pairs = u"xxxx\U0001F600mmmmmmmmmm\U0001F600yyyyy"_s;
    EXPECT_EQ(Platform::DisplayNames::shortened(pairs, 12).toStdString(), u"xxxx\u2026yyyyy"_s.toStdString());
}

// A theme or file name on one line of a menu, picker or alert shows its
// characters in the order stored: nothing hidden reorders, fakes a shortcut
// or hides between letters, and a cut never splits a written-out code.
TEST(DisplayNames, ShortenedNamesWriteOutHiddenCharacters)
{
    const struct {
        const char* name;
        QString given;
        qsizetype maximumLength;
        QString shortened;
    } cases[] = {
        {"an override", u"Dark\u202Ekrad"_s, 80, u"Dark<U+202E>krad"_s},
        {"isolates and marks", u"\u2067A\u2069\u200F"_s, 80, u"<U+2067>A<U+2069><U+200F>"_s},
        {"a tab reads as a shortcut", u"Sumi\tCtrl+Q"_s, 80, u"Sumi<U+0009>Ctrl+Q"_s},
        {"line breaks", u"a\nb\u2028c\u0085d"_s, 80, u"a<U+000A>b<U+2028>c<U+0085>d"_s},
        {"invisible letters between", u"Su\u200Bmi\uFEFF\u2060\u00AD\u206E"_s, 80,
         u"Su<U+200B>mi<U+FEFF><U+2060><U+00AD><U+206E>"_s},
        {"joiners and right-to-left letters stay", u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC"_s, 80,
         u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC"_s},
        {"a code at the head's cut goes whole", u"abc\u202Edefghijklmnop"_s, 12, u"abc\u2026klmnop"_s},
        {"a code at the tail's cut goes whole", u"abcdefghijk\u202Exyz"_s, 12, u"abcde\u2026xyz"_s},
        {"counted as written out", u"ab\u202Ec"_s, 11, u"ab<U+202E>c"_s},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Platform::DisplayNames::shortened(row.given, row.maximumLength).toStdString(),
                  row.shortened.toStdString())
            << row.name;
}
