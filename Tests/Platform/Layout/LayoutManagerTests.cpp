#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextParagraphStyle.h>
#include <Platform/Text/TextStorage.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

using namespace Platform;

namespace {

QFont testFont(qreal size = 15, const QString& family = QStringLiteral("DejaVu Serif"))
{
    QFont font(family);
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

struct Fixture {
    TextStorage storage;
    LayoutManager layout;
    explicit Fixture(const QString& text, qreal width = 400)
        : storage(AttributedText(text, TextAttributes{{TextAttribute::font, testFont()}}))
    {
        layout.setDefaultFont(testFont());
        layout.setContainerWidth(width);
        layout.setTextStorage(&storage);
    }
    QImage render(QSize size = {300, 60})
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.draw(&painter, QRectF(QPointF(0, 0), size), QPointF(0, 0));
        return image;
    }
};

} // namespace

TEST(LayoutManager, ParagraphsFollowEveryLineTerminatorAndKeepPositions)
{
    const QString text = QStringLiteral("one\r\ntwo\rthree\nfour\u2028five\u2029six");
    Fixture fixture(text);
    ASSERT_EQ(fixture.layout.paragraphCount(), 6);
    EXPECT_EQ(fixture.layout.paragraphRange(0), (TextRange{0, 5}));
    EXPECT_EQ(fixture.layout.paragraphRange(1), (TextRange{5, 4}));
    EXPECT_EQ(fixture.layout.paragraphRange(5), (TextRange{text.size() - 3, 3}));
    EXPECT_EQ(fixture.layout.paragraphIndex(4), 0); // the LF of CRLF
    EXPECT_EQ(fixture.layout.paragraphIndex(text.size()), 5);
    // Positions are the note's: the x of "w" in "two" lies after "t".
    const QFontMetricsF metrics(testFont());
    EXPECT_NEAR(fixture.layout.locationInLine(6).x() - fixture.layout.locationInLine(5).x(),
                metrics.horizontalAdvance(QStringLiteral("t")), 0.01);
    EXPECT_FALSE(fixture.layout.hasExtraLineFragment());
}

TEST(LayoutManager, CollapsedMarkersTakeNoRoomAndDrawNothing)
{
    Fixture hidden(QStringLiteral("**bold** end"));
    hidden.layout.setCollapsedRanges({{0, 2}, {6, 2}});
    Fixture plain(QStringLiteral("bold end"));

    EXPECT_NEAR(hidden.layout.locationInLine(2).x(), hidden.layout.locationInLine(0).x(), 0.01);
    EXPECT_NEAR(hidden.layout.locationInLine(8).x(), plain.layout.locationInLine(4).x(), 0.01);
    EXPECT_DOUBLE_EQ(hidden.layout.lineFragmentRect(0).height(), plain.layout.lineFragmentRect(0).height());
    EXPECT_EQ(hidden.render(), plain.render());
    EXPECT_TRUE(hidden.layout.isCollapsed(7));
    EXPECT_FALSE(hidden.layout.isCollapsed(8));
}

TEST(LayoutManager, CollapsedRangesInsideCjkAndMonospacedTextKeepTheLineHeight)
{
    for (const QString& family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans CJK SC")}) {
        const QFont font = testFont(15, family);
        TextStorage storage(AttributedText(QStringLiteral("`中文` code"), TextAttributes{{TextAttribute::font, font}}));
        LayoutManager layout;
        layout.setDefaultFont(font);
        layout.setTextStorage(&storage);
        const qreal before = layout.lineFragmentRect(0).height();
        layout.setCollapsedRanges({{0, 1}, {3, 1}});
        EXPECT_DOUBLE_EQ(layout.lineFragmentRect(0).height(), before) << family.toStdString();
    }
}

TEST(LayoutManager, LineOfOnlyHiddenCharactersKeepsItsHeight)
{
    Fixture fixture(QStringLiteral("text\n---\nmore"));
    const qreal height = fixture.layout.lineFragmentRect(5).height();
    fixture.layout.setCollapsedRanges({{5, 3}});
    EXPECT_DOUBLE_EQ(fixture.layout.lineFragmentRect(5).height(), height);
    EXPECT_GT(height, 10);
}

// Underlines and strike-through lines are filled rectangles in the run's
// colour under exactly its characters (hidden ones take no room, so none).
TEST(LayoutManager, UnderlinesAndStrikethroughsCoverTheirCharactersInTheirColours)
{
    Fixture fixture(QStringLiteral("plain [link](u) struck"));
    TextStorage& storage = fixture.storage;
    storage.addAttribute(TextAttribute::underlineStyle, TextLineStyle::single, {7, 4});
    storage.addAttribute(TextAttribute::underlineColor, QColor(Qt::blue), {7, 4});
    storage.addAttribute(TextAttribute::strikethroughStyle, TextLineStyle::single, {16, 6});
    storage.addAttribute(TextAttribute::foregroundColor, QColor(Qt::red), {16, 6});
    fixture.layout.setCollapsedRanges({{6, 1}, {11, 4}});
    const QImage image = fixture.render(QSize(400, 60));

    const qreal baseline = fixture.layout.lineFragmentRect(0).top() + fixture.layout.locationInLine(0).y();
    const QFontMetricsF metrics(testFont());
    // The rows a decoration may fill, and the columns of a character range.
    const auto rowsWith = [&](QRgb colour, qsizetype from, qsizetype to) {
        std::vector<int> rows;
        const int left = int(std::ceil(fixture.layout.locationInLine(from).x())) + 1;
        const int right = int(std::floor(fixture.layout.locationInLine(to).x())) - 1;
        for (int y = 0; y < image.height(); ++y) {
            bool full = true;
            for (int x = left; x <= right && full; ++x)
                full = image.pixel(x, y) == colour;
            if (full && right > left)
                rows.push_back(y);
        }
        return rows;
    };
    const std::vector<int> underline = rowsWith(QColor(Qt::blue).rgb(), 7, 11);
    ASSERT_FALSE(underline.empty());
    EXPECT_GT(underline.front(), baseline);
    EXPECT_LE(underline.back(), baseline + metrics.descent() + 1);
    const std::vector<int> strike = rowsWith(QColor(Qt::red).rgb(), 16, 22);
    ASSERT_FALSE(strike.empty());
    EXPECT_LT(strike.back(), baseline);
    EXPECT_GT(strike.front(), baseline - metrics.ascent() * 2 / 3);
    // Nothing blue left of the link's first character or right of its last.
    const int linkLeft = int(std::floor(fixture.layout.locationInLine(7).x()));
    const int linkRight = int(std::ceil(fixture.layout.locationInLine(11).x()));
    for (int y = underline.front(); y <= underline.back(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= linkLeft - 1 && x <= linkRight + 1)
                continue;
            ASSERT_NE(image.pixel(x, y), QColor(Qt::blue).rgb()) << x << "," << y;
        }
    }
}

