/*
 * Checks how the editor finds out that the text before the caret calls for a completion pop-up,
 * which keys such a pop-up takes, and which stretch of the note a chosen completion may replace.
 * Detection is driven by a table whose rows mark the caret with a bar; each row is parsed, given
 * to the detector, and the ranges found are compared as text. The tracker tests send several
 * refreshes through one tracker, so their expectations depend on the calls before them. The
 * replacement test calls a static function and alters one request step by step.
 */
#include <MarkdownEngine/Coordinator/InlinePreviewKey.h>
#include <MarkdownEngine/Coordinator/InlineSelectionDetector.h>
#include <MarkdownEngine/Coordinator/InlineSelectionTracker.h>

#include <QtGui/QKeyEvent>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

// "|" in the written text marks the caret; it is not part of the note.
struct Caret {
    QString text;
    // Counted in the text without the bar: 0 is before the first character, text.size() is after
    // the last.
    qsizetype caret = 0;
};

// Removing the bar shifts only what follows it, so the bar's index is already the caret in the
// cleaned text: "ab|c" gives "abc" and 2. Only the first bar is taken out; a second one would stay
// in the note.
Caret parseCaret(const QString& written)
{
    const qsizetype caret = written.indexOf(u'|');
    // indexOf answers -1 for a row without a bar, and that is no caret position.
    Q_ASSERT(caret >= 0);
    return {QString(written).remove(caret, 1), caret};
}

// Rows that expect no state can leave the later fields at their defaults, because the test returns
// before reading them.
struct DetectionCase {
    const char16_t* written;
    std::optional<InlineSelectionKind> kind;
    // Start of the display range in the text without the bar. For "see [[No|te]] after" it is 6,
    // the position of the N.
    qsizetype displayLocation = 0;
    const char16_t* display = u"";
    const char16_t* storage = nullptr; // null: no storage range
    // Can differ from the display text: an unclosed link displays "[[Note" while its placeholder
    // is "Note".
    const char16_t* placeholder = u"";
};

// The written note names the row, so test names stay the same from run to run.
void PrintTo(const DetectionCase& row, std::ostream* out)
{
    *out << QString::fromUtf16(row.written).toStdString();
}

using Kind = InlineSelectionKind;

