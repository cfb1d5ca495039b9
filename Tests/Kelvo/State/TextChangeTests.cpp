// Following a note's edits from the lines they changed: the caret's line
// starts and the editor host's outline and fence lines, after bursts of
// random edits, against the same questions answered from the whole text.

#include <Kelvo/EditorHost/OutlineTracker.h>
#include <Kelvo/State/DocumentCaretState.h>
#include <Kelvo/State/TextChange.h>

#include <MarkdownEngine/Coordinator/CoordinatorText.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

using Kelvo::DocumentCaretState;
using Kelvo::OutlineTracker;
using Kelvo::TextChange;
using Platform::TextRange;

namespace {

// One edit as the text storage reports it: where the new characters are,
// and the change in length.
struct Edit {
    TextRange replaced;
    QString replacement;
};

QString apply(const QString& text, const Edit& edit)
{
    return text.left(edit.replaced.location) + edit.replacement + text.mid(edit.replaced.end());
}

void add(std::optional<TextChange>& change, const Edit& edit, qsizetype newLength)
{
    const TextRange edited{edit.replaced.location, edit.replacement.size()};
    const qsizetype changeInLength = edit.replacement.size() - edit.replaced.length;
    if (change)
        change->add(edited, changeInLength, newLength);
    else
        change = TextChange::of(edited, changeInLength, newLength);
}

std::vector<qsizetype> lineStartsOf(const QString& text)
{
    DocumentCaretState fresh;
    fresh.updateText(text, 0);
    return fresh.lineStarts();
}

std::string printable(const QString& text)
{
    QString shown = text;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return shown.toStdString();
}

} // namespace

TEST(TextChange, ChangedLinesTakeInWhatAnEditJoinsOrSplits)
{
    struct Case {
        const char* name;
        QString before;
        Edit edit;
        qsizetype start, end;
    } const cases[] = {
        {"typing inside a line", "one\ntwo\nthree", {{5, 0}, "x"}, 4, 9},
        {"an LF after a CR joins them into one break", "one\rtwo", {{4, 0}, "\n"}, 0, 8},
        {"deleting the LF of a CRLF splits the pair", "one\r\ntwo", {{4, 1}, ""}, 0, 7},
        {"a new break at the end of the text", "one", {{3, 0}, "\n"}, 0, 4},
        {"deleting a whole middle line: from the line before", "a\nb\nc", {{2, 2}, ""}, 0, 3},
        {"typing at the very start", "a\nb", {{0, 0}, "x"}, 0, 3},
    };
    for (const Case& row : cases) {
        const QString after = apply(row.before, row.edit);
        std::optional<TextChange> change;
        add(change, row.edit, after.size());
        const Kelvo::ChangedLines lines = Kelvo::changedLines(after, *change);
        EXPECT_EQ(lines.start, row.start) << row.name;
        EXPECT_EQ(lines.end, row.end) << row.name;
        EXPECT_EQ(lines.oldEnd, row.end - change->changeInLength()) << row.name;
    }
}

TEST(TextChange, AnEditMissedOnTheWayMakesTheChangeUntrusted)
{
    TextChange change = TextChange::of({2, 1}, 1, 10);
    EXPECT_TRUE(change.isConsistent());
    change.add({5, 1}, 1, 12); // 10 + 1 is not 12
    EXPECT_FALSE(change.isConsistent());

    // A tracker handed it reads the whole text instead.
    DocumentCaretState caret;
    caret.updateText(u"0123456789", 0);
    const QString text = QStringLiteral("0\n2345\n789ab");
    caret.updateText(text, 0, change);
    EXPECT_EQ(caret.lineStarts(), lineStartsOf(text));
}

