// Invariants of the inline spans over random and adversarial notes.

#include "InlineTestSupport.h"

#include <MarkdownEngine/Parser/InlineScanning.h>

#include <gtest/gtest.h>

#include <random>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;

namespace {

// Every range inside the text and inside its parent; the children of a
// span cover its content range with no gap and no overlap; text spans carry
// nothing. Returns the first fault found, or an empty text.
QString checkSpan(const MarkdownInline& span, TextRange parent, qsizetype textLength)
{
    const auto inside = [](TextRange inner, TextRange outer) {
        return inner.location >= outer.location && inner.length >= 0 && inner.end() <= outer.end();
    };
    const QString where = InlineTest::describe({span});
    if (!inside(span.range, parent) || span.range.end() > textLength)
        return u"outside its parent: "_s + where;
    if (!inside(span.contentRange, span.range))
        return u"content outside the span: "_s + where;
    for (const TextRange& marker : span.markerRanges)
        if (!inside(marker, span.range))
            return u"marker outside the span: "_s + where;
    if (span.kind.is<MarkdownInlineKinds::Text>() && (!span.markerRanges.isEmpty() || !span.children.isEmpty()))
        return u"text span with markers or children: "_s + where;
    if (span.children.isEmpty())
        return {};
    qsizetype cursor = span.contentRange.location;
    for (const MarkdownInline& child : span.children) {
        if (child.range.location != cursor)
            return u"children leave a gap or overlap: "_s + where;
        if (QString fault = checkSpan(child, span.contentRange, textLength); !fault.isEmpty())
            return fault;
        cursor = child.range.end();
    }
    if (cursor != span.contentRange.end())
        return u"children stop short of the content's end: "_s + where;
    return {};
}

// The spans cover `range` exactly; `spans` is consumed from `next`.
QString checkCover(const MarkdownInlineList& spans, qsizetype& next, TextRange range, qsizetype textLength)
{
    qsizetype cursor = range.location;
    while (cursor < range.end()) {
        if (next >= spans.size())
            return u"spans stop at %1 before %2"_s.arg(cursor).arg(range.end());
        const MarkdownInline& span = spans[next++];
        if (span.range.location != cursor || span.range.isEmpty())
            return u"gap or overlap at %1: "_s.arg(cursor) + InlineTest::describe({span});
        if (QString fault = checkSpan(span, range, textLength); !fault.isEmpty())
            return fault;
        cursor = span.range.end();
    }
    return {};
}

// Every block's merged spans cover its content (each cell for a table).
QString checkDocument(const MarkdownDocument& document)
{
    const qsizetype length = document.text().size();
    for (const MarkdownBlockPointer& block : document.blocks()) {
        const MarkdownBlockKind& kind = block->kind();
        qsizetype next = 0;
        QString fault;
        if (const auto* table = kind.as<MarkdownBlockKinds::Table>()) {
            for (const MarkdownTableRows::Row row : table->table.rows)
                for (const MarkdownTableCell& cell : row)
                    if (fault.isEmpty())
                        fault = checkCover(block->inlines(), next, cell.range, length);
        } else if (kind.isFence() || kind.is<MarkdownBlockKinds::FrontMatter>()
                   || kind.is<MarkdownBlockKinds::LatexBlock>()) {
            if (!block->inlines().isEmpty())
                fault = u"spans in a block that takes none"_s;
        } else {
            const TextRange content = block->contentRange();
            fault = checkCover(block->inlines(), next, content.intersection({0, length}).value_or(TextRange{}), length);
        }
        if (fault.isEmpty() && next != block->inlines().size() && !kind.isFence())
            fault = u"spans beyond the block's content"_s;
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

QString randomNote(std::mt19937& random)
{
    static const QStringList pieces = {
        u"*"_s,      u"_"_s,  u"**"_s,  u"`"_s,      u"``"_s,      u"```"_s,     u"["_s,          u"]"_s,
        u"("_s,      u")"_s,  u"!["_s,  u"[["_s,     u"]]"_s,      u"[^"_s,      u"|"_s,          u"$"_s,
        u"$$"_s,     u"\\"_s, u"\\("_s, u"\\)"_s,    u"<"_s,       u">"_s,       u"=="_s,         u"~~"_s,
        u"a"_s,      u"bc"_s, u" "_s,   u" "_s,      u"\n"_s,      u"\r\n"_s,    u"\n\n"_s,       u"- "_s,
        u"# "_s,     u"> "_s, u"1. "_s, u"#tag"_s,   u"http://"_s, u"mailto:"_s, u"\U0001F600"_s, u"e\u0301"_s,
        u"\u6F22"_s, u"'"_s,  u"\""_s,  u"\u3000"_s, u"|---|"_s,   u":::"_s,     u"[x]: /u\n"_s,  u"\t"_s,
    };
    std::uniform_int_distribution<int> count(0, 80);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString note;
    for (int n = count(random); n > 0; --n)
        note += pieces[pick(random)];
    return note;
}

} // namespace

TEST(InlineProperties, RandomNotesAreCoveredWithoutGapsOrOverlaps)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 3000; ++round) {
        const QString note = randomNote(random);
        const MarkdownDocument document = MarkdownDocument::parse(note);
        const QString fault = checkDocument(document);
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString() << "\nin: " << note.toStdString();
    }
}

