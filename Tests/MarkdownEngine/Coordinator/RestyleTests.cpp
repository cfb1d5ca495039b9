#include <MarkdownEngine/Coordinator/RestyleRanges.h>
#include <MarkdownEngine/Coordinator/RestyleScheduler.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <Platform/Text/TextStorage.h>

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::AttributedText;
using Platform::TextRange;

namespace {

// A stand-in for the text view: busy while composing, with or without storage.
struct FakeEditor {
    bool busy = false;
    bool hasStorage = true;
    int passes = 0;

    RestyleScheduler::Hooks hooks()
    {
        return {[this] { return hasStorage; }, [this] { return busy; }, [this] { ++passes; }};
    }
};

// One turn of the main queue: what was queued before this call runs.
void runOneTurn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

TEST(RestyleScheduler, ChangesOfOneTurnShareOnePass)
{
    FakeEditor editor;
    RestyleScheduler scheduler(editor.hooks());
    EXPECT_TRUE(scheduler.textDidChange());
    EXPECT_TRUE(scheduler.textDidChange());
    scheduler.scheduleRestyle();
    EXPECT_TRUE(scheduler.isScheduled());
    EXPECT_EQ(editor.passes, 0); // never at once
    runOneTurn();
    EXPECT_EQ(editor.passes, 1);
    EXPECT_FALSE(scheduler.isScheduled());
    runOneTurn();
    EXPECT_EQ(editor.passes, 1);

    // The next turn's change gets its own pass.
    scheduler.scheduleRestyle();
    runOneTurn();
    EXPECT_EQ(editor.passes, 2);
}

TEST(RestyleScheduler, RestyleNowMakesTheQueuedPassANoOp)
{
    FakeEditor editor;
    RestyleScheduler scheduler(editor.hooks());
    scheduler.scheduleRestyle();
    scheduler.restyleNow();
    EXPECT_EQ(editor.passes, 1);
    EXPECT_FALSE(scheduler.isScheduled());
    runOneTurn();
    EXPECT_EQ(editor.passes, 1);

    // A new line with a pass pending runs it before the next key.
    scheduler.scheduleRestyle();
    scheduler.newlineInserted();
    EXPECT_EQ(editor.passes, 2);
    runOneTurn();
    EXPECT_EQ(editor.passes, 2);
}

TEST(RestyleScheduler, PassDuringCompositionIsDroppedAndDoneAfterwards)
{
    FakeEditor editor;
    RestyleScheduler scheduler(editor.hooks());
    scheduler.scheduleRestyle();
    editor.busy = true; // an input method starts composing before the turn ends
    runOneTurn();
    EXPECT_EQ(editor.passes, 0);
    EXPECT_FALSE(scheduler.isScheduled());

    // Changes during the composition ask for nothing.
    EXPECT_FALSE(scheduler.textDidChange());
    EXPECT_FALSE(scheduler.markedTextDidChange());
    EXPECT_FALSE(scheduler.isScheduled());

    // The composition ends: the marked-text change asks again.
    editor.busy = false;
    EXPECT_TRUE(scheduler.markedTextDidChange());
    runOneTurn();
    EXPECT_EQ(editor.passes, 1);
}

TEST(RestyleScheduler, WithoutStorageOrObjectNothingRuns)
{
    FakeEditor editor;
    editor.hasStorage = false;
    {
        RestyleScheduler scheduler(editor.hooks());
        scheduler.scheduleRestyle();
        scheduler.restyleNow(); // no storage: the queued pass stays queued
        EXPECT_TRUE(scheduler.isScheduled());
        runOneTurn();
        EXPECT_EQ(editor.passes, 0);
        EXPECT_TRUE(scheduler.isScheduled());
    }
    // A queued pass dies with its scheduler.
    editor.hasStorage = true;
    auto scheduler = std::make_unique<RestyleScheduler>(editor.hooks());
    scheduler->scheduleRestyle();
    scheduler.reset();
    runOneTurn();
    EXPECT_EQ(editor.passes, 0);
}

TEST(RestyleScheduler, CompositionStartsOnStyledText)
{
    FakeEditor editor;
    RestyleScheduler scheduler(editor.hooks());
    scheduler.willBeginMarkedText();
    EXPECT_EQ(editor.passes, 0); // nothing pending: nothing to run
    scheduler.scheduleRestyle();
    scheduler.willBeginMarkedText();
    EXPECT_EQ(editor.passes, 1);
}

TEST(RestyleRanges, ChangedTextRange)
{
    struct Row {
        const char16_t* text;
        const char16_t* last;
        TextRange expected;
    };
    const Row rows[] = {
        {u"abc", u"abc", {0, 0}},  {u"abc", u"", {0, 3}},
        {u"", u"abc", {0, 0}},     {u"abXc", u"abc", {1, 3}}, // one unit of context on each side
        {u"Xabc", u"abc", {0, 2}}, {u"abcX", u"abc", {2, 2}},
        {u"ac", u"abc", {0, 2}},   {u"aaaa", u"aaa", {2, 2}}, // the suffix never overlaps the prefix
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        EXPECT_EQ(RestyleRanges::changedTextRange(QString::fromUtf16(row.text), QString::fromUtf16(row.last)),
                  row.expected);
    }
}

// Told where the edits went, the range is the one the whole compare finds,
// however wide the edited range; one that cannot hold the change in length
// is not trusted.
TEST(RestyleRanges, ChangedTextRangeToldTheEditedRange)
{
    const QString longText = QString(3000, u'a') + u'b' + QString(2000, u'c');
    QString longEdited = longText;
    longEdited.insert(1500, u'a');
    struct Row {
        const char* name;
        QString text;
        QString last;
        TextRange edited;
    };
    const Row rows[] = {
        {"a letter typed", u"abXc"_qs, u"abc"_qs, {2, 1}},
        {"the same letter as the next", u"abb"_qs, u"ab"_qs, {1, 1}},
        {"typed and deleted again", u"abc"_qs, u"abc"_qs, {1, 0}},
        {"a range wider than the edit", u"abXc"_qs, u"abc"_qs, {0, 4}},
        {"a deletion", u"ac"_qs, u"abc"_qs, {1, 0}},
        {"too short for the change", u"abXYc"_qs, u"abc"_qs, {2, 1}},
        {"from the empty text", u"abc"_qs, QString(), {0, 3}},
        {"inside a run of one letter", longEdited, longText, {1500, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RestyleRanges::changedTextRange(row.text, row.last, row.edited),
                  RestyleRanges::changedTextRange(row.text, row.last));
    }
}

TEST(RestyleRanges, DirtyRangeWidensToWholeLines)
{
    const QString text = u"one\ntwo\r\nthree\nfour"_qs; // lines at 0, 4, 9, 15
    EXPECT_EQ(RestyleRanges::dirtyRange(text, {}, {}, {}), (TextRange{0, 0}));
    EXPECT_EQ(RestyleRanges::dirtyRange(text, {}, {}, {5, 1}), (TextRange{4, 5}));
    // Old and new active lines join the changed range; the span covers the gap.
    EXPECT_EQ(RestyleRanges::dirtyRange(text, {{0, 4}}, {{15, 4}}, {0, 0}), (TextRange{0, 19}));
    // An end on a line's start reaches through that line.
    EXPECT_EQ(RestyleRanges::dirtyRange(text, {}, {{4, 5}}, {}), (TextRange{4, 11}));
}

Platform::TextAttributes tagged(qint64 value)
{
    return Platform::TextAttributes{{Platform::TextAttribute::kern, double(value)}};
}

// Runs written as text: each character's digit is its attribute value.
AttributedText styledText(const QString& text, const QString& values)
{
    AttributedText styled(text);
    for (qsizetype i = 0; i < text.size(); ++i)
        styled.setAttributes(tagged(values[i].digitValue()), {i, 1});
    return styled;
}

TEST(RestyleRanges, StyleChangesAcrossTheEdit)
{
    struct Row {
        const char16_t *previous, *previousValues, *next, *nextValues;
        QList<TextRange> expected;
    };
    const Row rows[] = {
        // Same runs, shifted by an insertion: only the inserted unit.
        {u"aa bb", u"00 11", u"aaX bb", u"000 11", {{2, 1}}},
        // The insertion restyles the words after it (the spaces keep their look).
        {u"aa bb cc", u"00 00 00", u"aaX bb cc", u"000 11 11", {{2, 1}, {4, 2}, {7, 2}}},
        // A change before an unchanged stretch, and one after it.
        {u"abcdef", u"000000", u"abcdef", u"100001", {{0, 1}, {5, 1}}},
        // A deletion: nothing inserted, the tail compared at its new place.
        {u"abcdef", u"001122", u"abef", u"0022", {}},
        {u"abcdef", u"001122", u"abef", u"0023", {{3, 1}}},
        {u"", u"", u"ab", u"00", {{0, 2}}},
        {u"ab", u"00", u"", u"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.next).toStdString());
        const AttributedText previous
            = styledText(QString::fromUtf16(row.previous), QString::fromUtf16(row.previousValues));
        const AttributedText next = styledText(QString::fromUtf16(row.next), QString::fromUtf16(row.nextValues));
        EXPECT_EQ(RestyleRanges::styleChanges(previous, next), row.expected);
    }
}

TEST(RestyleRanges, RewriteTheDirtyRangeAndTheChangesOrEverything)
{
    const AttributedText previous = styledText(u"0123456789abcdefghij"_qs, u"00000000000000000000"_qs);
    const AttributedText next = styledText(u"0123456789abcdefghij"_qs, u"00000000000000000001"_qs);
    EXPECT_EQ(RestyleRanges::rangesToRewrite(previous, next, {2, 3}, false), (QList<TextRange>{{2, 3}, {19, 1}}));
    EXPECT_EQ(RestyleRanges::rangesToRewrite(previous, next, {2, 3}, true), (QList<TextRange>{{0, 20}}));
    // Half the text or more: all of it.
    EXPECT_EQ(RestyleRanges::rangesToRewrite(previous, next, {0, 9}, false), (QList<TextRange>{{0, 20}}));
    // A dirty range beyond the text is clipped; touching ranges join.
    EXPECT_EQ(RestyleRanges::rangesToRewrite(previous, next, {17, 10}, false), (QList<TextRange>{{17, 3}}));
    EXPECT_TRUE(RestyleRanges::rangesToRewrite(AttributedText(), AttributedText(), {0, 0}, true).isEmpty());
}

MarkdownASTStyler::Result stylePass(const QString& text, qsizetype caret)
{
    const MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    const MarkdownASTStyler::Request request(MarkdownDocument::parse(text, config.parseOptions()),
                                             MarkdownSourceEditorState::caret(caret), config, nullptr);
    return MarkdownASTStyler::style(request);
}

// Applies one full pass the way the editor does: the storage still holds the
// previous pass's attributes, with the typed text inserted. Also applies the
// dirty range alone, to show what that would leave stale.
struct TypedPass {
    AttributedText storage;
    AttributedText dirtyOnly;
    AttributedText expected;
    TextRange dirty;
    QList<TextRange> rewritten;
};

TypedPass typeInto(const QString& before, qsizetype at, const QString& typed)
{
    const MarkdownASTStyler::Result previous = stylePass(before, at);
    QString after = before;
    after.insert(at, typed);
    const MarkdownASTStyler::Result next = stylePass(after, at + typed.size());

    TypedPass pass;
    pass.expected = next.attributedString;
    pass.dirty = RestyleRanges::dirtyRange(after, previous.activeLines, next.activeLines,
                                           RestyleRanges::changedTextRange(after, before));
    pass.rewritten
        = RestyleRanges::rangesToRewrite(previous.attributedString, next.attributedString, pass.dirty, false);
    auto applied = [&](const QList<TextRange>& ranges) {
        Platform::TextStorage storage(previous.attributedString);
        storage.replaceCharacters({at, 0}, typed);
        storage.beginEditing();
        RestyleRanges::copyAttributes(next.attributedString, ranges, storage);
        storage.endEditing();
        return storage.attributedText();
    };
    pass.storage = applied(pass.rewritten);
    pass.dirtyOnly = applied({pass.dirty});
    return pass;
}

TEST(RestyleRanges, OpeningAFenceRestylesTheLinesAfterIt)
{
    const QString before = u"Intro\n``\nline a\nline b\nline c\n\nParagraph\n"_qs;
    const TypedPass pass = typeInto(before, 8, u"`"_qs);
    EXPECT_LE(pass.dirty.end(), before.indexOf(u"line b"_qs) + 1); // "line b" starts one later after typing
    EXPECT_NE(pass.dirtyOnly, pass.expected);                      // the later lines would keep their old look
    EXPECT_EQ(pass.storage, pass.expected);
}

TEST(RestyleRanges, ClosingFrontMatterRestylesTheLinesAboveIt)
{
    QString before = u"---\ntitle: Note\ntags: a\n--\n# Heading\n"_qs;
    for (int i = 0; i < 10; ++i)
        before += u"Body text line "_qs + QString::number(i) + u"\n\n"_qs;
    const TypedPass pass = typeInto(before, 26, u"-"_qs);
    EXPECT_NE(pass.dirtyOnly, pass.expected);
    EXPECT_EQ(pass.storage, pass.expected);
    EXPECT_LT(pass.rewritten.first().location, pass.dirty.location);
    EXPECT_LT(pass.rewritten.last().end(), pass.expected.length()); // not the whole note
}

TEST(RestyleRanges, TypingInAParagraphRewritesItsLineOnly)
{
    QString before;
    for (int i = 0; i < 20; ++i)
        before += u"Paragraph "_qs + QString::number(i) + u" with *some* words\n\n"_qs;
    const qsizetype at = before.indexOf(u"Paragraph 10"_qs) + 4;
    const TypedPass pass = typeInto(before, at, u"x"_qs);
    EXPECT_EQ(pass.storage, pass.expected);
    ASSERT_EQ(pass.rewritten.size(), 1);
    EXPECT_TRUE(pass.dirty.contains(pass.rewritten.first()));
}

} // namespace