// Hidden markers set in a font that reaches no pixel draw nothing and take
// no room, exactly as collapsed ones, and keep every position of the note.
TEST(LayoutManager, CharactersInAFontBelowAPixelTakeNoRoom)
{
    Fixture hidden(QStringLiteral("``code`` end"));
    QFont tiny = testFont();
    tiny.setPointSizeF(0.1);
    for (TextRange marker : {TextRange{0, 2}, TextRange{6, 2}}) {
        hidden.storage.addAttribute(TextAttribute::font, tiny, marker);
        hidden.storage.addAttribute(TextAttribute::foregroundColor, QColor(Qt::transparent), marker);
    }
    Fixture plain(QStringLiteral("code end"));
    EXPECT_NEAR(hidden.layout.locationInLine(2).x(), hidden.layout.locationInLine(0).x(), 0.01);
    EXPECT_NEAR(hidden.layout.locationInLine(8).x(), plain.layout.locationInLine(4).x(), 0.01);
    EXPECT_NEAR(hidden.layout.locationInLine(12).x(), plain.layout.locationInLine(8).x(), 0.01);
    EXPECT_DOUBLE_EQ(hidden.layout.lineFragmentRect(0).height(), plain.layout.lineFragmentRect(0).height());
    EXPECT_EQ(hidden.render(), plain.render());
    EXPECT_FALSE(hidden.layout.isCollapsed(0)); // still characters of the note, not collapsed ranges
}

TEST(LayoutManager, AttachmentTakesItsWidthAtItsFirstCharacter)
{
    struct Boxes : LayoutManagerDelegate {
        QRectF attachmentBounds(const LayoutManager&, qsizetype, qreal) override { return QRectF(0, -2, 40, 30); }
    } boxes;
    Fixture fixture(QStringLiteral("a![x](y)b"));
    fixture.layout.setDelegate(&boxes);
    fixture.layout.setAttachmentRuns({{{1, 7}, false}});
    const qreal start = fixture.layout.locationInLine(1).x();
    EXPECT_NEAR(fixture.layout.locationInLine(8).x() - start, 40, 0.5);
    EXPECT_NEAR(fixture.layout.locationInLine(2).x() - start, 40, 0.5);
    // The line grows to hold the 28-point-high box above the baseline.
    EXPECT_GE(fixture.layout.lineFragment(0).baseline, 28);
}

TEST(LayoutManager, BlockAttachmentTakesALineOfItsOwn)
{
    struct Boxes : LayoutManagerDelegate {
        QRectF attachmentBounds(const LayoutManager&, qsizetype, qreal width) override
        {
            return QRectF(0, -5, width - 2, 40);
        }
    } boxes;
    Fixture fixture(QStringLiteral("before ![x](y) after"));
    fixture.layout.setDelegate(&boxes);
    fixture.layout.setAttachmentRuns({{{7, 7}, true}});
    const LineFragment first = fixture.layout.lineFragment(0);
    const LineFragment picture = fixture.layout.lineFragment(8);
    const LineFragment last = fixture.layout.lineFragment(16);
    EXPECT_LT(first.rect.top(), picture.rect.top());
    EXPECT_LT(picture.rect.top(), last.rect.top());
    EXPECT_GE(picture.rect.height(), 40);
}

TEST(LayoutManager, NewAttachmentRunsRelayOnlyTheParagraphsOfRunsThatChanged)
{
    // Ten lines "line N ![x](y)": a run of 7 at 7 + 15 * N.
    QString text;
    for (int line = 0; line < 10; ++line)
        text += QStringLiteral("line %1 ![x](y)\n").arg(line);
    const auto run = [](int line, qsizetype length = 7, bool isBlock = false) {
        return AttachmentRun{{7 + 15 * line, length}, isBlock};
    };
    const std::vector<AttachmentRun> before{run(1), run(3), run(3, 3), run(5), run(8)};
    struct Case {
        const char* name;
        std::vector<AttachmentRun> after;
        std::vector<int> relaid; // lines laid out again
    };
    const Case cases[] = {
        {"the same runs in another order", {run(8), run(3, 3), run(5), run(3), run(1)}, {}},
        {"one run longer", {run(1), run(3), run(3, 3), run(5, 6), run(8)}, {5}},
        {"one run a block", {run(1), run(3, 7, true), run(3, 3), run(5), run(8)}, {3}},
        {"one of two runs at one place gone", {run(1), run(3, 3), run(5), run(8)}, {3}},
        {"a run moved to another line", {run(1), run(3), run(3, 3), run(6), run(8)}, {5, 6}},
        {"every run gone", {}, {1, 3, 5, 8}},
        {"empty runs ignored", {run(1), run(3), run(3, 3), run(5), run(8), run(9, 0)}, {}},
    };
    for (const Case& c : cases) {
        Fixture fixture(text);
        fixture.layout.setAttachmentRuns(before);
        fixture.layout.ensureLayoutOfAll();
        fixture.layout.setAttachmentRuns(c.after);
        std::vector<int> relaid;
        for (int line = 0; line < 10; ++line)
            if (!fixture.layout.hasLiveLayout(line))
                relaid.push_back(line);
        EXPECT_EQ(relaid, c.relaid) << c.name;
    }
}