// The closers found by one sweep per block equal a search from each opener,
// for every end a nested scan may use.
TEST(InlineProperties, SweptClosersEqualDirectSearches)
{
    std::mt19937 random(7);
    static const QStringList pieces = {u"["_s, u"]"_s, u"("_s, u")"_s, u"\\"_s, u"\n"_s, u"a"_s, u"\\["_s, u"\\("_s};
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int n = 0; n < 30; ++n)
            text += pieces[pick(random)];
        const InlineParser::Context context = InlineTest::context(text);
        InlineScanning::Shared shared(context, {0, text.size()});
        for (qsizetype end = 0; end <= text.size(); end += 3) {
            for (qsizetype at = 0; at < end; ++at) {
                if (text[at] == u'[') {
                    ASSERT_EQ(shared.bracketCloser(at, end), InlineParser::matchingBracket(at, end, context))
                        << text.toStdString() << " at " << at << " end " << end;
                }
                if (text[at] == u'(') {
                    ASSERT_EQ(shared.parenCloser(at, end), InlineParser::matchingParen(at, end, context))
                        << text.toStdString() << " at " << at << " end " << end;
                }
            }
        }
    }
}

// The code spans of backtick-heavy notes (where most searches fail, so the
// run index takes over from the direct search) equal a plain reading: an
// opener is tried at every backtick, and its closer is the next maximal run
// of its length.
TEST(InlineProperties, IndexedCodeSpansEqualAPlainReading)
{
    const auto plainReading = [](const QString& text) {
        QStringList spans;
        const qsizetype end = text.size();
        for (qsizetype i = 0; i < end;) {
            if (text[i] != u'`') {
                ++i;
                continue;
            }
            qsizetype runEnd = i;
            while (runEnd < end && text[runEnd] == u'`')
                ++runEnd;
            std::optional<qsizetype> closer;
            for (qsizetype k = runEnd; k < end && runEnd < end && !closer;) {
                qsizetype m = k;
                while (m < end && text[m] == u'`')
                    ++m;
                if (m == k)
                    ++k;
                else if (m - k == runEnd - i)
                    closer = k;
                else
                    k = m;
            }
            if (!closer) {
                i = runEnd;
                continue;
            }
            spans << u"%1+%2"_s.arg(i).arg(*closer + (runEnd - i) - i);
            i = *closer + (runEnd - i);
        }
        return spans.join(u' ');
    };
    std::mt19937 random(17);
    static const QStringList pieces = {u"`"_s, u"``"_s, u"```"_s, u"a"_s, u" "_s};
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    for (int round = 0; round < 3000; ++round) {
        QString text = u"x"_s;
        for (int n = 0; n < 40; ++n)
            text += pieces[pick(random)];
        QStringList found;
        for (const MarkdownInline& span : InlineTest::parseWhole(text))
            if (span.kind.is<MarkdownInlineKinds::Code>())
                found << u"%1+%2"_s.arg(span.range.location).arg(span.range.length);
        ASSERT_EQ(found.join(u' '), plainReading(text)) << text.toStdString();
    }
}

