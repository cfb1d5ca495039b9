// The spans of a block after an edit, taken over from its spans before it,
// against a fresh parse of the edited text.

#include "InlineTestSupport.h"

#include <Support/RandomEdits.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;

namespace {

const QHash<QString, QString> definitions{{u"ref"_s, u"/r"_s}, {u"refx"_s, u"/rx"_s}, {u"a b"_s, u"/ab"_s}};

// A marker planted in the previous spans' first span (a code span at the
// start of every text here): it survives only when the spans are taken over.
const QString planted = u"planted"_s;

InlineParser::Edit inlineEdit(const QString& before, const RandomEdits::Edit& edit)
{
    const qsizetype location = std::clamp<qsizetype>(edit.location, 0, before.size());
    const qsizetype removed = std::clamp<qsizetype>(edit.removed, 0, before.size() - location);
    return InlineParser::Edit{location, removed, edit.inserted.size()};
}

struct Reparsed {
    MarkdownInlineList spans;
    bool takenOver = false;
    // What the reparse said it made again, and whether every other span is
    // the previous one, moved.
    std::optional<TextRange> remade;
    bool othersMoved = false;
};

// Whether `made` is `previous` but for the span at `remade`, those after it
// moved by delta.
bool onlyRemadeDiffers(const MarkdownInlineList& previous, const MarkdownInlineList& made, TextRange remade,
                       qsizetype delta)
{
    if (previous.size() != made.size())
        return false;
    const auto at
        = std::find_if(made.begin(), made.end(), [&](const MarkdownInline& span) { return span.range == remade; });
    if (at == made.end())
        return false;
    const qsizetype index = at - made.begin();
    for (qsizetype other = 0; other < made.size(); ++other) {
        if (other == index)
            continue;
        MarkdownInline moved = previous[other];
        if (other > index)
            moved.shift(delta);
        if (!(moved == made[other]))
            return false;
    }
    return true;
}

// The spans of the whole of `after` made from `spans`, those of the whole of
// `before`.
Reparsed reparsed(const QString& before, MarkdownInlineList spans, const RandomEdits::Edit& edit, const QString& after)
{
    const bool plant = !spans.isEmpty() && spans[0].kind.is<MarkdownInlineKinds::Code>();
    if (plant)
        spans[0].kind = MarkdownInlineKinds::Code{planted};
    const InlineParser::Context context = InlineTest::context(after, {}, definitions);
    const MarkdownInlineList previous = spans;
    Reparsed result;
    const InlineParser::Edit inlineEdited = inlineEdit(before, edit);
    const QStringView removed = QStringView(before).sliced(inlineEdited.location, inlineEdited.removed);
    result.spans = InlineParser::reparse(TextRange{0, after.size()}, context,
                                         InlineParser::Previous{removed, TextRange{0, before.size()}, std::move(spans)},
                                         inlineEdited, &result.remade);
    result.othersMoved
        = result.remade && onlyRemadeDiffers(previous, result.spans, *result.remade, after.size() - before.size());
    const auto* code = result.spans.isEmpty() ? nullptr : result.spans[0].kind.as<MarkdownInlineKinds::Code>();
    if (plant && code && code->code == planted) {
        result.spans[0].kind = MarkdownInlineKinds::Code{};
        result.takenOver = true;
    }
    return result;
}

// Replays the edits, each made from the spans the previous one gave; the
// first difference from a fresh parse, if any.
std::optional<std::string> firstDifference(const QString& start, const std::vector<RandomEdits::Edit>& edits,
                                           int* takenOver = nullptr)
{
    QString text = start;
    MarkdownInlineList spans = InlineTest::parseWhole(text, {}, definitions);
    for (std::size_t step = 0; step < edits.size(); ++step) {
        const QString after = RandomEdits::applied(text, edits[step]);
        Reparsed made = reparsed(text, std::move(spans), edits[step], after);
        const MarkdownInlineList fresh = InlineTest::parseWhole(after, {}, definitions);
        if (!std::equal(made.spans.begin(), made.spans.end(), fresh.begin(), fresh.end()))
            return "after edit " + std::to_string(step) + " of " + RandomEdits::quoted(after).substr(0, 400)
                   + "\nmade:  " + InlineTest::describe(made.spans, true).toStdString()
                   + "\nfresh: " + InlineTest::describe(fresh, true).toStdString();
        if (made.takenOver != made.remade.has_value() || (made.remade && !made.othersMoved))
            return "after edit " + std::to_string(step) + " of " + RandomEdits::quoted(after).substr(0, 400)
                   + "\nthe span said to be made again is not the only one changed";
        if (takenOver && made.takenOver)
            ++*takenOver;
        spans = std::move(made.spans);
        text = after;
    }
    return std::nullopt;
}

// Pieces of a long paragraph: words, and every inline construct whole or
// in halves, so that edits open, close and pair them across the text.
const QStringList& pieces()
{
    static const QStringList list{
        u"word"_s,
        u"other"_s,
        u"Ünïcødé"_s,
        u"\U0001F600"_s,
        u"12"_s,
        u"*"_s,
        u"**"_s,
        u"_"_s,
        u"__"_s,
        u"***"_s,
        u"*it*"_s,
        u"**bold**"_s,
        u"_un_"_s,
        u"`"_s,
        u"``"_s,
        u"`code`"_s,
        u"```js x```"_s,
        u"$x$"_s,
        u"$$y$$"_s,
        u"$5"_s,
        u"\\(a\\)"_s,
        u"["_s,
        u"]"_s,
        u"("_s,
        u")"_s,
        u"[text](url)"_s,
        u"[t](u \"title\")"_s,
        u"[ref]"_s,
        u"[re"_s,
        u"f]"_s,
        u"[Ref][ref]"_s,
        u"[x][]"_s,
        u"[[wiki|shown]]"_s,
        u"[["_s,
        u"]]"_s,
        u"[^1]"_s,
        u"![alt](p.png)"_s,
        u"<b>"_s,
        u"</b>"_s,
        u"<http://a.b>"_s,
        u"<"_s,
        u">"_s,
        u"~~s~~"_s,
        u"~~"_s,
        u"==h=="_s,
        u"=="_s,
        u"\\*"_s,
        u"\\"_s,
        u"!"_s,
        u"."_s,
        u","_s,
        u":"_s,
        u"//"_s,
        u"\""_s,
        u"a:"_s,
        u"\n"_s,
    };
    return list;
}

QString paragraph(QRandomGenerator& random, qsizetype length)
{
    static const QStringList separators{u" "_s, u" "_s, u" "_s, u""_s, u", "_s};
    // The code span that takes the planted marker.
    QString text = u"`s` "_s;
    static const QStringList words{u"word"_s, u"other"_s, u"Ünïcødé"_s, u"\U0001F600"_s, u"12"_s, u"#tag"_s};
    while (text.size() < length) {
        // Mostly prose, as in a note.
        text += random.bounded(3) == 0 ? pieces()[random.bounded(int(pieces().size()))]
                                       : words[random.bounded(int(words.size()))];
        text += separators[random.bounded(int(separators.size()))];
    }
    return text;
}

// Mostly what typing does (letters, spaces, a word deleted), sometimes a
// piece of syntax; never in the planted code span.
RandomEdits::Edit typingEdit(QRandomGenerator& random, const QString& text)
{
    static const QStringList typed{u"x"_s, u"e"_s, u" "_s,  u"ab"_s, u"é"_s, u"\U0001F600"_s,
                                   u"."_s, u":"_s, u"\""_s, u"/"_s,  u"-"_s, u"1"_s};
    const qsizetype location = 4 + random.bounded(int(text.size() - 4 + 1));
    RandomEdits::Edit edit{location, 0, {}};
    switch (random.bounded(8)) {
    case 0:
    case 1:
        edit.removed = random.bounded(1, 4);
        break;
    case 2:
        edit.inserted = pieces()[random.bounded(int(pieces().size()))];
        break;
    default:
        edit.inserted = typed[random.bounded(int(typed.size()))];
        if (random.bounded(5) == 0)
            edit.removed = 1;
        break;
    }
    return edit;
}

} // namespace