TEST(LayoutManager, EditsRelayOnlyTheEditedParagraphAndShiftTheRest)
{
    QString text;
    for (int line = 0; line < 200; ++line)
        text += QStringLiteral("Line %1 of the note\n").arg(line);
    Fixture fixture(text);
    fixture.layout.ensureLayout(QRectF(0, 0, 400, 400));
    const qsizetype middle = fixture.layout.paragraphRange(100).location;
    fixture.layout.ensureLayout(TextRange{middle, 1});
    const qreal topOf150 = fixture.layout.paragraphTop(150);
    ASSERT_TRUE(fixture.layout.hasLiveLayout(0));

    fixture.storage.replaceCharacters(TextRange{middle + 2, 0}, QStringLiteral("X"));
    EXPECT_TRUE(fixture.layout.hasLiveLayout(0));
    EXPECT_FALSE(fixture.layout.hasLiveLayout(100));
    EXPECT_EQ(fixture.layout.paragraphRange(101).location, middle + fixture.layout.paragraphRange(100).length);
    EXPECT_EQ(fixture.layout.paragraphRange(100).length, QStringLiteral("Line 100 of the note\n").size() + 1);

    // A new line terminator splits the paragraph; removing it joins them again.
    fixture.storage.replaceCharacters(TextRange{middle + 4, 0}, QStringLiteral("\n"));
    EXPECT_EQ(fixture.layout.paragraphCount(), 201);
    fixture.storage.replaceCharacters(TextRange{middle + 4, 1}, QString());
    EXPECT_EQ(fixture.layout.paragraphCount(), 200);
    fixture.layout.ensureLayout(TextRange{middle, 1});
    EXPECT_DOUBLE_EQ(fixture.layout.paragraphTop(150), topOf150);

    // A CR followed by an inserted LF becomes one CRLF terminator.
    Fixture crlf(QStringLiteral("a\rb"));
    ASSERT_EQ(crlf.layout.paragraphCount(), 2);
    crlf.storage.replaceCharacters(TextRange{2, 0}, QStringLiteral("\n"));
    EXPECT_EQ(crlf.layout.paragraphCount(), 2);
    EXPECT_EQ(crlf.layout.paragraphRange(0), (TextRange{0, 3}));
}

// Backgrounds are painted behind laid-out lines: painting or clearing them
// (find highlights over a screen of matches) only redraws; any other
// attribute lays its paragraphs out again.
TEST(LayoutManager, BackgroundsOnlyRedrawWhileOtherAttributesRelay)
{
    QString text;
    for (int line = 0; line < 20; ++line)
        text += QStringLiteral("Line %1 of the note\n").arg(line);
    Fixture fixture(text);
    std::vector<TextRange> redrawn;
    fixture.layout.setDisplayInvalidationHandler([&redrawn](TextRange range) { redrawn.push_back(range); });
    const auto layAll = [&fixture] { fixture.layout.ensureLayout(TextRange{0, fixture.storage.length()}); };
    const auto allLive = [&fixture] {
        for (qsizetype paragraph = 0; paragraph < fixture.layout.paragraphCount(); ++paragraph)
            if (!fixture.layout.hasLiveLayout(paragraph))
                return false;
        return true;
    };
    const TextRange second = fixture.layout.paragraphRange(1);
    const TextRange fifth = fixture.layout.paragraphRange(4);
    const TextAttributes yellow{{TextAttribute::backgroundColor, QColor(Qt::yellow)}};
    layAll();
    ASSERT_TRUE(allLive());

    fixture.storage.addAttributesInOrder({{TextRange{second.location, 4}, yellow}, {TextRange{fifth.location, 4}, yellow}});
    EXPECT_TRUE(allLive()) << "painting a background";
    ASSERT_FALSE(redrawn.empty());
    EXPECT_TRUE(redrawn.back().contains(TextRange{second.location, 4}) && redrawn.back().contains(TextRange{fifth.location, 4}));
    fixture.storage.removeAttribute(TextAttribute::backgroundColor, second);
    EXPECT_TRUE(allLive()) << "clearing a background";
    EXPECT_EQ(fixture.storage.attributedText().attributeAs<QColor>(TextAttribute::backgroundColor, fifth.location),
              QColor(Qt::yellow));
    const std::vector<AttributeRun> plain{{TextRange{fifth.location, 4}, {{TextAttribute::font, testFont()}}}};
    fixture.storage.setBackgrounds(plain);
    EXPECT_TRUE(allLive()) << "runs rewritten without their background";
    EXPECT_FALSE(fixture.storage.attributedText().attributeAs<QColor>(TextAttribute::backgroundColor, fifth.location));

    // A background together with anything else, or any other attribute, relays.
    fixture.storage.addAttributesInOrder(
        {{TextRange{second.location, 4}, yellow}, {TextRange{fifth.location, 4}, {{TextAttribute::font, QFont(testFont().family(), 30)}}}});
    EXPECT_FALSE(fixture.layout.hasLiveLayout(4));
    layAll();
    fixture.storage.removeAttribute(TextAttribute::font, second);
    EXPECT_FALSE(fixture.layout.hasLiveLayout(1));
    EXPECT_TRUE(fixture.layout.hasLiveLayout(0));
}

// A line far longer than a screen is laid out in pieces cut after spaces;
// the seams look like ordinary wraps (no paragraph spacing, the first-line
// indent only at the line's start), and edits keep every piece bounded.
TEST(LayoutManager, OverlongLinesAreLaidOutInPiecesThatReadAsOneParagraph)
{
    QString line;
    while (line.size() < 3 * LayoutManager::maximumPieceLength)
        line += QStringLiteral("word ");
    const QString text = QStringLiteral("Short\n") + line + QStringLiteral("\nAfter\n");
    Fixture fixture(text);
    TextParagraphStyle style;
    style.setParagraphSpacing(30);
    style.setParagraphSpacingBefore(20);
    style.setFirstLineHeadIndent(40);
    fixture.storage.addAttribute(TextAttribute::paragraphStyle, style, TextRange{0, text.size()});

    const qsizetype lineStart = 6;
    const qsizetype lineEnd = lineStart + line.size() + 1;
    const qsizetype pieces = fixture.layout.paragraphCount() - 2;
    ASSERT_GE(pieces, 3);
    for (qsizetype index = 1; index <= pieces; ++index) {
        const TextRange piece = fixture.layout.paragraphRange(index);
        EXPECT_LE(piece.length, LayoutManager::maximumPieceLength + 1);
        if (index < pieces) {
            EXPECT_EQ(text.at(piece.end() - 1), u' ') << "cut after a space";
        }
    }
    EXPECT_EQ(fixture.layout.paragraphRange(pieces).end(), lineEnd);

    // At a seam the next line follows at once and starts at the head indent.
    const TextRange second = fixture.layout.paragraphRange(2);
    const LineFragment lastOfFirst = fixture.layout.lineFragment(second.location - 1);
    const LineFragment firstOfSecond = fixture.layout.lineFragment(second.location);
    EXPECT_DOUBLE_EQ(firstOfSecond.rect.top(), lastOfFirst.rect.bottom());
    EXPECT_DOUBLE_EQ(lastOfFirst.rect.height(), firstOfSecond.rect.height());
    EXPECT_LT(firstOfSecond.usedRect.left(), fixture.layout.lineFragment(lineStart).usedRect.left());

    // Typing into a piece and pasting a long stretch without spaces keep the
    // pieces bounded and the text whole.
    const qsizetype typed = second.location + 10;
    fixture.storage.replaceCharacters(TextRange{typed, 0}, QStringLiteral("x"));
    fixture.storage.replaceCharacters(TextRange{typed, 0}, QString(LayoutManager::maximumPieceLength * 2, u'y'));
    qsizetype total = 0;
    for (qsizetype index = 0; index < fixture.layout.paragraphCount(); ++index) {
        const TextRange piece = fixture.layout.paragraphRange(index);
        EXPECT_LE(piece.length, LayoutManager::maximumPieceLength + 1);
        EXPECT_EQ(piece.location, total);
        total += piece.length;
    }
    EXPECT_EQ(total, fixture.storage.length());
    fixture.layout.ensureLayoutOfAll();
    EXPECT_GT(fixture.layout.documentHeight(), 0);
}

