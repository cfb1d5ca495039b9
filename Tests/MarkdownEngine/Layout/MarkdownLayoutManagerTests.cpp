/*
 * Checks a Markdown layout manager by styling a small note with fragments and reading back what
 * the layout made of them: collapsed ranges, glyph kinds, attachment boxes, line metrics and
 * invalidated ranges. Most tests go through the fixture's Note, which joins text, configuration
 * and layout; offsets count UTF-16 units of the note's own text, markers included. Several tests
 * call the line adjustment or the edit announcement directly, with hand-made input. The font tests
 * also touch state shared by the whole process, namely one measuring thread, its timer and the
 * kept metrics, so they need a clock of their own and unusual font sizes.
 */
#include "LayoutFixture.h"
#include "Support/MappedFontFiles.h"

#include <MarkdownEngine/Styling/MarkdownTableColumnLayout.h>

#include <Platform/Core/HeapMemory.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Text/FontMeasuringThread.h>

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>
#include <gtest/gtest.h>

using namespace LayoutTest;
using GlyphKind = MarkdownEngine::MarkdownTextViewLayoutManager::GlyphKind;

namespace {

// Attachment whose answers are plain fields, so a test sets just what it needs. Left at the
// defaults it is an inline box on the baseline that asks for no line height and does not own its
// row.
struct TestAttachment : Platform::TextAttachment, MarkdownEngine::RowOwningAttachment {
    QSizeF boxSize;
    bool block = false;
    qreal offset = 0;
    qreal minimumLineHeight = 0;
    bool ownsRow = false;
    QImage picture;
    QImage image() const override { return picture; }
    QSizeF size() const override { return boxSize; }
    bool isBlock() const override { return block; }
    qreal baselineOffset() const override { return offset; }
    qreal lineHeight() const override { return minimumLineHeight; }
    bool ownsItsRow() const override { return ownsRow; }
};

// The font measuring thread's idle timer on a clock the test moves, for one test.
struct ManualMeasuringClock {
    std::shared_ptr<Platform::ManualScheduler> scheduler = std::make_shared<Platform::ManualScheduler>();
    // The scheduler member is initialised before this body runs, so the shared thread receives a
    // live clock. Declare the object before anything is measured, or the idle timer may start on
    // another clock.
    ManualMeasuringClock() { Platform::FontMeasuringThread::shared().setScheduler(scheduler); }
    // The measuring thread outlives the test, so the manual scheduler is taken off it here;
    // otherwise later tests would wait on a clock that no longer moves.
    ~ManualMeasuringClock() { Platform::FontMeasuringThread::shared().setScheduler(nullptr); }
};

std::shared_ptr<TestAttachment> inlineAttachment(QSizeF size, qreal offset)
{
    auto made = std::make_shared<TestAttachment>();
    made->boxSize = size;
    made->offset = offset;
    return made;
}

} // namespace

TEST(MarkdownLayoutManager, InstallDerivesCollapsedRangesAttachmentsAndDecorations)
{
    Note note(QStringLiteral("**bold** and ![x](y)"));
    const QFont tiny = MarkdownEngine::MarkdownFont::withSize(0.1, note.config.bodyFont());
    auto picture = inlineAttachment({20, 10}, 0);
    // Two hidden markers differ only in their font: the one without a font attribute collapses,
    // while the one with the 0.1 font keeps normal glyphs. The picture covers offsets 13 to 19.
    note.style({fragment({0, 2}, Role::emphasisMarker, {}, true),                            // collapsed
                fragment({6, 2}, Role::emphasisMarker, {{TextAttribute::font, tiny}}, true), // tiny font: keeps glyphs
                fragment({0, 20}, Role::paragraph),
                fragment({13, 7}, Role::imageEmbed,
                         {{TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(picture)}})});
    const auto& layout = note.layout;
    EXPECT_EQ(layout.collapsed(), (std::vector<TextRange>{{0, 2}}));
    EXPECT_EQ(layout.glyphKind(1), GlyphKind::null);
    EXPECT_EQ(layout.glyphKind(6), GlyphKind::normal);
    // An attachment's source text shows as one control glyph on its first character, here 13, and
    // the remaining characters, 14 to 19, become null glyphs that take no part in the drawing.
    EXPECT_EQ(layout.glyphKind(13), GlyphKind::control);
    EXPECT_EQ(layout.glyphKind(14), GlyphKind::null);
    EXPECT_EQ(layout.glyphKind(19), GlyphKind::null);
    // Asserted rather than expected, because the next check indexes the first element.
    ASSERT_EQ(layout.attachments().size(), 1u);
    EXPECT_EQ(layout.attachments()[0].range, (TextRange{13, 7}));
    // The role index leaves paragraph fragments out, but lists both emphasis markers, whether
    // collapsed or not.
    EXPECT_FALSE(layout.decorationsByRole().contains(Role::paragraph));
    EXPECT_EQ(layout.decorationsByRole().value(Role::emphasisMarker).size(), 2u);
}