TEST(InlineReparse, EqualsAFreshParseAfterRandomEdits)
{
    QRandomGenerator random(49);
    const int rounds = RandomEdits::rounds(40);
    constexpr int editsPerRound = 60;
    int takenOver = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString start = paragraph(random, random.bounded(200, 3000));
        std::vector<RandomEdits::Edit> edits;
        QString text = start;
        for (int step = 0; step < editsPerRound; ++step) {
            edits.push_back(typingEdit(random, text));
            text = RandomEdits::applied(text, edits.back());
        }
        if (firstDifference(start, edits, &takenOver)) {
            ADD_FAILURE() << "round " << round << ": "
                          << RandomEdits::shrunk(start, edits,
                                                 [](const QString& s, const auto& e) { return firstDifference(s, e); });
            return;
        }
    }
    // Typing mostly keeps the spans; the rest fell back to a whole parse.
    EXPECT_GT(takenOver, rounds * editsPerRound / 4);
}

// One row per reason to take the spans over or to parse the range whole;
// "|" marks where the edit goes in the text before it.
TEST(InlineReparse, TakesSpansOverOnlyWhereTheEditCannotChangeThem)
{
    struct Row {
        const char* before;
        qsizetype removed;
        const char* inserted;
        bool takenOver;
    };
    const Row rows[] = {
        {"`s` plain te|xt", 0, "x", true},
        {"`s` plain te|xt", 2, "", true},
        {"`s` *it|alic* and **bo ld**", 0, "x", true},
        {"`s` **bold *in|ner* b**", 0, " ", true},
        {"`s` `co|de` after", 0, "x", true},
        {"`s` [te|xt](url) after", 0, "x", true},
        {"`s` [text](u|rl) after", 0, "x", true},
        {"`s` $x|y$ after", 0, "z", true},
        {"`s` ~~st|ruck~~ after", 0, "x", true},
        {"`s` [text](url) *a* te|xt", 0, "x", true},
        // The edit's own characters or its neighbours are syntax.
        {"`s` plain te|xt", 0, "*", false},
        {"`s` *italic|* text", 0, "x", false},
        {"`s` a \\|x", 0, "y", false},
        {"`s` a $|5 b$", 0, "x", false},
        {"`s` plain te|xt", 0, "\n", false},
        // A construct that reads its content may be open at the edit.
        {"`s` [re|] and more", 0, "f", false},
        {"`s` [r|f] and [more]", 0, "e", false},
        {"`s` [[wi| ki] and]] more", 0, "k", false},
        // One that finds no closer fails whatever its content.
        {"`s` [[wi| after", 0, "k", true},
        {"`s` [t](a b| after", 0, "c", true},
        {"`s` [longer te|xt than any label] more", 0, "x", true},
        {"`s` [[wi| ki, longer than any label] and] more", 0, "k", true},
        {"`s` <1a:|/b>", 0, "/", false},
        {"`s` <1a:|x//b>", 1, "", false},
        // The construct holding the edit is made again: taken when it keeps its extent.
        {"`s` <ab:|c> after", 0, "x", true},
        {"`s` [[wi| after]]", 0, "k", true},
        {"`s` [t](a b| after)", 0, "c", true},
        {"`s` [re|f] after", 1, "", false},
        // A bare address reads the word around it to find its ends.
        {"`s` see www.|x.org after", 0, "y", false},
        {"`s` see |xwww.x.org after", 1, "", false},
        {"`s` a|b www.x.org", 0, "c", true},
    };
    for (const Row& row : rows) {
        QString before = QString::fromUtf8(row.before);
        const qsizetype at = before.indexOf(u'|');
        before.remove(at, 1);
        const RandomEdits::Edit edit{at, row.removed, QString::fromUtf8(row.inserted)};
        const QString after = RandomEdits::applied(before, edit);
        const Reparsed made = reparsed(before, InlineTest::parseWhole(before, {}, definitions), edit, after);
        EXPECT_EQ(InlineTest::describe(made.spans, true),
                  InlineTest::describe(InlineTest::parseWhole(after, {}, definitions), true))
            << row.before;
        EXPECT_EQ(made.takenOver, row.takenOver) << row.before;
        EXPECT_EQ(made.remade.has_value(), row.takenOver) << row.before;
        EXPECT_EQ(made.othersMoved, row.takenOver) << row.before;
    }
}
