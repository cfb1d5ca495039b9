#include "ParserTestSupport.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;

// "full c<content> q<depth> i<indent> [markers] «text»" plus " blank".
std::vector<std::string> describeLines(const BlockTokenizer::SourceLines& lines)
{
    std::vector<std::string> result;
    for (const BlockTokenizer::SourceLine& line : lines.lines) {
        QString visible = line.text.toString();
        visible.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
        QString row = QStringLiteral("%1 c%2 q%3 i%4 %5 «%6»")
                          .arg(range(line.fullRange()), range(line.contentRange()))
                          .arg(line.quoteDepth)
                          .arg(line.indent)
                          .arg(ranges(lines.quoteMarkersOf(line)), visible);
        if (line.isBlank())
            row += QStringLiteral(" blank");
        result.push_back(row.toStdString());
    }
    return result;
}

std::vector<std::string> splitLines(const QString& text)
{
    return describeLines(BlockTokenizer::split(text));
}

struct SplitCase {
    const char16_t* text;
    std::vector<std::string> lines;
};

TEST(SourceLineSplit, LinesTable)
{
    const SplitCase cases[] = {
        // Line ends: only LF ends a line; CRs before it are outside the content.
        {u"a\r\nb", {"0+3 c0+1 q0 i0 [] «a»", "3+1 c3+1 q0 i0 [] «b»"}},
        {u"\r", {"0+1 c0+0 q0 i0 [] «» blank"}},
        {u"a\rb\n", {"0+4 c0+3 q0 i0 [] «a\\rb»", "4+0 c4+0 q0 i0 [] «» blank"}},
        {u"a\r\r\nb", {"0+4 c0+1 q0 i0 [] «a»", "4+1 c4+1 q0 i0 [] «b»"}},
        {u"a\n", {"0+2 c0+1 q0 i0 [] «a»", "2+0 c2+0 q0 i0 [] «» blank"}},
        {u"a", {"0+1 c0+1 q0 i0 [] «a»"}},
        {u"", {"0+0 c0+0 q0 i0 [] «» blank"}},
        {u"\n\n", {"0+1 c0+0 q0 i0 [] «» blank", "1+1 c1+0 q0 i0 [] «» blank", "2+0 c2+0 q0 i0 [] «» blank"}},
        // ">" markers: with and without a space, merged runs, not after indentation.
        {u"> > x", {"0+5 c4+1 q2 i0 [0+2 2+2] «x»"}},
        {u">>x", {"0+3 c2+1 q2 i0 [0+1 1+1] «x»"}},
        {u">  x", {"0+4 c2+2 q1 i1 [0+2] « x»"}},
        {u">\tx", {"0+3 c1+2 q1 i4 [0+1] «\\tx»"}},
        {u" > x", {"0+4 c0+4 q0 i1 [] « > x»"}},
        {u"> ", {"0+2 c2+0 q1 i0 [0+2] «» blank"}},
        {u">\r\n> a", {"0+3 c1+0 q1 i0 [0+1] «» blank", "3+3 c5+1 q1 i0 [3+2] «a»"}},
        {u"> - item", {"0+8 c2+6 q1 i0 [0+2] «- item»"}},
        // Indentation: a tab counts 4, a space 1; other spaces make a line blank but no indent.
        {u"\t  - a", {"0+6 c0+6 q0 i6 [] «\\t  - a»"}},
        {u"\u3000\u00A0", {"0+2 c0+2 q0 i0 [] «\u3000\u00A0» blank"}},
    };
    for (const SplitCase& row : cases)
        EXPECT_EQ(splitLines(QString::fromUtf16(row.text)), row.lines) << QString::fromUtf16(row.text).toStdString();
}

// A re-parse splits only the lines from one line start up to the first line
// at or after a bound: they must be those lines of the whole note, the last
// one running past the bound included, wherever the line feeds fall within
// the units the search takes at once.
TEST(SourceLineSplit, PartOfTheTextGivesTheSameLines)
{
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QString(i * 7 % 37, QLatin1Char(i % 3 == 0 ? 'x' : ' '));
        text += i % 5 == 0 ? QStringLiteral("> q\r\n") : QStringLiteral("\n");
    }
    text += QStringLiteral("last line without a line feed");
    const BlockTokenizer::SourceLines whole = BlockTokenizer::split(text);
    const std::vector<std::string> all = describeLines(whole);
    for (size_t first = 0; first < whole.lines.size(); first += 3) {
        const qsizetype from = whole.lines[first].start;
        for (qsizetype to : {from, from + 1, from + 17, from + 100, text.size() - 1, text.size()}) {
            to = std::min(to, text.size());
            size_t end = first + 1;
            while (end < whole.lines.size() && whole.lines[end].start < to)
                ++end;
            const std::vector<std::string> expected(all.begin() + qsizetype(first), all.begin() + qsizetype(end));
            EXPECT_EQ(describeLines(BlockTokenizer::split(text, from, to)), expected)
                << "from " << from << " to " << to;
        }
    }
}

// A long note's lines are made in room guessed from samples of its text:
// where the samples meet long lines and the rest is short ones, the guess
// falls short and the table must grow to every line, and where they meet
// short lines only, the room left over must hold no line.
TEST(SourceLineSplit, ALongNoteHasEveryLineWhateverItsSamplesHold)
{
    const auto lineStarts = [](const QString& text) {
        std::vector<qsizetype> starts{0};
        for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
            starts.push_back(at + 1);
        return starts;
    };
    QString longThenShort;
    for (int i = 0; i < 16; ++i)
        longThenShort += QString(4096, QLatin1Char('x')) + QString(4096, QLatin1Char('\n'));
    QString shortThenLong;
    for (int i = 0; i < 16; ++i)
        shortThenLong += QStringLiteral("a\n").repeated(2048) + QString(4096, QLatin1Char('y'));
    for (const QString& text : {longThenShort, shortThenLong}) {
        const BlockTokenizer::SourceLines split = BlockTokenizer::split(text);
        std::vector<qsizetype> starts;
        for (const BlockTokenizer::SourceLine& line : split.lines)
            starts.push_back(line.start);
        EXPECT_EQ(starts, lineStarts(text));
        EXPECT_EQ(split.lines.back().end(), text.size());
    }
}

// Line feeds are looked for in windows of 64 units kept from line to line:
// every line must end where the text's own line feed is, whether it falls
// on a window's first or last unit, past the last whole window, or a line
// spans several windows.
TEST(SourceLineSplit, LineFeedsAnywhereAroundTheSearchWindows)
{
    const auto lineStarts = [](const QString& text) {
        std::vector<qsizetype> starts{0};
        for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
            starts.push_back(at + 1);
        return starts;
    };
    for (qsizetype length : {63, 64, 65, 127, 128, 129, 200}) {
        for (qsizetype feed = 0; feed < length; ++feed) {
            // One line feed at `feed`, and another a window and a bit later.
            QString text(length, QLatin1Char('x'));
            text[feed] = u'\n';
            if (feed + 70 < length)
                text[feed + 70] = u'\n';
            std::vector<qsizetype> starts;
            for (const BlockTokenizer::SourceLine& line : BlockTokenizer::split(text).lines)
                starts.push_back(line.start);
            EXPECT_EQ(starts, lineStarts(text)) << "length " << length << ", line feed at " << feed;
        }
    }
}

} // namespace
