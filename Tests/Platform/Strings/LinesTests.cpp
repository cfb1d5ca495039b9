#include <Platform/Core/Strings.h>

#include <gtest/gtest.h>

using Platform::LineBounds;
using Platform::LineEnds;
using Platform::Lines;
using Platform::TextRange;

namespace {

// Shows control characters so a failing row reads at a glance.
std::string visible(QStringView text)
{
    QString shown;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            shown += u"\\n";
            break;
        case u'\r':
            shown += u"\\r";
            break;
        case 0x85:
            shown += u"<NEL>";
            break;
        case 0x2028:
            shown += u"<LS>";
            break;
        case 0x2029:
            shown += u"<PS>";
            break;
        default:
            shown += c;
        }
    }
    return shown.toStdString();
}

} // namespace

TEST(Lines, LineBoundsAtAPosition)
{
    struct Case {
        const char16_t* text;
        qsizetype position;
        LineEnds ends;
        LineBounds expected;
    };
    const Case cases[] = {
        {u"", 0, LineEnds::All, {0, 0, 0}},
        {u"a\r\nb", 0, LineEnds::All, {0, 1, 3}},
        {u"a\r\nb", 1, LineEnds::All, {0, 1, 3}}, // on the CR
        {u"a\r\nb", 2, LineEnds::All, {0, 1, 3}}, // inside CRLF: the line the pair ends
        {u"a\r\nb", 3, LineEnds::All, {3, 4, 4}},
        {u"a\r\nb", 4, LineEnds::All, {3, 4, 4}}, // end of a text without a final break
        {u"a\rb", 1, LineEnds::All, {0, 1, 2}},
        {u"a\rb", 2, LineEnds::All, {2, 3, 3}},
        {u"a\u0085b", 2, LineEnds::All, {2, 3, 3}},
        {u"a\u2028b", 0, LineEnds::All, {0, 1, 2}},
        {u"a\u2029b", 2, LineEnds::All, {2, 3, 3}},
        {u"a\n", 2, LineEnds::All, {2, 2, 2}}, // the empty last line
        {u"a\n", 1, LineEnds::All, {0, 1, 2}},
        {u"\n\n", 1, LineEnds::All, {1, 1, 2}},
        {u"\r\r\n", 0, LineEnds::All, {0, 0, 1}},
        {u"\r\r\n", 2, LineEnds::All, {1, 1, 3}},
        {u"\n\r", 1, LineEnds::All, {1, 1, 2}},
        {u"😀\n😀x", 4, LineEnds::All, {3, 6, 6}}, // surrogate pairs are two units
        {u"ab", 99, LineEnds::All, {0, 2, 2}},   // clamped
        {u"ab", -5, LineEnds::All, {0, 2, 2}},
        // LF only: CR, NEL, LS and PS stay inside the line.
        {u"a\r\nb", 0, LineEnds::LineFeed, {0, 2, 3}},
        {u"a\r\nb", 2, LineEnds::LineFeed, {0, 2, 3}},
        {u"a\rb\u2028c\u0085d", 4, LineEnds::LineFeed, {0, 7, 7}},
        {u"a\nb", 2, LineEnds::LineFeed, {2, 3, 3}},
    };
    for (const Case& c : cases) {
        const QStringView text(c.text);
        SCOPED_TRACE(visible(text) + " @" + std::to_string(c.position));
        const LineBounds line = Platform::lineBounds(text, c.position, c.ends);
        EXPECT_EQ(line.start, c.expected.start);
        EXPECT_EQ(line.contentsEnd, c.expected.contentsEnd);
        EXPECT_EQ(line.end, c.expected.end);
        EXPECT_EQ(Platform::lineRange(text, c.position, c.ends), c.expected.range());
        EXPECT_EQ(Platform::lineContentsRange(text, c.position, c.ends), c.expected.contentsRange());
    }
}

TEST(Lines, LineRangeOfARangeCoversEveryTouchedLine)
{
    struct Case {
        const char16_t* text;
        TextRange range;
        TextRange expected;
        QList<TextRange> lines;
    };
    const Case cases[] = {
        {u"ab\ncd\nef", {1, 3}, {0, 6}, {{0, 3}, {3, 3}}},
        {u"ab\ncd\nef", {0, 3}, {0, 3}, {{0, 3}}},           // ends right after a break: the next line is not touched
        {u"ab\ncd\nef", {3, 0}, {3, 3}, {{3, 3}}},           // a caret gives its line
        {u"ab\ncd\nef", {4, 100}, {3, 5}, {{3, 3}, {6, 2}}}, // clamped into the text
        {u"ab\r\ncd", {0, 3}, {0, 4}, {{0, 4}}},             // ends on the CR: the LF comes along
        {u"ab\r\ncd", {0, 6}, {0, 6}, {{0, 4}, {4, 2}}},
        {u"ab\n", {3, 0}, {3, 0}, {{3, 0}}}, // caret on the empty last line
        {u"a\u2028b\u2029c", {0, 5}, {0, 5}, {{0, 2}, {2, 2}, {4, 1}}},
    };
    for (const Case& c : cases) {
        const QStringView text(c.text);
        SCOPED_TRACE(visible(text) + " range " + std::to_string(c.range.location) + "+"
                     + std::to_string(c.range.length));
        EXPECT_EQ(Platform::lineRange(text, c.range), c.expected);
        EXPECT_EQ(Platform::lineRanges(text, c.range), c.lines);
    }
}