// For wiki links, an unclosed one displays everything from the opener to the caret and has no
// storage range, while a closed one displays the inner text and stores the brackets too. In "see
// [[No|te]] after" the caret is 8, the display is "Note" at 6 and the storage is "[[Note]]". An
// image whose destination has been started has a storage range even before its closing
// parenthesis.
const DetectionCase detectionCases[] = {
    // Wiki links.
    {u"see [[Note|", Kind::wikiLink, 4, u"[[Note", nullptr, u"Note"},
    {u"see [[No|te]] after", Kind::wikiLink, 6, u"Note", u"[[Note]]", u"Note"},
    {u"see [[|Note]]", Kind::wikiLink, 6, u"Note", u"[[Note]]", u"Note"},
    {u"see [[Note|]]", Kind::wikiLink, 6, u"Note", u"[[Note]]", u"Note"},
    {u"see [[Note]]|", std::nullopt},
    {u"[[|", Kind::wikiLink, 0, u"[[", nullptr, u""},
    {u"|[[Note", std::nullopt}, // an opener after the caret
    {u"[[Done]] and [[Op|", Kind::wikiLink, 13, u"[[Op", nullptr, u"Op"},
    {u"[[a\nb|", std::nullopt}, // the opener is on another line
    {u"[[a\nb]] x|", std::nullopt},
    {u"[[ab\r|", Kind::wikiLink, 0, u"[[ab\r", nullptr, u"ab\r"}, // only LF breaks lines
    {u"[[[a|", Kind::wikiLink, 0, u"[[[a", nullptr, u"[a"},       // openers pair from a run's start
    {u"[[a]]]] [[b|", Kind::wikiLink, 8, u"[[b", nullptr, u"b"},
    // Image embeds win over wiki links; "![[" embeds by name: the query is
    // the name, and a closed one is replaced with its brackets.
    {u"![[pic|", Kind::imageEmbed, 0, u"![[pic", nullptr, u"pic"},
    {u"![[|", Kind::imageEmbed, 0, u"![[", nullptr, u""},
    {u"x ![[pi|c]] y", Kind::imageEmbed, 5, u"pic", u"![[pic]]", u"pic"},
    {u"![[pic]] y|", std::nullopt},
    {u"![|[pic", Kind::imageEmbed, 0, u"![", nullptr, u""},
    {u"x ![abc|", Kind::imageEmbed, 2, u"![abc", nullptr, u"abc"},
    {u"![alt](img/pa|", Kind::imageEmbed, 7, u"img/pa", u"![alt](img/pa", u"img/pa"},
    {u"![alt](img/pa|rt", Kind::imageEmbed, 7, u"img/part", u"![alt](img/part", u"img/part"},
    // A closed destination: the storage range ends with the destination, before its ")".
    {u"![a|lt](img.png) tail", Kind::imageEmbed, 2, u"alt", u"![alt](img.png", u"alt"},
    {u"![alt](img.p|ng) tail", Kind::imageEmbed, 7, u"img.png", u"![alt](img.png", u"img.png"},
    {u"![a|lt] tail", Kind::imageEmbed, 2, u"alt", nullptr, u"alt"},
    {u"![alt] ta|il", std::nullopt},
    {u"![alt](img.png) ta|il", std::nullopt},
    // Tags.
    {u"#|", Kind::tag, 0, u"#", nullptr, u""},
    {u"text #pro|", Kind::tag, 5, u"#pro", nullptr, u"pro"},
    {u"a #work/pro-1_x|", Kind::tag, 2, u"#work/pro-1_x", nullptr, u"work/pro-1_x"},
    {u"x #über|", Kind::tag, 2, u"#über", nullptr, u"über"},
    {u"word#tag|", std::nullopt},
    {u"&#tag|", std::nullopt},
    {u"##tag|", std::nullopt},
    {u"x #123|", std::nullopt}, // not a body tag name
    {u"tag|", std::nullopt},
    // Slash commands.
    {u"/|", Kind::slashCommand, 0, u"/", nullptr, u""},
    {u"text /hea|", Kind::slashCommand, 5, u"/hea", nullptr, u"hea"},
    {u"a\n/ta|", Kind::slashCommand, 2, u"/ta", nullptr, u"ta"},
    {u"x /usr/bin|", std::nullopt},
    {u"x a/b|", std::nullopt},
    // Empty and clamped.
    {u"|", std::nullopt},
};

// Holds no state of its own. The table runs under the name Detector/InlineDetection, so the plain
// test further down that uses the same suite name stays a separate suite.
class InlineDetection : public testing::TestWithParam<DetectionCase> { };

TEST_P(InlineDetection, TableOfCaretPositions)
{
    const DetectionCase& expected = GetParam();
    const Caret input = parseCaret(QString::fromUtf16(expected.written));
    SCOPED_TRACE(QString::fromUtf16(expected.written).toStdString());
    const std::optional<InlineSelectionState> state = InlineSelectionDetector::state(input.text, input.caret);
    // Stops the row on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(state.has_value(), expected.kind.has_value());
    if (!state)
        return;
    EXPECT_EQ(state->kind, *expected.kind);
    const WikiLinkSelection& selection = state->selection;
    EXPECT_EQ(selection.displayRange.location, expected.displayLocation);
    // Comparing the sliced text checks the length as well: a range that is one character too long
    // shows up as a different string.
    EXPECT_EQ(input.text.sliced(selection.displayRange.location, selection.displayRange.length),
              QString::fromUtf16(expected.display));
    // Also an assertion that ends the row, so that the branch below and the table agree on whether
    // a storage range exists.
    ASSERT_EQ(selection.storageRange.has_value(), expected.storage != nullptr);
    if (selection.storageRange) {
        EXPECT_EQ(input.text.sliced(selection.storageRange->location, selection.storageRange->length),
                  QString::fromUtf16(expected.storage));
        // A completion replaces the storage range when there is one, brackets included, and
        // otherwise what is displayed.
        EXPECT_EQ(selection.replacementRange(), *selection.storageRange);
    } else {
        EXPECT_EQ(selection.replacementRange(), selection.displayRange);
    }
    EXPECT_EQ(selection.placeholder, QString::fromUtf16(expected.placeholder));
}

INSTANTIATE_TEST_SUITE_P(Detector, InlineDetection, testing::ValuesIn(detectionCases));