TEST(MarkdownLayoutManager, CollapsedMarkersRenderExactlyLikeTheTextWithoutThem)
{
    Note marked(QStringLiteral("**bold** text"));
    marked.style({fragment({0, 2}, Role::emphasisMarker, {}, true), fragment({6, 2}, Role::emphasisMarker, {}, true)});
    Note plain(QStringLiteral("bold text"));
    plain.style({});
    EXPECT_EQ(marked.render({240, 40}), plain.render({240, 40}));
    // Offsets stay the note's: "text" starts at 9 in the marked note, at 5 in the plain one.
    EXPECT_NEAR(marked.layout.locationInLine(9).x(), plain.layout.locationInLine(5).x(), 0.01);
}

TEST(MarkdownLayoutManager, ControlGlyphBoxesOfAttachments)
{
    Note note(QStringLiteral("ab![x](y)cd![z](w)"));
    auto inlineOne = inlineAttachment({20, 12}, 3);
    auto blockOne = std::make_shared<TestAttachment>();
    blockOne->boxSize = {100, 40};
    blockOne->block = true;
    note.style({fragment({2, 7}, Role::imageEmbed,
                         {{TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(inlineOne)}}),
                fragment({11, 7}, Role::imageEmbed,
                         {{TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(blockOne)}})});
    auto& layout = note.layout;
    // An inline box keeps its own size and is shifted by the negated baseline offset: an offset of
    // 3 gives y = -3.
    EXPECT_EQ(layout.attachmentBounds(layout, 2, 400), QRectF(0, -3, 20, 12));
    const qreal fontSize = note.config.bodyFont().pointSizeF();
    // For a block attachment the box is 398 wide when 400 is passed in, not the picture's own 100.
    // Its height is the picture's 40 plus half the body font's point size.
    EXPECT_EQ(layout.attachmentBounds(layout, 11, 400), QRectF(0, -14, 398, 40 + fontSize * 0.5));
    // Offset 0 is plain text, and a character without an attachment gets an empty rectangle.
    EXPECT_EQ(layout.attachmentBounds(layout, 0, 400), QRectF());
}