TEST(InlineProperties, NestingIsBounded)
{
    const int levels = 200;
    const QString text = u"*a "_s.repeated(levels) + u"b"_s + u" a*"_s.repeated(levels);
    const MarkdownInlineList spans = InlineTest::parseWhole(text);
    ASSERT_EQ(spans.size(), 1);
    int depth = 0;
    const MarkdownInline* span = &spans[0];
    while (span->kind.is<MarkdownInlineKinds::Emphasis>()) {
        ++depth;
        ASSERT_FALSE(span->children.isEmpty());
        span = span->children.size() == 3 ? &span->children[1] : &span->children[0];
    }
    EXPECT_EQ(depth, InlineParser::maximumNestingDepth + 1);
    // Below the bound the content is one text span.
    EXPECT_TRUE(span->kind.is<MarkdownInlineKinds::Text>());
    EXPECT_GT(span->range.length, 100);
}

// The parse's own pipeline (spans buffered on the stack, then in a list;
// gap spans dropped once a delimiter is met; the merge counted before it is
// made) equals the three steps run one by one as written: the atom scan,
// emphasis matching with the scan's claims, and the plain merge. Blocks
// long enough to hold far more spans than the stack keeps.
TEST(InlineProperties, ParseEqualsTheStepsRunOneByOne)
{
    std::mt19937 random(41);
    static const QStringList pieces = {
        u"*"_s,   u"_"_s,          u"**"_s,   u"***"_s, u"\\*"_s,     u"\\_"_s,   u"`c`"_s,
        u"`"_s,   u"[l](u)"_s,     u"[l]("_s, u"[r]"_s, u"![i](p)"_s, u"[[w]]"_s, u"[^f]"_s,
        u"<b>"_s, u"<http://x>"_s, u"$m$"_s,  u"$"_s,   u"==h=="_s,   u"=="_s,    u"~~s~~"_s,
        u"~~"_s,  u"a"_s,          u"bc"_s,   u" "_s,   u" "_s,       u"."_s,     u"\n"_s,
    };
    std::uniform_int_distribution<int> count(0, 400);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int n = count(random); n > 0; --n)
            text += pieces[pick(random)];
        const InlineParser::Context context = InlineTest::context(text, {}, {{u"r"_s, u"/r"_s}});
        const TextRange whole{0, text.size()};
        InlineParser::ClaimedIndex claimed;
        const MarkdownInlineList atoms = InlineParser::scanAtoms(whole, context, claimed);
        const MarkdownInlineList emphasis = InlineParser::matchEmphasis(whole, context, claimed);
        const MarkdownInlineList stepByStep = InlineParser::merged(atoms, emphasis, whole);
        const MarkdownInlineList parsed = InlineParser::parse(whole, context);
        ASSERT_EQ(InlineTest::describe(parsed, true).toStdString(),
                  InlineTest::describe(stepByStep, true).toStdString())
            << "\nin: " << text.toStdString();
    }
}

// The nested parse as the steps read: the content of every link,
// strikethrough and highlight scanned and matched again, down to the nesting
// bound; emphasis holds its content as the range's one pass over the runs
// paired them, and what that holds is read the same way. The parse makes
// nested emphasis from its one scan instead; the spans must not differ.
void readAsWritten(MarkdownInlineList& spans, const InlineParser::Context& context, int level);

MarkdownInlineList nestedAsWritten(TextRange range, const InlineParser::Context& context, int level)
{
    InlineParser::ClaimedIndex claimed;
    const MarkdownInlineList atoms = InlineParser::scanAtoms(range, context, claimed);
    const MarkdownInlineList emphasis = InlineParser::matchEmphasis(range, context, claimed);
    MarkdownInlineList spans = InlineParser::merged(atoms, emphasis, range);
    readAsWritten(spans, context, level);
    return spans;
}