// The backticks and the link opener fill positions 0 to 4, the slash command starts at 6 and the
// tag at 11; the text is 15 long.
TEST(InlineDetection, ExcludedPositionsAndClampedCarets)
{
    const QString text = u"`[[x` /cmd #tag"_qs;
    const QList<TextRange> code{{0, 5}};
    // Caret 4 is right after the x. The opener at 1 lies in the excluded range 0 to 4, so the link
    // is not seen.
    EXPECT_FALSE(InlineSelectionDetector::wikiLink(text, 4, code));
    EXPECT_TRUE(InlineSelectionDetector::wikiLink(text, 4, {}));
    EXPECT_TRUE(InlineSelectionDetector::wikiLink(text, 4, {{1, 0}})); // empty ranges exclude nothing

    // Covering just the slash at 6 is enough to suppress the command, although its letters and the
    // caret lie outside the excluded range.
    EXPECT_FALSE(InlineSelectionDetector::slashCommand(text, 10, {{6, 1}}));
    EXPECT_FALSE(InlineSelectionDetector::tag(text, text.size(), {{11, 4}}));
    // A caret beyond the text counts as its end; a negative one as its start.
    ASSERT_TRUE(InlineSelectionDetector::tag(text, 999));
    EXPECT_EQ(InlineSelectionDetector::tag(text, 999)->placeholder, u"tag"_qs);
    // Clamped to 0, the caret has no text before it that could open anything.
    EXPECT_FALSE(InlineSelectionDetector::state(text, -5));

    // The line starts after the first LF at 2 and has length 3, "cd" plus the CR, since a CR does
    // not end a line here. The position after a final LF is an empty line of its own.
    EXPECT_EQ(InlineSelectionDetector::lineBounds(u"ab\ncd\r\nef", 4), (TextRange{3, 3}));
    EXPECT_EQ(InlineSelectionDetector::lineBounds(u"ab\n", 3), (TextRange{3, 0}));
}

// The keypad flag makes no difference. Control or Shift alone turns Return into confirm-and-open,
// while both together, or Alt, leave the key to the editor.
TEST(InlinePreviewKeys, KeysAndModifiers)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        // Empty when the key does not belong to the pop-up.
        std::optional<InlinePreviewKey> expected;
    };
    const Row rows[] = {
        {Qt::Key_Return, Qt::NoModifier, InlinePreviewKey::confirm},
        {Qt::Key_Enter, Qt::KeypadModifier, InlinePreviewKey::confirm},
        {Qt::Key_Return, Qt::ControlModifier, InlinePreviewKey::confirmAndOpen},
        {Qt::Key_Return, Qt::ShiftModifier, InlinePreviewKey::confirmAndOpen},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, InlinePreviewKey::confirmAndOpen},
        {Qt::Key_Return, Qt::AltModifier, std::nullopt},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, InlinePreviewKey::cancel},
        {Qt::Key_Escape, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Down, Qt::NoModifier, InlinePreviewKey::moveDown},
        {Qt::Key_Down, Qt::KeypadModifier, InlinePreviewKey::moveDown},
        {Qt::Key_Up, Qt::KeypadModifier, InlinePreviewKey::moveUp},
        {Qt::Key_Up, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(InlinePreviewKeys::key(row.key, row.modifiers), row.expected);
        // The event overload must agree with the one taking a key and its modifiers.
        const QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers);
        EXPECT_EQ(InlinePreviewKeys::key(press), row.expected);
    }
    // Return would confirm as a press; its release must not confirm a second time.
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(InlinePreviewKeys::key(release), std::nullopt);
}

MarkdownEditorFragment fragment(TextRange range, MarkdownEditorFragmentRole role)
{
    MarkdownEditorFragment made;
    made.range = range;
    made.role = role;
    return made;
}