TEST(Lines, EnumerationWalksEveryLineOnce)
{
    struct Case {
        const char16_t* text;
        LineEnds ends;
        QList<TextRange> lines;
    };
    const Case cases[] = {
        {u"", LineEnds::All, {}},
        {u"x", LineEnds::All, {{0, 1}}},
        {u"a\nb", LineEnds::All, {{0, 2}, {2, 1}}},
        {u"a\nb\n", LineEnds::All, {{0, 2}, {2, 2}}}, // no empty line after the final break
        {u"a\r\nb\rc\u2028d\u0085e\u2029", LineEnds::All, {{0, 3}, {3, 2}, {5, 2}, {7, 2}, {9, 2}}},
        {u"\r\n\r\n", LineEnds::All, {{0, 2}, {2, 2}}},
        {u"a\r\nb\rc\n", LineEnds::LineFeed, {{0, 3}, {3, 4}}},
        {u"\n\n", LineEnds::LineFeed, {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const QStringView text(c.text);
        SCOPED_TRACE(visible(text));
        QList<TextRange> walked;
        for (LineBounds line : Lines(text, c.ends)) {
            walked.append(line.range());
            // Each line's terminator is exactly what follows its contents.
            EXPECT_EQ(line.terminatorRange().end(), line.end);
        }
        EXPECT_EQ(walked, c.lines);
        EXPECT_EQ(Lines(text, c.ends).toList().size(), c.lines.size());
    }
}

TEST(Lines, EveryPositionLiesInTheLineThatHoldsIt)
{
    // Invariant over a mixed text: lines tile the text, and every position of
    // a line (terminator included) answers that same line.
    // Lines of every length around the eight-unit steps long lines are
    // skipped in, with the separators near the chunk edges.
    QString text = QStringLiteral("one\r\ntwo\rthree\u2028\u2029\n\u0085four😀\r\n");
    for (int length = 0; length < 40; ++length)
        text += QString(length, QChar(length % 3 == 0 ? u'\u2027' : u'x'))
                + (length % 2 ? QStringLiteral("\r\n") : QStringLiteral("\u2029"));
    // The unit-by-unit answer.
    const auto reference = [&](qsizetype p, LineEnds ends) {
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        if (ends == LineEnds::All && p > 0 && p < text.size() && units[p] == u'\n' && units[p - 1] == u'\r')
            --p;
        qsizetype start = p;
        while (start > 0 && !isLineTerminator(units[start - 1], ends))
            --start;
        qsizetype contentsEnd = p;
        while (contentsEnd < text.size() && !isLineTerminator(units[contentsEnd], ends))
            ++contentsEnd;
        qsizetype end = contentsEnd;
        if (end < text.size()) {
            ++end;
            if (ends == LineEnds::All && units[contentsEnd] == u'\r' && end < text.size() && units[end] == u'\n')
                ++end;
        }
        return LineBounds{start, contentsEnd, end};
    };
    for (const LineEnds ends : {LineEnds::All, LineEnds::LineFeed}) {
        for (qsizetype p = 0; p <= text.size(); ++p)
            ASSERT_EQ(Platform::lineBounds(text, p, ends), reference(p, ends)) << "position " << p;
        qsizetype expectedStart = 0;
        for (LineBounds line : Lines(text, ends)) {
            EXPECT_EQ(line.start, expectedStart);
            for (qsizetype p = line.start; p < line.end; ++p)
                ASSERT_EQ(Platform::lineBounds(text, p, ends), line) << "position " << p;
            expectedStart = line.end;
        }
        EXPECT_EQ(expectedStart, text.size());
    }
}

// CR LF and a lone CR become one LF each; no other separator changes.
TEST(Lines, WithLineFeedsMakesEveryCarriageReturnBreakALineFeed)
{
    struct Case {
        QString text;
        QString unified;
    };
    const Case cases[] = {
        {u"a\r\nb\r\n"_qs, u"a\nb\n"_qs},
        {u"a\rb\r"_qs, u"a\nb\n"_qs},
        {u"a\r\r\nb"_qs, u"a\n\nb"_qs},
        {u"a\n\rb"_qs, u"a\n\nb"_qs},
        {u"a\u2028b\u0085c\u2029"_qs, u"a\u2028b\u0085c\u2029"_qs},
        {u""_qs, u""_qs},
    };
    for (const Case& row : cases)
        EXPECT_EQ(visible(Platform::withLineFeeds(row.text)), visible(row.unified)) << visible(row.text);
}