// The pieces random notes and edits are made of: headings and fences of
// both rules (an NBSP or a vertical tab before "```" opens a fence for the
// outline but not for the code-fence lines), every line terminator.
TEST(TextChange, TrackersFollowingRandomEditBurstsEqualWholeTextReadings)
{
    const QString nbsp(QChar(0xA0)), nel(QChar(0x85)), lineSeparator(QChar(0x2028));
    const QStringList pieces{
        "# Title\n",
        "## Two",
        "####### seven\n",
        "#\tTab\n",
        "  ### indented\n",
        "\v# after a tab\n",
        "```\n",
        "```swift\n",
        "~~~\r\n",
        "  ```\n",
        nbsp + "```\n",
        "\v```\n",
        "`",
        "#",
        "~",
        "plain words ",
        "text\n",
        "\n",
        "\r",
        "\r\n",
        nel,
        lineSeparator,
        "# <span>x</span>\n",
        " ",
        "-",
    };
    std::mt19937 random(20261213);
    const auto pick = [&](qsizetype bound) { return qsizetype(random() % quint32(bound + 1)); };
    for (int round = 0; round < 300; ++round) {
        QString text;
        for (int index = int(pick(12)); index > 0; --index)
            text += pieces[pick(pieces.size() - 1)];
        OutlineTracker outline;
        outline.reset(text);
        DocumentCaretState caret;
        caret.updateText(text, 0);
        std::vector<std::string> history{"start: " + printable(text)};

        for (int step = 0; step < 25; ++step) {
            // A burst of one to three edits reported one by one, then read together.
            std::optional<TextChange> change;
            QString edited = text;
            for (int burst = int(pick(2)); burst >= 0; --burst) {
                const qsizetype at = pick(edited.size());
                const qsizetype removed = random() % 3 == 0 ? pick(std::min<qsizetype>(edited.size() - at, 6)) : 0;
                const Edit edit{{at, removed}, random() % 4 == 0 ? QString() : pieces[pick(pieces.size() - 1)]};
                edited = apply(edited, edit);
                add(change, edit, edited.size());
                history.push_back("replace " + std::to_string(at) + "+" + std::to_string(removed) + " with "
                                  + printable(edit.replacement));
            }
            const QList<MarkdownEngine::OutlineEntry> before = MarkdownEngine::MarkdownOutline::entries(text);
            text = edited;
            const bool headingsChanged = outline.update(text, *change);
            caret.updateText(text, 0, *change);

            const auto explain = [&] {
                std::string lines;
                for (const std::string& line : history)
                    lines += line + "\n";
                return lines + "now: " + printable(text);
            };
            // An edit said to keep the headings kept their levels and titles
            // (the outline waits for a pause to move them).
            const QList<MarkdownEngine::OutlineEntry> after = MarkdownEngine::MarkdownOutline::entries(text);
            if (!headingsChanged) {
                ASSERT_TRUE(std::equal(
                    before.cbegin(), before.cend(), after.cbegin(), after.cend(),
                    [](const auto& old, const auto& now) { return old.level == now.level && old.title == now.title; }))
                    << explain();
            }
            // Each line's place inside or outside a fence, read while the
            // fence lines' moves still wait.
            const auto expectedFences = MarkdownEngine::CoordinatorText::fenceLineStarts(text);
            for (const qsizetype start : lineStartsOf(text))
                ASSERT_EQ(outline.isInsideFence(start),
                          MarkdownEngine::CoordinatorText::isInsideFence(expectedFences, start))
                    << start << "\n"
                    << explain();
            // Read after some bursts only, so that the list also catches up over several.
            if (step % 3 != 1) {
                ASSERT_EQ(outline.entries(), after) << explain();
            }
            // As vectors: Qt's QList comparison hands memcmp a null pointer
            // when one side never allocated, which UBSan reports. Read after
            // the same bursts as the entries: the moves wait over the others.
            if (step % 3 != 1) {
                const auto fences = outline.codeFenceLineStarts();
                ASSERT_EQ(std::vector(fences.cbegin(), fences.cend()),
                          std::vector(expectedFences.cbegin(), expectedFences.cend()))
                    << explain();
            }
            ASSERT_EQ(caret.lineStarts(), lineStartsOf(text)) << explain();
        }
    }
}