void readAsWritten(MarkdownInlineList& spans, const InlineParser::Context& context, int level)
{
    for (MarkdownInline& span : spans) {
        namespace K = MarkdownInlineKinds;
        const MarkdownInlineKind& kind = span.kind;
        if (kind.is<K::Emphasis>()) {
            readAsWritten(span.children, context, level + 1);
            continue;
        }
        if (!(kind.is<K::Link>() || kind.is<K::Strikethrough>() || kind.is<K::Highlight>()))
            continue;
        // A bare address (a link without markers) holds its text as written.
        if (kind.is<K::Link>() && span.markerRanges.isEmpty())
            continue;
        if (span.contentRange.isEmpty()) {
            span.children = {};
        } else if (level >= InlineParser::maximumNestingDepth) {
            MarkdownInline text;
            text.range = text.contentRange = span.contentRange;
            span.children = {text};
        } else {
            // A link's text is parsed as link text: bare addresses stay text there.
            InlineParser::Context inner = context;
            inner.insideLinkText = inner.insideLinkText || kind.is<K::Link>();
            span.children = nestedAsWritten(span.contentRange, inner, level + 1);
        }
    }
}

TEST(InlineProperties, NestedEmphasisEqualsAParseOfEachContent)
{
    std::mt19937 random(5);
    static const QStringList pieces = {u"*"_s, u"_"_s,  u"**"_s,   u"***"_s, u"a"_s, u"b"_s,     u" "_s,  u" "_s,
                                       u"."_s, u"("_s,  u")"_s,    u"\\*"_s, u"`c`"_s, u"[l](u)"_s, u"[l"_s, u"~~"_s,
                                       u"=="_s, u"$"_s, u"*a "_s, u" b*"_s, u"_a "_s, u" b_"_s,
                                       u"]"_s, u"`"_s, u"[[w]]"_s, u"![i](u)"_s, u"<a>"_s, u"$x$"_s,
                                       u"#t"_s, u"www.a.b"_s, u"\\"_s, u"\n"_s};
    std::uniform_int_distribution<int> count(1, 300);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    for (int round = 0; round < 300; ++round) {
        QString text;
        for (int n = count(random); n > 0; --n)
            text += pieces[pick(random)];
        const InlineParser::Context context = InlineTest::context(text);
        const TextRange whole{0, text.size()};
        ASSERT_EQ(InlineTest::describe(InlineParser::parse(whole, context), true).toStdString(),
                  InlineTest::describe(nestedAsWritten(whole, context, 0), true).toStdString())
            << "\nin: " << text.toStdString();
    }
}