// Changing the collapsed ranges lays out again only the paragraphs whose
// collapsed characters changed; ranges that merely followed an edit lay out
// nothing but what the edit touched.
TEST(LayoutManager, CollapsedRangeChangesRelayOnlyTheirParagraphs)
{
    QString text;
    for (int line = 0; line < 10; ++line)
        text += QStringLiteral("**bold** line %1\n").arg(line);
    Fixture fixture(text);
    const qsizetype lineLength = fixture.layout.paragraphRange(0).length;
    const auto markersOf = [&](int line, qsizetype shift = 0) {
        const qsizetype start = line * lineLength + shift;
        return std::vector<TextRange>{{start, 2}, {start + 6, 2}};
    };
    std::vector<TextRange> all;
    for (int line = 0; line < 10; ++line)
        for (TextRange range : markersOf(line))
            all.push_back(range);
    fixture.layout.setCollapsedRanges(all);
    fixture.layout.ensureLayoutOfAll();
    const qreal boldStart = fixture.layout.locationInLine(3 * lineLength + 2).x();

    // Line 3 shows its markers: only its paragraph is laid out again.
    std::vector<TextRange> shown;
    for (TextRange range : all)
        if (range.location / lineLength != 3)
            shown.push_back(range);
    fixture.layout.setCollapsedRanges(shown);
    for (qsizetype paragraph = 0; paragraph < 10; ++paragraph)
        EXPECT_EQ(fixture.layout.hasLiveLayout(paragraph), paragraph != 3) << paragraph;
    EXPECT_FALSE(fixture.layout.isCollapsed(3 * lineLength));
    EXPECT_GT(fixture.layout.locationInLine(3 * lineLength + 2).x(), boldStart + 1);

    // One character typed inside line 5, after its markers: the ranges after
    // it move first, then the edit reaches the storage.
    fixture.layout.ensureLayoutOfAll();
    const qsizetype typedAt = 5 * lineLength + 9;
    fixture.layout.setRunsMovedByEdit(TextRange{typedAt, 0}, 1, {});
    for (qsizetype paragraph = 0; paragraph < 10; ++paragraph)
        EXPECT_TRUE(fixture.layout.hasLiveLayout(paragraph)) << paragraph;
    fixture.storage.replaceCharacters(TextRange{typedAt, 0}, QStringLiteral("x"));
    for (qsizetype paragraph = 6; paragraph < 10; ++paragraph)
        EXPECT_TRUE(fixture.layout.hasLiveLayout(paragraph)) << paragraph;
    EXPECT_FALSE(fixture.layout.hasLiveLayout(5));
    EXPECT_TRUE(fixture.layout.isCollapsed(5 * lineLength));
    EXPECT_FALSE(fixture.layout.isCollapsed(6 * lineLength));
    EXPECT_TRUE(fixture.layout.isCollapsed(6 * lineLength + 1));
    EXPECT_FALSE(fixture.layout.isCollapsed(6 * lineLength + 3));
    // The moved line keeps the layout it had, its markers still collapsed.
    EXPECT_NEAR(fixture.layout.locationInLine(6 * lineLength + 3).x(),
                fixture.layout.locationInLine(4 * lineLength + 2).x(), 0.01);
}

// Collapsed ranges that follow an edit before it reaches the storage: kept
// before it, dropped where it overlaps them, moved after it, and joined where
// a removal brings two together.
TEST(LayoutManager, CollapsedRangesMoveWithAnEdit)
{
    struct Case {
        const char* name;
        TextRange replaced;
        qsizetype delta;
        std::vector<TextRange> expected;
    };
    const std::vector<TextRange> start{{2, 2}, {8, 2}, {14, 2}};
    const std::vector<Case> cases{
        {"typed between", {6, 0}, 1, {{2, 2}, {9, 2}, {15, 2}}},
        {"typed right after a range", {4, 0}, 1, {{2, 2}, {9, 2}, {15, 2}}},
        {"typed right before a range", {8, 0}, 1, {{2, 2}, {9, 2}, {15, 2}}},
        {"typed inside a range", {9, 0}, 1, {{2, 2}, {15, 2}}},
        {"removal across a range", {7, 4}, -4, {{2, 2}, {10, 2}}},
        {"removal joining two", {4, 4}, -4, {{2, 4}, {10, 2}}},
        {"replaced at the end", {15, 5}, -3, {{2, 2}, {8, 2}}},
    };
    for (const Case& c : cases) {
        Fixture fixture(QStringLiteral("0123456789012345678901234"));
        fixture.layout.setCollapsedRanges(start);
        fixture.layout.setRunsMovedByEdit(c.replaced, c.delta, {});
        EXPECT_EQ(fixture.layout.collapsedRanges(), c.expected) << c.name;
    }
}