TEST(MarkdownLayoutManager, LatinAndCjkLinesOfOneFontGetEqualHeights)
{
    for (const QString& family : {QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans")}) {
        Note note(QStringLiteral("Latin text only\n中文和日本語のテキスト\n"));
        note.config.bodyFontName = family;
        // The family was changed in the note's copy of the configuration, so the layout is handed
        // that copy before styling lays anything out with it.
        note.layout.setConfig(note.config);
        note.style({});
        const qreal latin = note.layout.lineFragmentRect(0).height();
        // The first line takes offsets 0 to 15 with its newline, so 17 lies inside the second
        // line.
        const qreal cjk = note.layout.lineFragmentRect(17).height();
        EXPECT_DOUBLE_EQ(latin, cjk) << family.toStdString();
        // Equal heights alone would still let the text jump up or down within the line, so the
        // baseline is compared too.
        EXPECT_DOUBLE_EQ(note.layout.lineFragment(0).baseline, note.layout.lineFragment(17).baseline);
    }
}

TEST(MarkdownLayoutManager, EmojiAndBaselineOffsetRunsKeepTheirNaturalMetrics)
{
    QFont emoji(QStringLiteral("Noto Color Emoji"));
    emoji.setPointSizeF(15);
    struct Case {
        const char* name;
        Platform::TextAttributes attributes;
    };
    const Case cases[] = {
        {"emoji", {{TextAttribute::font, emoji}}},
        {"baseline offset", {{TextAttribute::baselineOffset, 4.0}}},
    };
    for (const Case& row : cases) {
        Note note(QStringLiteral("a 😀 b"));
        // The emoji is a surrogate pair, hence a length of 2 for the run and 6 for the whole line.
        note.style({fragment({2, 2}, Role::body, row.attributes)});
        QRectF rect(0, 0, 400, 10), used(5, 0, 30, 10);
        qreal baseline = 7;
        // A false result means the proposed metrics stand, so the used height must still be the 10
        // passed in.
        EXPECT_FALSE(note.layout.adjustLineFragment(note.layout, TextRange{0, 6}, rect, used, baseline)) << row.name;
        EXPECT_EQ(used.height(), 10) << row.name;
    }
}

TEST(MarkdownLayoutManager, LineMetricsOfFormulasAndCollapsedParagraphs)
{
    Note note(QStringLiteral("$$x$$ after"));
    auto formula = std::make_shared<TestAttachment>();
    formula->boxSize = {30, 20};
    formula->block = true;
    formula->minimumLineHeight = 60;
    // The formula covers only the first 5 of the line's 11 characters, yet its target height
    // decides the whole line.
    note.style(
        {fragment({0, 5}, Role::latex, {{TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(formula)}})});
    QRectF rect(0, 0, 400, 30), used(5, 4, 30, 20);
    qreal baseline = 0;
    ASSERT_TRUE(note.layout.adjustLineFragment(note.layout, TextRange{0, 11}, rect, used, baseline));
    // A formula line is exactly as tall as its target, spacing dropped.
    EXPECT_EQ(rect.height(), 60);
    // The used rectangle came in 20 high and 4 below the top; it must grow to the same 60 as the
    // line rectangle, not keep its inset.
    EXPECT_EQ(used.height(), 60);

    // A paragraph style capping lines below 4 points keeps the proposal; exactly 4 does not.
    for (const auto& [cap, adjusted] : {std::pair{2.0, false}, std::pair{4.0, true}}) {
        Note collapsed(QStringLiteral("text"));
        Platform::TextParagraphStyle style;
        style.setMaximumLineHeight(cap);
        collapsed.style({fragment({0, 4}, Role::body, {{TextAttribute::paragraphStyle, style}})});
        QRectF r(0, 0, 400, 2), u(5, 0, 30, 2);
        qreal b = 1;
        EXPECT_EQ(collapsed.layout.adjustLineFragment(collapsed.layout, TextRange{0, 4}, r, u, b), adjusted) << cap;
    }
}

// Fragments follow native edits; glyphs are invalidated from the earliest
// overlapped fragment (or the edit) to the end.
TEST(MarkdownLayoutManager, FragmentsShiftWithNativeEdits)
{
    struct Case {
        const char* name;
        TextRange replaced;
        qsizetype inserted;
        std::vector<TextRange> expected; // the link fragment, then the hidden marker when kept
        // -1 marks an edit that must reach neither handler. Other values are the offset at which
        // one of the invalidated ranges has to start.
        qsizetype invalidatedFrom;
    };
    // "0123 [link] tail": link fragment {5, 6}, hidden "[" at {5, 1}.
    const Case cases[] = {
        {"typing inside stretches (a link shows through the text's attributes)", {7, 0}, 1, {{5, 7}, {5, 1}}, 7},
        {"typing at the first character moves", {5, 0}, 1, {{6, 6}, {6, 1}}, 5},
        {"typing right after the end leaves it", {11, 0}, 1, {{5, 6}, {5, 1}}, 11},
        {"deleting over the hidden marker drops it", {4, 2}, 0, {{4, 5}}, 4},
        {"replacing text before moves", {0, 2}, 5, {{8, 6}, {8, 1}}, 0},
        {"empty replacement is ignored", {3, 0}, 0, {{5, 6}, {5, 1}}, -1},
        {"negative length with nothing removed is ignored", {3, 0}, -1, {{5, 6}, {5, 1}}, -1},
    };
    // Worked through for the link at {5, 6}: an insertion at 7 falls inside and gives {5, 7}, one
    // at 5 pushes it to {6, 6}, and one at 11 touches only its end. Deleting {4, 2} removes the
    // link's first character, leaving {4, 5}. Replacing 2 characters by 5 shifts it by 3, to {8,
    // 6}.
    for (const Case& row : cases) {
        Note note(QStringLiteral("0123 [link] tail"));
        note.style({fragment({5, 6}, Role::link), fragment({5, 1}, Role::linkMarker, {}, true)});
        std::vector<TextRange> invalidated;
        // Both handlers are set after styling, so what they record comes from the edit and not
        // from the initial fragments.
        note.layout.setDisplayInvalidationHandler([&](TextRange range) { invalidated.push_back(range); });
        std::optional<MarkdownEditorFragmentStore> told;
        note.layout.setFragmentsAdjustedHandler([&](const MarkdownEditorFragmentStore& store) { told = store; });
        // Only the announcement is made and the note's text is not edited here; expected ranges
        // are in the coordinates the text would have after the edit.
        note.layout.prepareForTextReplacement(row.replaced, row.inserted);

        std::vector<TextRange> ranges;
        // Link first, then marker, matches the order of the expected list; a dropped marker simply
        // makes the list shorter.
        for (Role role : {Role::link, Role::linkMarker})
            for (const auto& kept : note.layout.fragments().fragments(role))
                ranges.push_back(kept.range);
        EXPECT_EQ(ranges, row.expected) << row.name;
        if (row.invalidatedFrom < 0) {
            EXPECT_FALSE(told) << row.name;
            EXPECT_TRUE(invalidated.empty()) << row.name;
        } else {
            EXPECT_TRUE(told) << row.name;
            // From the first fragment the view draws that the edit met; what
            // lies after only moves.
            EXPECT_TRUE(std::any_of(invalidated.begin(), invalidated.end(), [&](TextRange range) {
                return range.location == row.invalidatedFrom;
            })) << row.name;
        }
    }
}

// A full pass hands over a whole store, but only the lines whose collapsed
// markers or pictures changed are laid out again; the role index follows the
// new store.
TEST(MarkdownLayoutManager, UpdateRelaysOnlyLinesWhoseMarkersOrPicturesChanged)
{
    QString text;
    for (int line = 0; line < 8; ++line)
        text += QStringLiteral("**bold** line\n");
    Note note(text);
    const qsizetype lineLength = QStringLiteral("**bold** line\n").size();
    auto picture = inlineAttachment({20, 10}, 0);
    // Builds two markers for each of the 8 lines, hidden except on shownLine, so -1 hides all 16.
    // The picture sits on the last line, at 7 * 14 + 9 = 107.
    const auto fragmentsWith = [&](int shownLine, Platform::TextAttachmentPointer image) {
        std::vector<MarkdownEditorFragment> fragments;
        for (int line = 0; line < 8; ++line) {
            const qsizetype start = line * lineLength;
            fragments.push_back(fragment({start, 2}, Role::emphasisMarker, {}, line != shownLine));
            fragments.push_back(fragment({start + 6, 2}, Role::emphasisMarker, {}, line != shownLine));
        }
        fragments.push_back(
            fragment({7 * lineLength + 9, 4}, Role::imageEmbed, {{TextAttribute::kelvoAttachment, image}}));
        return fragments;
    };
    note.style(fragmentsWith(-1, picture));
    // Every line must be live before the update; otherwise a missing layout would not prove that
    // the update dropped it.
    note.layout.ensureLayoutOfAll();

    note.layout.update(MarkdownEditorFragmentStore(fragmentsWith(2, picture)), note.config.theme);
    for (qsizetype paragraph = 0; paragraph < 8; ++paragraph)
        EXPECT_EQ(note.layout.hasLiveLayout(paragraph), paragraph != 2) << paragraph;
    EXPECT_EQ(note.layout.glyphKind(2 * lineLength), GlyphKind::normal);
    // The index counts shown and hidden markers alike, 2 * 8 = 16, while the hidden ones below
    // fall to 14.
    EXPECT_EQ(note.layout.decorationsByRole().value(Role::emphasisMarker).size(), 16u);
    EXPECT_EQ(std::count_if(note.layout.fragments().fragments().begin(), note.layout.fragments().fragments().end(),
                            [](const MarkdownEditorFragment& each) { return each.isHidden; }),
              14);

    // The same run with another picture (an image that became ready).
    note.layout.ensureLayoutOfAll();
    auto ready = inlineAttachment({40, 30}, 0);
    note.layout.update(MarkdownEditorFragmentStore(fragmentsWith(2, ready)), note.config.theme);
    for (qsizetype paragraph = 0; paragraph < 8; ++paragraph)
        EXPECT_EQ(note.layout.hasLiveLayout(paragraph), paragraph != 7) << paragraph;
    EXPECT_EQ(note.layout.attachment(7 * lineLength + 9), ready);
    EXPECT_FALSE(note.layout.decorationsByRole().contains(Role::link));
}

TEST(MarkdownLayoutManager, StableLineMetricsAreCachedPerFontAndSize)
{
    MarkdownEngine::MarkdownTextViewLayoutManager layout;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(15);
    const auto metrics = layout.stableLineMetrics(font);
    // Fallback faces can raise the height above the font's own line spacing but not lower it.
    EXPECT_GE(metrics.height, QFontMetricsF(font).lineSpacing());
    EXPECT_GT(metrics.descent, 0);
    font.setPointSizeF(30);
    // Doubling the size should roughly double the height; 1.9 leaves room for rounding, and still
    // fails if the answer for 15 points were returned for 30.
    EXPECT_GT(layout.stableLineMetrics(font).height, metrics.height * 1.9);
}

TEST(MarkdownLayoutManager, StableLineMetricsLetTheirFallbackFontsGoOnceIdle)
{
    ManualMeasuringClock clock;
    const Platform::FontMeasuringThread& measuring = Platform::FontMeasuringThread::shared();
    MarkdownEngine::MarkdownTextViewLayoutManager layout;
    // Sizes no other test asks for: answers are kept for the whole process.
    QFont font = MarkdownEngine::MarkdownEditorConfiguration::default_().bodyFont();
    font.setPointSizeF(13.25);
    QFont larger = font;
    larger.setPointSizeF(27.75);
    // Asking for the ascent loads the fonts' own faces on this thread before the snapshot, so
    // later differences come from fallback faces.
    QFontMetricsF(font).ascent();
    QFontMetricsF(larger).ascent();
    const QSet<QString> before = KelvoTest::mappedFontFiles();

    const auto metrics = layout.stableLineMetrics(font);
    EXPECT_TRUE(measuring.isRunning());
    clock.scheduler->advance(Platform::Scheduler::seconds(1.5));
    const auto largerMetrics = layout.stableLineMetrics(larger); // puts the release off
    // Three seconds have passed since the first request but 1.5 since the second, so the thread
    // must still run. The further 0.6 makes 2.1 idle seconds, enough for the release.
    clock.scheduler->advance(Platform::Scheduler::seconds(1.5));
    EXPECT_TRUE(measuring.isRunning());
    const std::uint64_t trims = Platform::HeapMemory::releaseCount();
    clock.scheduler->advance(Platform::Scheduler::seconds(0.6));
    EXPECT_FALSE(measuring.isRunning());
    // What the faces held is handed back, not kept free in the heap.
    EXPECT_GT(Platform::HeapMemory::releaseCount(), trims);
    const QSet<QString> after = KelvoTest::mappedFontFiles();
    // This is a subset test: files may have been unmapped since the snapshot, but none may have
    // been added. A failure lists the additions.
    EXPECT_TRUE(before.contains(after)) << QStringList((after - before).values()).join(u", ").toStdString();

    // Another layout is answered without loading anything.
    MarkdownEngine::MarkdownTextViewLayoutManager other;
    EXPECT_EQ(other.stableLineMetrics(font).height, metrics.height);
    EXPECT_FALSE(measuring.isRunning());

    // The same answers as a probe laid out on this thread.
    for (const auto& [probed, answer] : {std::pair{font, metrics}, std::pair{larger, largerMetrics}}) {
        const QFontMetricsF own(probed);
        qreal height = own.lineSpacing();
        // Line spacing includes leading, so subtracting the ascent counts the leading as part of
        // the descent.
        qreal descent = height - own.ascent();
        QTextLayout probe(QStringLiteral("中文"), probed);
        probe.beginLayout();
        probe.createLine();
        probe.endLayout();
        for (const QGlyphRun& run : probe.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            // Negative leading is treated as zero, so it cannot shrink the line.
            const qreal fallbackHeight = raw.ascent() + raw.descent() + std::max<qreal>(raw.leading(), 0);
            height = std::max(height, fallbackHeight);
            // Height and descent are maximised separately and may therefore come from different
            // faces.
            descent = std::max(descent, fallbackHeight - raw.ascent());
        }
        EXPECT_EQ(answer.height, height) << probed.pointSizeF();
        EXPECT_EQ(answer.descent, descent) << probed.pointSizeF();
    }
}

TEST(MarkdownLayoutManager, TableCellsAndLineMetricsLoadTheirFallbackFacesOnce)
{
    ManualMeasuringClock clock;
    // Compares the full list of mappings as text, so a face mapped again shows up as a change,
    // which a set of file names would hide.
    const auto mappings = [] { return KelvoTest::fontFileMappings().join(u'\n').toStdString(); };
    // A size no other test asks for: line metrics are kept for the whole process.
    QFont font = MarkdownEngine::MarkdownEditorConfiguration::default_().bodyFont();
    font.setPointSizeF(14.75);
    QFontMetricsF(font).ascent();
    const Platform::AttributedText cell(u"共用一個線程"_qs, {{TextAttribute::font, font}});
    MarkdownEngine::MarkdownTextViewLayoutManager layout;
    const std::string before = mappings();

    EXPECT_GT(MarkdownEngine::MarkdownTableColumnLayout::width({0, cell.length()}, cell), 0);
    const std::string afterCell = mappings();
    EXPECT_NE(afterCell, before); // the cell's fallback face, loaded on the measuring thread
    layout.stableLineMetrics(font);
    // Line metrics need a CJK fallback as well; an unchanged list shows they reused the face the
    // cell had already loaded.
    EXPECT_EQ(mappings(), afterCell);

    // The clock has not moved since the last request, so a single advance by the delay reaches the
    // timer.
    clock.scheduler->advance(Platform::Scheduler::seconds(Platform::FontMeasuringThread::releaseDelay));
    EXPECT_FALSE(Platform::FontMeasuringThread::shared().isRunning());
    // The list must match the first snapshot exactly, so the fallback face is gone and the font's
    // own face is still mapped.
    EXPECT_EQ(mappings(), before);
}

TEST(MarkdownLayoutManager, MarkersInATinyFontKeepTheirGlyphsInAlmostNoRoom)
{
    Note note(QStringLiteral("**bold**"));
    note.style({MarkdownEditorFragment::hidden({0, 2}, Role::emphasisMarker, note.config.bodyFont(), 0.1),
                MarkdownEditorFragment::hidden({6, 2}, Role::emphasisMarker, note.config.bodyFont(), 0.1)});
    EXPECT_TRUE(note.layout.collapsed().empty());
    EXPECT_EQ(note.layout.glyphKind(0), GlyphKind::normal);
    // Both asterisks together may take less than half a unit, though they are real glyphs and not
    // collapsed.
    EXPECT_LT(note.layout.locationInLine(2).x() - note.layout.locationInLine(0).x(), 0.5);
    // The line keeps the body font's height.
    Note plain(QStringLiteral("bold"));
    plain.style({});
    EXPECT_DOUBLE_EQ(note.layout.lineFragmentRect(0).height(), plain.layout.lineFragmentRect(0).height());
}