// refresh returns whether the state differs from the one kept by the previous call, so the order
// of the calls below matters.
TEST(InlineSelectionTracker, RefreshTellsOnlyChanges)
{
    InlineSelectionTracker tracker;
    const MarkdownEditorFragmentStore none;
    const QString text = u"see [[Note"_qs;

    // A new tracker holds no state, so finding one counts as a change.
    EXPECT_TRUE(tracker.refresh(text, {10, 0}, false, none, 0));
    ASSERT_TRUE(tracker.inlineSelection());
    EXPECT_EQ(tracker.inlineSelection()->selection.placeholder, u"Note"_qs);
    EXPECT_FALSE(tracker.refresh(text, {10, 0}, false, none, 0)); // the same state stays silent

    // Moving within the unclosed link changes the state.
    EXPECT_TRUE(tracker.refresh(text, {8, 0}, false, none, 0));
    // An unclosed link ends at the caret: with the caret at 8 the text up to it is "see [[No".
    EXPECT_EQ(tracker.inlineSelection()->selection.placeholder, u"No"_qs);

    // A selection, then composition, give no state: told once.
    EXPECT_TRUE(tracker.refresh(text, {6, 2}, false, none, 0));
    EXPECT_FALSE(tracker.inlineSelection());
    // Caret 10 would find the link again, but composition suppresses it. The state was already
    // empty, hence no change.
    EXPECT_FALSE(tracker.refresh(text, {10, 0}, true, none, 0));
    EXPECT_TRUE(tracker.refresh(text, {10, 0}, false, none, 0));
}

TEST(InlineSelectionTracker, CodeAndFrontMatterExcludedPerFragmentRevision)
{
    InlineSelectionTracker tracker;
    const QString text = u"---\n[[a\n---\n`[[b` [[c\n"_qs;
    const MarkdownEditorFragmentStore store({
        fragment({0, 12}, MarkdownEditorFragmentRole::frontMatter),
        fragment({12, 5}, MarkdownEditorFragmentRole::inlineCode),
        fragment({12, 0}, MarkdownEditorFragmentRole::fence),
        fragment({18, 1}, MarkdownEditorFragmentRole::tag),
    });
    // The empty fence range and the tag are left out. The code span comes first although the front
    // matter precedes it in the note.
    EXPECT_EQ(tracker.inlineCodeRanges(store, 3), (QList<TextRange>{{12, 5}, {0, 12}}));
    EXPECT_FALSE(tracker.refresh(text, {7, 0}, false, store, 3));  // in front matter: stays none
    EXPECT_FALSE(tracker.refresh(text, {16, 0}, false, store, 3)); // in a code span
    EXPECT_TRUE(tracker.refresh(text, {21, 0}, false, store, 3));
    // The third opener stands at 18, behind the code span that covers 12 to 16, and the caret at
    // 21 follows its letter c.
    EXPECT_EQ(tracker.inlineSelection()->selection.displayRange, (TextRange{18, 3}));

    // The same revision answers the cached ranges; a new one collects again.
    EXPECT_EQ(tracker.inlineCodeRanges(MarkdownEditorFragmentStore(), 3).size(), 2);
    // The revision alone decides whether ranges are collected anew, so a caller must pass a
    // different one whenever the fragments change.
    EXPECT_TRUE(tracker.inlineCodeRanges(MarkdownEditorFragmentStore(), 4).isEmpty());
}

// The last argument is the length of the text. The range 4+6 ends at 10, so a length of 10 is
// accepted and 9 is refused.
TEST(InlineReplacement, Refusals)
{
    InlineReplacementRequest request;
    request.documentId = u"note-1"_qs;
    request.selection = {TextRange{4, 6}, std::nullopt, u"Note"_qs};
    request.storageFragment = u"[[Notes]]"_qs;

    EXPECT_EQ(InlineSelectionTracker::replacementRange(request, u"note-1", false, true, 10), (TextRange{4, 6}));
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-1", true, true, 10));   // composing
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-2", false, true, 10));  // another note
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-1", false, false, 10)); // no storage
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-1", false, true, 9));   // past the end

    // The storage range wins over the display range.
    request.selection.storageRange = TextRange{2, 10};
    EXPECT_EQ(InlineSelectionTracker::replacementRange(request, u"note-1", false, true, 12), (TextRange{2, 10}));
    // The storage range 2+10 ends at 12, one past this text, although the display range would
    // still fit.
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-1", false, true, 11));
    request.selection.storageRange = TextRange{-1, 3};
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-1", false, true, 12));
    // Its end works out as 2, which is inside the text, so a negative length has to be refused on
    // its own account.
    request.selection.storageRange = TextRange{5, -3};
    EXPECT_FALSE(InlineSelectionTracker::replacementRange(request, u"note-1", false, true, 12));
}

} // namespace