// Edits one after another, each moving the ranges after it before the
// next (keys typed along a line, removals, a key far off), with a range
// taken off by a restyle now and then: the ranges and the answers about
// them are those of the same edits made one by one to a plain list.
TEST(LayoutManager, CollapsedRangesFollowEditAfterEdit)
{
    const auto moved = [](std::vector<TextRange> ranges, TextRange replaced, qsizetype delta) {
        std::erase_if(ranges, [&](TextRange range) {
            return range.end() > replaced.location && range.location < replaced.end();
        });
        for (TextRange& range : ranges)
            if (range.location >= replaced.end())
                range.location += delta;
        for (std::size_t index = 1; index < ranges.size(); ++index)
            if (ranges[index - 1].end() >= ranges[index].location) {
                ranges[index - 1] = ranges[index - 1].united(ranges[index]);
                ranges.erase(ranges.begin() + std::ptrdiff_t(index));
                break;
            }
        return ranges;
    };
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        Fixture fixture(QStringLiteral("0123456789"));
        std::vector<TextRange> plain;
        for (qsizetype at = 3; at < 400; at += 10)
            plain.push_back({at, 2});
        fixture.layout.setCollapsedRanges(plain);
        qsizetype caret = qsizetype(random() % 400);
        for (int step = 0; step < 50; ++step) {
            if (random() % 8 == 0)
                caret = qsizetype(random() % 400);
            if (random() % 10 == 0 && !plain.empty()) {
                const std::size_t index = random() % plain.size();
                const TextRange gone = plain[index];
                // Only a range apart from its neighbours is its own window.
                if ((index == 0 || plain[index - 1].end() < gone.location)
                    && (index + 1 == plain.size() || plain[index + 1].location > gone.end())) {
                    fixture.layout.replaceCollapsedRanges(gone, {});
                    plain.erase(plain.begin() + std::ptrdiff_t(index));
                }
            } else if (random() % 3 == 0 && caret > 0) {
                const qsizetype removed = std::min<qsizetype>(caret, qsizetype(1 + random() % 3));
                caret -= removed;
                plain = moved(std::move(plain), {caret, removed}, -removed);
                fixture.layout.setRunsMovedByEdit({caret, removed}, -removed, {});
            } else {
                plain = moved(std::move(plain), {caret, 0}, 1);
                fixture.layout.setRunsMovedByEdit({caret, 0}, 1, {});
                ++caret;
            }
            ASSERT_EQ(fixture.layout.collapsedRanges(), plain) << round << " " << step;
            for (qsizetype position = caret - 12; position < caret + 12; ++position) {
                const bool inside = std::any_of(plain.begin(), plain.end(),
                                                [&](TextRange range) { return range.contains(position); });
                ASSERT_EQ(fixture.layout.isCollapsed(position), inside) << position;
            }
        }
    }
}

// A restyle replaces the collapsed ranges of a window: the rest stay, and
// only the paragraphs whose ranges changed are laid out again.
TEST(LayoutManager, ReplacingCollapsedRangesInAWindowRelaysOnlyWhatChanged)
{
    QString text;
    for (int line = 0; line < 6; ++line)
        text += QStringLiteral("**bold** line %1\n").arg(line);
    Fixture fixture(text);
    const qsizetype line = fixture.layout.paragraphRange(0).length;
    std::vector<TextRange> all;
    for (qsizetype index = 0; index < 6; ++index) {
        all.push_back({index * line, 2});
        all.push_back({index * line + 6, 2});
    }
    fixture.layout.setCollapsedRanges(all);
    fixture.layout.ensureLayoutOfAll();

    // Line 2 restyled with its markers shown; line 3's ranges are given again unchanged.
    const TextRange window = fixture.layout.collapsedRangesAround(TextRange{2 * line + 1, line + 6});
    EXPECT_EQ(window, TextRange::fromBounds(2 * line, 3 * line + 8));
    fixture.layout.replaceCollapsedRanges(window, {{3 * line + 6, 2}, {3 * line, 2}});
    std::vector<TextRange> expected = all;
    std::erase_if(expected, [&](TextRange range) { return range.location / line == 2; });
    EXPECT_EQ(fixture.layout.collapsedRanges(), expected);
    for (qsizetype paragraph = 0; paragraph < 6; ++paragraph)
        EXPECT_EQ(fixture.layout.hasLiveLayout(paragraph), paragraph != 2) << paragraph;

    // A window cutting a range keeps its part outside and joins what touches it.
    fixture.layout.replaceCollapsedRanges(TextRange{4 * line + 1, 5}, {{4 * line + 1, 5}});
    EXPECT_EQ(fixture.layout.collapsedRangeContaining(4 * line + 3), (TextRange{4 * line, 8}));

    EXPECT_EQ(fixture.layout.collapsedRangeStartingAt(5 * line + 6), (TextRange{5 * line + 6, 2}));
    EXPECT_EQ(fixture.layout.collapsedRangeEndingAt(5 * line + 8), (TextRange{5 * line + 6, 2}));
    EXPECT_FALSE(fixture.layout.collapsedRangeStartingAt(5 * line + 7));
    EXPECT_FALSE(fixture.layout.collapsedRangeEndingAt(5 * line + 7));
    EXPECT_FALSE(fixture.layout.collapsedRangeContaining(5 * line + 8));
}

TEST(LayoutManager, KeepsOnlyACacheOfLiveLayouts)
{
    QString text;
    for (int line = 0; line < 2000; ++line)
        text += QStringLiteral("Paragraph %1\n").arg(line);
    Fixture fixture(text);
    fixture.layout.setLayoutCacheLimit(64);
    fixture.layout.ensureLayoutOfAll();
    EXPECT_LE(fixture.layout.liveLayoutCount(), 64);
    EXPECT_TRUE(fixture.layout.isParagraphMeasured(10));
    EXPECT_GT(fixture.layout.documentHeight(), 2000 * 10);
}