// Adversarial blocks parse to the expected spans without crashing; their
// time per megabyte is measured in bench/InlineParserBench.
TEST(InlineProperties, AdversarialBlocks)
{
    const auto count = [](const MarkdownDocument& document, auto is) {
        qsizetype n = 0;
        for (const MarkdownInline& span : document.inlines())
            n += is(span.kind) ? 1 : 0;
        return n;
    };
    const auto isKind
        = [](auto tag) { return [](const MarkdownInlineKind& kind) { return kind.is<decltype(tag)>(); }; };
    namespace K = MarkdownInlineKinds;

    const auto parsed = [](const QString& text) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        const QString fault = checkDocument(document);
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        return document;
    };

    {
        const MarkdownDocument document = parsed(u"["_s.repeated(10000));
        ASSERT_EQ(document.blocks().size(), 1);
        EXPECT_EQ(InlineTest::describe(document.blocks()[0]->inlines()).toStdString(), "text[0+10000]");
    }
    {
        QString increasing, decreasing;
        for (int run = 1; run <= 150; ++run) {
            increasing += u"`"_s.repeated(run) + u"a"_s;
            decreasing += u"`"_s.repeated(151 - run) + u"a"_s;
        }
        EXPECT_EQ(count(parsed(increasing), isKind(K::Code{})), 0);
        // A run that opens nothing is text as a whole: its tail closes on
        // no shorter run.
        EXPECT_EQ(count(parsed(decreasing), isKind(K::Code{})), 0);
        EXPECT_EQ(count(parsed(u"`"_s.repeated(10000)), isKind(K::Code{})), 0);
        EXPECT_EQ(count(parsed(u"`a"_s.repeated(5001)), isKind(K::Code{})), 2500);
    }
    EXPECT_EQ(count(parsed(u"\\*"_s.repeated(20000)), isKind(K::Escape{})), 20000);
    {
        const MarkdownDocument document = parsed(u"a\n"_s.repeated(20000));
        ASSERT_EQ(document.blocks().size(), 1);
        EXPECT_EQ(InlineTest::describe(document.blocks()[0]->inlines()).toStdString(), "text[0+39999]");
    }
    EXPECT_EQ(count(parsed(u"*em* `c` [l](u) \\* $m$ "_s.repeated(2000)), isKind(K::Emphasis{})), 2000);
    EXPECT_EQ(count(parsed(u"$a"_s.repeated(5000)), isKind(K::Latex{})), 2500);
    EXPECT_EQ(count(parsed(u"==a"_s.repeated(5000)), isKind(K::Highlight{})), 2500);
    EXPECT_EQ(count(parsed(u"\\(a"_s.repeated(5000)), isKind(K::Escape{})), 5000);
    EXPECT_EQ(count(parsed(u"<"_s.repeated(10000) + u"a>"_s), isKind(K::Html{})), 1);
    EXPECT_EQ(count(parsed(u"[a]("_s.repeated(3000)), isKind(K::Link{})), 0);
    EXPECT_EQ(count(parsed(u"[["_s.repeated(5000) + u"a"_s + u"]]"_s.repeated(5000)), isKind(K::WikiLink{})), 1);
    EXPECT_EQ(count(parsed(u"*a "_s.repeated(5000) + u"b"_s + u" a*"_s.repeated(5000)), isKind(K::Emphasis{})),
              InlineParser::maximumNestingDepth + 1);
    {
        const int levels = 2000;
        const MarkdownDocument document = parsed(u"!["_s.repeated(levels) + u"x"_s + u"](y)"_s.repeated(levels));
        ASSERT_EQ(document.blocks()[0]->inlines().size(), 1);
        const auto* image = document.blocks()[0]->inlines()[0].kind.as<K::Image>();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->source, u"y"_s);
        EXPECT_FALSE(image->alt.isEmpty());
    }
    {
        // Labels longer than every defined one are never lower-cased.
        const QString text = u"[ "_s.repeated(3000) + u"[a]"_s + u" ]"_s.repeated(3000);
        EXPECT_EQ(count(parsed(u"[a]: /a\n\n"_s + text), isKind(K::Link{})), 1);
    }
}

namespace {

// Inputs that once cost far more than eight times as much at eight times
// the size (nested emphasis rescanned at every level). Their cost at 50 KB
// and eight times it is measured in InlineParserBench (KelvoScaled); here
// each parses whole at 200,000 units, as one paragraph.
TEST(InlineProperties, AdversarialLinesParseWhole)
{
    const struct {
        const char* name;
        QString text;
    } rows[] = {
        {"nested stars", u"*a "_s.repeated(200'000 / 6) + u"b* "_s.repeated(200'000 / 6)},
        {"nested underscores", u"_a "_s.repeated(200'000 / 6) + u"b_ "_s.repeated(200'000 / 6)},
        {"underscores in a word", u"_a"_s.repeated(200'000 / 2)},
        {"wiki link openers", u"[[a"_s.repeated(200'000 / 3)},
    };
    for (const auto& row : rows) {
        const MarkdownDocument document = MarkdownDocument::parse(row.text);
        EXPECT_EQ(document.blocks().size(), 1) << row.name;
    }
}

} // namespace