// Live layouts stay with their paragraphs while edits split and join
// paragraphs before, among and after them: each one answers as a layout made
// afresh for the text after the edit does.
TEST(LayoutManager, LiveLayoutsFollowTheirParagraphsThroughRandomEdits)
{
    std::mt19937 random(49);
    QString text;
    for (int line = 0; line < 150; ++line)
        text += QString(1 + line % 23, QChar(u'a' + line % 26)) + u'\n';
    Fixture fixture(text, 200);
    fixture.layout.setLayoutCacheLimit(40);
    const QString insertions[] = {u"\n"_qs, u"xy"_qs, u"\n\nz"_qs, u"words that wrap in a narrow line\n"_qs, {}};
    for (int step = 0; step < 80; ++step) {
        const qreal top = qreal(random() % std::max(int(fixture.layout.documentHeight()), 1));
        fixture.layout.ensureLayout(QRectF(0, top, 200, 150));
        const qsizetype length = fixture.storage.length();
        const qsizetype at = qsizetype(random() % std::size_t(length + 1));
        const qsizetype removed = std::min<qsizetype>(qsizetype(random() % 6), length - at);
        fixture.storage.replaceCharacters(TextRange{at, removed}, insertions[random() % std::size(insertions)]);

        Fixture fresh(fixture.storage.string(), 200);
        ASSERT_EQ(fixture.layout.paragraphCount(), fresh.layout.paragraphCount());
        ASSERT_LE(fixture.layout.liveLayoutCount(), 40 + 20);
        for (qsizetype index = 0; index < fixture.layout.paragraphCount(); ++index) {
            if (!fixture.layout.hasLiveLayout(index))
                continue;
            const TextRange paragraph = fixture.layout.paragraphRange(index);
            ASSERT_EQ(paragraph, fresh.layout.paragraphRange(index));
            ASSERT_TRUE(fixture.layout.isParagraphMeasured(index));
            const std::vector<LineFragment> lines = fixture.layout.lineFragments(paragraph);
            const std::vector<LineFragment> expected = fresh.layout.lineFragments(paragraph);
            ASSERT_EQ(lines.size(), expected.size()) << "step " << step << ", paragraph " << index;
            for (std::size_t line = 0; line < lines.size(); ++line) {
                EXPECT_EQ(lines[line].characters, expected[line].characters);
                EXPECT_DOUBLE_EQ(lines[line].rect.height(), expected[line].rect.height());
            }
            EXPECT_DOUBLE_EQ(fixture.layout.paragraphHeight(index), fresh.layout.paragraphHeight(index));
        }
    }
}

TEST(LayoutManager, ExtraLineFragmentAndHitTesting)
{
    Fixture fixture(QStringLiteral("ab\n"));
    EXPECT_TRUE(fixture.layout.hasExtraLineFragment());
    const QRectF extra = fixture.layout.extraLineFragmentRect();
    EXPECT_DOUBLE_EQ(extra.top(), fixture.layout.lineFragmentRect(0).bottom());
    const QPointF inB(fixture.layout.locationInLine(1).x() + 1, 5);
    EXPECT_EQ(fixture.layout.characterIndex(inB), 1);
    EXPECT_EQ(fixture.layout.insertionIndex(QPointF(-10, 5)), 0);
    const QRectF box = fixture.layout.boundingRect(TextRange{0, 2});
    EXPECT_NEAR(box.width(), QFontMetricsF(testFont()).horizontalAdvance(QStringLiteral("ab")), 0.01);

    Fixture empty(QString{});
    EXPECT_TRUE(empty.layout.hasExtraLineFragment());
    EXPECT_GT(empty.layout.documentHeight(), 10);
}

TEST(LayoutManager, ASelectionsRectsInAnAreaLayOutOnlyTheParagraphsThatMeetIt)
{
    // Painting a selection over most of a long note lays out what shows.
    QStringList lines;
    for (int line = 0; line < 3000; ++line)
        lines.append(QStringLiteral("line %1").arg(line));
    Fixture fixture(lines.join(u'\n'));
    const TextRange all{0, fixture.storage.length()};
    const qreal lineHeight = fixture.layout.lineFragmentRect(0).height();
    const QRectF area(0, 1000.5 * lineHeight, 400, 10 * lineHeight);
    fixture.layout.ensureLayout(area);

    const std::vector<QRectF> shown = fixture.layout.rangeRects(all, area);
    EXPECT_LT(fixture.layout.liveLayoutCount(), 100);
    EXPECT_EQ(shown.size(), 11u);

    // The same rects as the whole selection's that meet the area.
    std::vector<QRectF> expected;
    for (const QRectF& rect : fixture.layout.rangeRects(all))
        if (rect.bottom() > area.top() && rect.top() < area.bottom())
            expected.push_back(rect);
    EXPECT_EQ(shown, expected);
}

TEST(TextStorage, TransactionsJoinEditsAndCountRevisions)
{
    TextStorage storage(AttributedText(QStringLiteral("hello world")));
    std::vector<TextStorageEdit> edits;
    storage.addObserver([&](const TextStorageEdit& edit) { edits.push_back(edit); });
    storage.beginEditing();
    storage.replaceCharacters(TextRange{0, 5}, QStringLiteral("hi"));
    storage.replaceCharacters(TextRange{3, 5}, QStringLiteral("WORLD!"));
    storage.endEditing();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(storage.string(), QStringLiteral("hi WORLD!"));
    EXPECT_EQ(edits[0].changeInLength, -2);
    EXPECT_EQ(edits[0].editedRange, (TextRange{0, 9}));
    EXPECT_EQ(edits[0].revision, 1u);
    storage.replaceCharacters(TextRange{0, 0}, QString());
    EXPECT_EQ(storage.revision(), 1u);
    storage.addAttribute(TextAttribute::kelvoHidden, true, TextRange{0, 2});
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(edits[1].attributesChanged);
    EXPECT_FALSE(edits[1].charactersChanged);
}

TEST(LayoutManager, MisspellingMarksMoveWithEditsAndGoWithTheWordsTheyMark)
{
    // Marks on "bb" and "dd" of "aa bb cc dd ee"; each edit is made to a
    // fresh text. Text written with the marks in «…».
    struct Case {
        const char* name;
        TextRange replaced;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"before every mark", {0, 2}, "xyz", "xyz «bb» cc «dd» ee"},
        {"between marks", {6, 2}, "CCC", "aa «bb» CCC «dd» ee"},
        {"touching a mark's end", {5, 0}, "b", "aa bbb cc «dd» ee"},
        {"touching a mark's start", {9, 0}, "d", "aa «bb» cc ddd ee"},
        {"inside a mark", {4, 0}, "x", "aa bxb cc «dd» ee"},
        {"across two marks", {4, 6}, "", "aa bd ee"},
        {"after every mark", {14, 0}, "!", "aa «bb» cc «dd» ee!"},
    };
    for (const Case& row : cases) {
        Fixture fixture("aa bb cc dd ee");
        fixture.layout.replaceMisspelledRanges({0, 14}, {{3, 2}, {9, 2}});
        fixture.storage.replaceCharacters(row.replaced, QString::fromUtf8(row.replacement));
        QString shown = fixture.storage.string();
        const std::vector<TextRange>& marks = fixture.layout.misspelledRanges();
        for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
            shown.insert(mark->end(), u'»');
            shown.insert(mark->location, u'«');
        }
        EXPECT_EQ(shown, QString::fromUtf8(row.expected)) << row.name;
    }
}

TEST(LayoutManager, MisspellingMarksAreReplacedByWindowAndDrawnUnderTheirWords)
{
    Fixture fixture("alpha beta gamma");
    std::vector<TextRange> repainted;
    fixture.layout.setDisplayInvalidationHandler([&](TextRange range) { repainted.push_back(range); });
    fixture.layout.setMisspellingColor(Qt::red);
    fixture.layout.replaceMisspelledRanges({0, 16}, {{6, 4}});
    EXPECT_EQ(repainted, (std::vector<TextRange>{{6, 4}}));
    fixture.layout.replaceMisspelledRanges({0, 16}, {{6, 4}});
    EXPECT_EQ(repainted.size(), 1u) << "nothing changed, nothing repainted";

    // Red only below "beta", between its edges.
    const QImage image = fixture.render();
    const LineFragment line = fixture.layout.lineFragment(6);
    const qreal x0 = fixture.layout.locationInLine(6).x();
    const qreal x1 = fixture.layout.locationInLine(10).x();
    int redInside = 0;
    int redOutside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() < 200 || pixel.green() > 120)
                continue;
            const bool inside = x >= x0 - 1 && x <= x1 + 1 && y > line.rect.top() + line.baseline
                                && y < line.rect.bottom() + 1;
            ++(inside ? redInside : redOutside);
        }
    EXPECT_GT(redInside, 4);
    EXPECT_EQ(redOutside, 0);

    // A window with other marks keeps those outside it.
    fixture.layout.replaceMisspelledRanges({0, 16}, {{0, 5}, {11, 5}});
    fixture.layout.replaceMisspelledRanges({0, 6}, {});
    EXPECT_EQ(fixture.layout.misspelledRanges(), (std::vector<TextRange>{{11, 5}}));
}

namespace {

// Cells begin after each '|' but the row's last character.
struct PipeCells : LayoutManagerDelegate {
    std::vector<qsizetype> cellStarts(const LayoutManager& manager, TextRange paragraph, qsizetype columns) override
    {
        std::vector<qsizetype> starts;
        const QString& text = manager.textStorage()->string();
        for (qsizetype index = paragraph.location; index + 1 < paragraph.end(); ++index)
            if (text[index] == u'|' && qsizetype(starts.size()) + 1 < columns)
                starts.push_back(index + 1);
        return starts;
    }
};

struct CellRow {
    TextStorage storage;
    LayoutManager layout;
    PipeCells cells;
    CellRow(const QString& text, const QList<TextColumn>& columns, qreal width)
    {
        TextParagraphStyle style;
        style.setColumns(columns);
        style.setColumnPadding(6);
        storage.setAttributedText(AttributedText(
            text, TextAttributes{{TextAttribute::font, testFont()}, {TextAttribute::paragraphStyle, style}}));
        layout.setDefaultFont(testFont());
        layout.setContainerWidth(width);
        layout.setDelegate(&cells);
        layout.setTextStorage(&storage);
    }
    std::vector<LineFragment> lines() { return layout.lineFragments(TextRange{0, storage.length()}); }
};

} // namespace

// A paragraph with columns is a row of cells: each cell wraps in its own
// column (a word breaks only when it alone is wider than the column), all
// cells start at the row's top, and the row is as tall as its tallest cell.
TEST(LayoutManager, ARowOfCellsWrapsEachCellInItsColumn)
{
    const QString middle = QStringLiteral("A rather long middle cell that goes on and on about squares, "
                                          "circles and other shapes worth a note|");
    const QString text = QStringLiteral("Name|") + middle + QStringLiteral("42");
    const QFontMetricsF metrics(testFont());
    const qreal name = metrics.horizontalAdvance(QStringLiteral("Name"));
    const QList<TextColumn> columns{{name, name, TextAlignment::left},
                                    {metrics.horizontalAdvance(QStringLiteral("circles")), 900, TextAlignment::left},
                                    {30, 30, TextAlignment::right}};
    CellRow row(text, columns, 400);
    ASSERT_TRUE(row.layout.isCellRow(0));
    const std::vector<LineFragment> lines = row.lines();
    ASSERT_GT(lines.size(), 3u);
    const qsizetype middleStart = 5;
    const qsizetype lastStart = middleStart + middle.size();
    qreal rowBottom = 0;
    for (const LineFragment& line : lines) {
        SCOPED_TRACE(text.mid(line.characters.location, line.characters.length).toStdString());
        EXPECT_GE(line.rect.left(), 5 - 1e-9);
        EXPECT_LE(line.rect.right(), 395 + 1e-9);
        EXPECT_GE(line.usedRect.left(), line.rect.left());
        EXPECT_LE(line.usedRect.right(), line.rect.right() + 0.5);
        const bool inMiddle = line.characters.location >= middleStart && line.characters.location < lastStart;
        if (inMiddle && line.characters.end() < lastStart) {
            EXPECT_EQ(text[line.characters.end() - 1], u' ') << "a line breaks between words";
        }
        rowBottom = std::max(rowBottom, line.rect.bottom());
    }
    // The short cells take one line each, at the row's top, beside the first
    // line of the long one; the right-aligned one ends at its column's edge.
    EXPECT_EQ(lines.front().characters, (TextRange{0, middleStart}));
    EXPECT_EQ(lines.back().characters, (TextRange{lastStart, 2}));
    EXPECT_EQ(lines.front().rect.top(), lines.back().rect.top());
    EXPECT_EQ(lines[1].rect.top(), lines.front().rect.top());
    EXPECT_NEAR(lines.back().usedRect.right(), lines.back().rect.right() - 6, 0.5);
    EXPECT_DOUBLE_EQ(row.layout.paragraphHeight(0), rowBottom);

    // A point finds the cell of its column: below the short last cell, its
    // line; in the long cell, the line at the point's height.
    const LineFragment& third = lines[3];
    const qsizetype belowLast = row.layout.insertionIndex(QPointF(lines.back().rect.center().x(), third.rect.center().y()));
    EXPECT_GE(belowLast, lastStart);
    const qsizetype inMiddle = row.layout.insertionIndex(QPointF(third.usedRect.center().x(), third.rect.center().y()));
    EXPECT_TRUE(third.characters.contains(inMiddle)) << inMiddle;
    EXPECT_EQ(row.layout.characterIndex(QPointF(lines.front().usedRect.left() + 1, lines.front().rect.center().y())), 0);
}

// How the columns share the line: as wide as their contents when all fit,
// else the room beyond the narrowest widths shared by what each lacks, else
// the narrowest widths scaled down, a word wider than its column broken.
TEST(LayoutManager, ColumnsShareTheLinesWidth)
{
    struct Case {
        const char* name;
        qreal width;
        std::vector<qreal> expected; // each column's inner width
    };
    const QList<TextColumn> columns{{40, 40, TextAlignment::left}, {60, 300, TextAlignment::left},
                                    {20, 50, TextAlignment::left}};
    // The container's 5-point ends and 12 points of padding per column leave width - 46.
    const Case cases[] = {
        {"all fit", 500, {40, 300, 50}},
        {"the room beyond the narrowest shared", 346, {40, 60 + 240 * 180 / 270.0, 20 + 30 * 180 / 270.0}},
        {"the narrowest scaled down", 106, {40 * 60 / 120.0, 60 * 60 / 120.0, 20 * 60 / 120.0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CellRow cells(QStringLiteral("a|Supercalifragilistic words|c"), columns, row.width);
        std::vector<qreal> widths;
        qreal left = -1;
        for (const LineFragment& line : cells.lines()) {
            if (line.rect.left() == left)
                continue;
            left = line.rect.left();
            widths.push_back(line.rect.width() - 12);
        }
        ASSERT_EQ(widths.size(), row.expected.size());
        for (std::size_t index = 0; index < widths.size(); ++index)
            EXPECT_NEAR(widths[index], row.expected[index], 0.01) << index;
    }
}

// Drawing one line's band (as a keystroke's repaint does) must leave what
// drawing everything shows there: the lines beside it, in its paragraph or
// the next, are drawn again where their glyphs, underlines or waves reach
// in, and the painted area is cut from the left as a typed word's is.
TEST(LayoutManager, DrawingALinesBandShowsWhatDrawingEverythingShowsThere)
{
    // Marks stacked over and under the letter before them (the sans face
    // stacks them), reaching into the next line but no further.
    const QString above = QString(6, QChar(0x0302));
    const QString below = QString(5, QChar(0x0323));
    const QString pad(30, u' ');
    struct Row {
        const char* name;
        QString text;
        QString reaching; // the letter before this reaches past its line
        std::function<void(Fixture&)> setUp = {};
    };
    const Row rows[] = {
        {"marks over a letter of the next paragraph", "ab\n" + pad + "e" + above + "\ncd", "e" + above},
        {"marks under a letter of the paragraph before", pad + "y" + below + "\nab\ncd", "y" + below},
        {"marks under a letter in a wrapped paragraph",
         QStringLiteral("seed bed ").repeated(5) + "y" + below + QStringLiteral(" seed bed").repeated(3), "y" + below},
        {"a wave and an underline under the line before", pad + QStringLiteral("wordd\nab\ncd"), {},
         [](Fixture& fixture) {
             fixture.layout.setMisspellingColor(Qt::red);
             fixture.layout.replaceMisspelledRanges({0, 40}, {{30, 5}});
             fixture.storage.addAttribute(TextAttribute::underlineStyle, qint64(1), TextRange{30, 5});
         }},
        {"a larger font between smaller lines", QStringLiteral("ab\nÁjgpq Big\ncd"), {},
         [](Fixture& fixture) {
             fixture.storage.addAttribute(TextAttribute::font, testFont(40), TextRange{3, 9});
         }},
    };
    const QSize size(400, 200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture fixture(row.text);
        fixture.layout.setDefaultFont(testFont(15, QStringLiteral("DejaVu Sans")));
        fixture.storage.addAttribute(TextAttribute::font, testFont(15, QStringLiteral("DejaVu Sans")),
                                     TextRange{0, fixture.storage.length()});
        if (row.setUp)
            row.setUp(fixture);
        const QImage full = fixture.render(size);
        if (!row.reaching.isEmpty()) {
            const qsizetype at = row.text.indexOf(row.reaching);
            const LineFragment own = fixture.layout.lineFragment(at);
            const int x = int(fixture.layout.locationInLine(at).x());
            int outside = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int column = x - 3; column < x + 12; ++column)
                    if ((y < own.rect.top() - 1 || y > own.rect.bottom() + 1) && full.pixelColor(column, y) != Qt::white)
                        ++outside;
            ASSERT_GT(outside, 0) << "the marks reach past their line";
        }
        for (const LineFragment& line : fixture.layout.lineFragments(TextRange{0, fixture.storage.length()})) {
            for (const qreal from : {0.0, 0.5}) {
                SCOPED_TRACE(testing::Message() << "line at " << line.rect.top() << " from " << from);
                // The rows wholly inside the line: its neighbours' boxes stay out.
                QRect band(QPoint(int(from * size.width()), int(std::ceil(line.rect.top()))),
                           QPoint(size.width() - 1, int(std::floor(line.rect.bottom())) - 1));
                QImage partial = full.copy();
                {
                    QPainter painter(&partial);
                    painter.setClipRect(band);
                    painter.fillRect(band, Qt::white);
                    fixture.layout.draw(&painter, QRectF(band), QPointF(0, 0));
                }
                EXPECT_EQ(partial, full);
            }
        }
    }
}

// An embedding, override or isolate is drawn as a visible marker in its
// place and turns nothing around: the paragraph looks as it would with the marker written
// there, the text after the link stays after it, and the note keeps the
// control itself.
TEST(LayoutManager, DirectionControlsShowAsAMarkerAndReorderNothing)
{
    const QString marked = QStringLiteral("Link [[evil\uFFFDgpj]] and [x](u) and y");
    const qsizetype at = marked.indexOf(QChar(0xFFFD));
    Fixture plain(marked);
    for (const char16_t control : {u'\u202E', u'\u202D', u'\u202B', u'\u2067', u'\u2068'}) {
        QString text = marked;
        text[at] = QChar(control);
        Fixture fixture(text);
        const int code = int(control);
        EXPECT_EQ(fixture.render({420, 60}), plain.render({420, 60})) << std::hex << code;
        EXPECT_EQ(fixture.storage.string(), text) << std::hex << code;
        EXPECT_GT(fixture.layout.locationInLine(text.indexOf(QStringLiteral("and"))).x(),
                  fixture.layout.locationInLine(text.indexOf(QStringLiteral("gpj"))).x())
            << std::hex << code;
    }
}
