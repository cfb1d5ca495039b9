/*
 * Styles short notes and one fixture note and checks the fragments, attributes and active lines
 * that come out. A test builds a request from text, a selection state and sometimes a
 * configuration, passes it to the styler, then reads the result either by fragment role or by
 * attribute at a character offset. Offsets and lengths are written out as numbers, so editing a
 * sample text means recounting them. The last tests run the partial restyle that follows a
 * selection change, and the first of them holds it against the full pass.
 */
#include "StylingTestSupport.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <MarkdownEngine/Parser/MarkdownTagScanner.h>

#include <Support/Golden.h>

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;

namespace {

// Gives an empty string when the file can't be opened. The tests that use it assert on that first,
// since an empty note would let their loops pass without checking anything.
QString readFixture(const QString& name)
{
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/ASTStyler/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Picks the fragments that touch a range, in the store's order. Fragments of zero length have
// nothing to overlap with, so they are matched by their location instead; without that clause they
// would be missing from the golden output.
std::vector<MarkdownEditorFragment> fragmentsIn(const MarkdownEditorFragmentStore& store, TextRange range)
{
    std::vector<MarkdownEditorFragment> result;
    for (const MarkdownEditorFragment& fragment : store.fragments())
        if (fragment.range.intersects(range) || (fragment.range.isEmpty() && range.contains(fragment.range.location)))
            result.push_back(fragment);
    return result;
}

std::vector<MarkdownEditorFragment> withRole(const MarkdownEditorFragmentStore& store, Role role)
{
    return store.fragments(role);
}

// The names are looked up by the index of the block's kind, so their order must follow the order
// of the kinds. A kind added or moved there needs the same change here, or the golden file gets
// wrong labels.
QString kindName(const MarkdownBlock& block)
{
    static const char* names[]
        = {"heading",   "thematicBreak",      "blockquote",  "listItem",  "fence",      "table",
           "directive", "footnoteDefinition", "frontMatter", "paragraph", "latexBlock", "htmlBlock"};
    return QString::fromLatin1(names[block.kind().index()]);
}

} // namespace

// Each block of the fixture note, with no caret anywhere and with the caret
// on the block's first line: the fragments that touch the block, one per line.
TEST(ASTStyler, GoldenFragmentsOfEveryConstructWithCaretOnAndOff)
{
    const QString text = readFixture(QStringLiteral("note.md"));
    ASSERT_FALSE(text.isEmpty());
    // One pass without a caret serves all blocks, while the caret-on result has to be made anew
    // for each block in the loop.
    const auto off = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
    QString out;
    const MarkdownDocument document = MarkdownDocument::parse(text);
    for (const MarkdownBlockPointer& block : document.blocks()) {
        const TextRange range = block->range();
        out += QStringLiteral("== %1 %2+%3 caret off\n").arg(kindName(*block)).arg(range.location).arg(range.length);
        out += dump(fragmentsIn(off.fragments, range), text);
        // The caret stands after the line's first character: inside a formula, on the line of any marker.
        const auto on = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(range.location + 1)));
        out += QStringLiteral("== %1 caret on\n").arg(kindName(*block));
        out += dump(fragmentsIn(on.fragments, range), text);
    }
    // The whole note is compared as one text, so a change in one construct shows as a difference
    // under that block's heading line.
    KelvoTest::expectGolden(QStringLiteral(KELVO_TEST_DATA_DIR "/ASTStyler/note.golden"), out);
}

TEST(ASTStyler, HeadingMarkersFollowTheCaretLine)
{
    const QString text = u"# Title\nbody\n"_qs;
    const struct {
        const char* name;
        MarkdownSourceEditorState selection;
        bool revealsOnActiveLine;
        bool shown;
    } cases[] = {
        {"caret at the line start", MarkdownSourceEditorState::caret(0), true, true},
        {"caret on another line", MarkdownSourceEditorState::caret(9), true, false},
        {"no selection", MarkdownSourceEditorState::none(), true, false},
        {"caret on the empty last line", MarkdownSourceEditorState::caret(13), true, false},
        {"selection over both lines", MarkdownSourceEditorState{{{5, 5}}, {{0, 13}}}, true, true},
        {"markers always shown", MarkdownSourceEditorState::caret(9), false, true},
    };
    for (const auto& c : cases) {
        MarkdownEditorConfiguration config = testConfiguration();
        config.markers.revealsMarkersOnActiveLine = c.revealsOnActiveLine;
        const auto result = MarkdownASTStyler::style(request(text, c.selection, config));
        const auto markers = withRole(result.fragments, Role::headingMarker);
        ASSERT_EQ(markers.size(), 1u) << c.name;
        // The marker is the hash and the space after it, so both characters hide and show
        // together.
        EXPECT_EQ(markers[0].range, (TextRange{0, 2})) << c.name;
        EXPECT_EQ(!markers[0].isHidden, c.shown) << c.name;
        const auto color = result.attributedString.attributeAs<QColor>(Platform::TextAttribute::foregroundColor, 0);
        // A hidden marker stays in the text, so offsets don't shift. It is made invisible by a
        // transparent colour and takes up almost no room because of the tiny font size checked
        // below.
        EXPECT_EQ(*color, c.shown ? config.theme.headingMarker : QColor(Qt::transparent)) << c.name;
        if (!c.shown) {
            EXPECT_NEAR(result.attributedString.attributeAs<QFont>(Platform::TextAttribute::font, 0)->pointSizeF(),
                        config.markers.hiddenMarkerFontSize, 0.01)
                << c.name;
        }
    }
}

TEST(ASTStyler, EmptyLastLineShowsNoMarkerAnywhere)
{
    const QString text = u"# One\n> quote\n- item\n"_qs;
    // The caret stands at 21, after the final newline. That line is empty, so none of the three
    // marked lines above it may count as active.
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(text.size())));
    // An active line of length 0 is allowed; one with a length would mean that the item line above
    // had been taken for the caret's line.
    for (const TextRange& line : result.activeLines)
        EXPECT_EQ(line.length, 0);
    for (const MarkdownEditorFragment& fragment : result.fragments.fragments())
        EXPECT_NE(fragment.priority, 30) << MarkdownEditorFragmentRoles::rawValue(fragment.role).toStdString();
}

TEST(ASTStyler, RawSourceModeStylesNothing)
{
    MarkdownEditorConfiguration config = testConfiguration();
    // Raw mode bypasses styling even with the caret on a heading. The text comes back unchanged as
    // a single attribute run in the monospaced font, with no fragments and no active lines.
    config.rawSourceMode = true;
    const QString text = u"# Title\n**bold** and `code`\n"_qs;
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(0), config));
    EXPECT_TRUE(result.fragments.isEmpty());
    EXPECT_TRUE(result.activeLines.isEmpty());
    EXPECT_EQ(result.attributedString.string(), text);
    EXPECT_EQ(result.attributedString.runCount(), 1);
    const QFont font = *result.attributedString.attributeAs<QFont>(Platform::TextAttribute::font, 3);
    EXPECT_EQ(font.family(), MarkdownFont::monospaced(config.bodySize).family());
}

TEST(ASTStyler, TagsOutsideCodeAndFormulasOnly)
{
    // Three candidates, one in prose, one in a code fence and one in a display formula. Only the
    // first counts, at offset 2 with length 4, its hash included.
    const QString text = u"A #tag here\n\n```\n#fenced\n```\n\n$$\n#maths\n$$\n"_qs;
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
    const auto tags = withRole(result.fragments, Role::tag);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].range, (TextRange{2, 4}));
    EXPECT_EQ(tags[0].priority, 6);
}

// A link's address, its markers shown (the caret in it) or hidden, colours no
// tag; its text does.
TEST(ASTStyler, NoTagInALinksAddress)
{
    // The hash in the link's text is at 5, the one in the address at 12 and the last at 26. Caret
    // offset 14 lies inside the address, which reveals the markers; the tags must be 5 and 26
    // either way.
    const QString text = u"[see #text](#license) and #real\n"_qs;
    for (const MarkdownSourceEditorState& state :
         {MarkdownSourceEditorState::caret(14), MarkdownSourceEditorState::none()}) {
        const auto result = MarkdownASTStyler::style(request(text, state));
        std::vector<qsizetype> starts;
        for (const auto& tag : withRole(result.fragments, Role::tag))
            starts.push_back(tag.range.location);
        // Sorting keeps the test independent of the order in which the store hands out fragments.
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(starts, (std::vector<qsizetype>{5, 26}));
    }
}

// The editor colours the tags the scan of the note finds, no others: an
// address, a wiki link's target, a reference definition or an HTML tag holds
// none; the text between HTML tags does.
TEST(ASTStyler, ColoursTheTagsTheScanFinds)
{
    // Each note has exactly one real tag among the decoys. In the wiki link case the target's hash
    // at 2 is ignored, but the text after the pipe is shown to the reader, so its hash at 18
    // counts.
    const struct {
        const char16_t* text;
        std::vector<qsizetype> starts;
    } cases[] = {
        {u"![x](#img2) #t\n", {12}},
        {u"[[#Heading2]] [[a|#shown]]\n", {18}},
        {u"See [ref].\n\n[ref]: #anchor2\n[ref3]: <#anchor3> \"t\"\n\n#t\n", {52}},
        {u"<a href=\"#html2\">h</a> <b>#bold</b>\n", {26}},
        {u"```\n#code\n```\n`#span` #out\n", {22}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        std::vector<qsizetype> found;
        for (const MarkdownTag& tag : MarkdownTagScanner::bodyTags(text, MarkdownParseOptions{}))
            found.push_back(tag.range.location);
        // The scan and the styler are held to the same expected list, so a rule changed in only
        // one of them fails here.
        EXPECT_EQ(found, c.starts) << text.toStdString();
        // Caret offset 1 is on the first line, so an image, link or HTML tag there is styled with
        // its source revealed; the tags found must not depend on that.
        for (const MarkdownSourceEditorState& state :
             {MarkdownSourceEditorState::caret(1), MarkdownSourceEditorState::none()}) {
            std::vector<qsizetype> starts;
            for (const auto& tag : withRole(MarkdownASTStyler::style(request(text, state)).fragments, Role::tag))
                starts.push_back(tag.range.location);
            std::sort(starts.begin(), starts.end());
            EXPECT_EQ(starts, c.starts) << text.toStdString();
        }
    }
}

TEST(ASTStyler, ThematicBreakIsAlwaysHidden)
{
    const QString text = u"***\n"_qs;
    // The caret is between the asterisks, where other markers would be revealed, yet the break
    // stays hidden.
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(1)));
    const auto rule = withRole(result.fragments, Role::thematicBreak);
    ASSERT_EQ(rule.size(), 1u);
    EXPECT_TRUE(rule[0].isHidden);
    EXPECT_EQ(rule[0].priority, 60);
    EXPECT_EQ(withRole(result.fragments, Role::paragraph).size(), 1u);
}

TEST(ASTStyler, BlankLineFactorScalesTheSpacingBetweenBlocks)
{
    // The expected shares fit a ramp from 0.7 to 1, (factor - 0.7) / 0.3: 0.85 gives 0.5 and 1.0
    // gives 1. Factors below 0.7 stop at 0 rather than going negative, and a negative factor falls
    // back to the full spacing.
    const struct {
        double factor;
        double share;
    } cases[] = {{0.85, 0.5}, {0.7, 0}, {0.5, 0}, {1.0, 1}, {-1, 1}};
    const QString text = u"a\n\nb\n"_qs;
    for (const auto& c : cases) {
        MarkdownEditorConfiguration config = testConfiguration();
        config.paragraph.blankLineFactor = c.factor;
        const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none(), config));
        // Offset 2 is the newline that makes up the blank line, so the spacing is read from that
        // line and not from the paragraphs around it.
        const auto style = result.attributedString.attributeAs<Platform::TextParagraphStyle>(
            Platform::TextAttribute::paragraphStyle, 2);
        EXPECT_NEAR(style->paragraphSpacing(), config.bodySize * config.paragraph.spacingFactor * c.share, 1e-6)
            << c.factor;
    }
}

TEST(ASTStyler, QuotedBlocksIndentByDepthAndCalloutsColour)
{
    const QString text = u"> > deep\n\n> [!tip] hint\n> more\n"_qs;
    const MarkdownEditorConfiguration config = testConfiguration();
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
    // Offset 5 is in the word "deep", two quote levels down, so the padding is applied twice. The
    // tail indent is the same distance with a minus sign.
    const auto deep
        = result.attributedString.attributeAs<Platform::TextParagraphStyle>(Platform::TextAttribute::paragraphStyle, 5);
    EXPECT_EQ(deep->headIndent(), 2 * config.blockquote.calloutPadding);
    EXPECT_EQ(deep->tailIndent(), -2 * config.blockquote.calloutPadding);
    const qsizetype hint = text.indexOf(u"hint");
    // The callout attribute holds the name in upper case although the note spells it in lower
    // case.
    EXPECT_EQ(*result.attributedString.attributeAs<QString>(Platform::TextAttribute::kelvoCallout, hint), u"TIP");
    EXPECT_EQ(*result.attributedString.attributeAs<QColor>(Platform::TextAttribute::foregroundColor, hint),
              config.theme.color(MarkdownCallout::tip));
    // The canonical marker hides away from the caret, whatever its letter case.
    const qsizetype marker = text.indexOf(u"[!tip]");
    // Two characters into the marker is the first letter of its name, past the bracket and
    // exclamation mark, so this checks that the name hides and not just the punctuation.
    EXPECT_TRUE(result.fragments.isHidden(marker + 2));
}

// A formula's source shows only when the selection reaches into it; a caret
// must stand strictly inside.
TEST(ASTStyler, FormulaShowsAsSourceOnlyWithTheCaretStrictlyInside)
{
    const QString text = u"para\n$$\nx^2\n$$\nafter\n"_qs;
    // The formula runs from 5 up to 15 and includes the newline after the closing dollars. Its end
    // is thus the start of the next line, and a caret there must leave the formula rendered.
    const TextRange formula{5, 10};
    const struct {
        const char* name;
        MarkdownSourceEditorState selection;
        bool source;
    } cases[] = {
        {"caret before the formula", MarkdownSourceEditorState::caret(formula.location), false},
        {"caret just inside", MarkdownSourceEditorState::caret(formula.location + 1), true},
        {"caret just before the end", MarkdownSourceEditorState::caret(formula.end() - 1), true},
        {"caret at the end", MarkdownSourceEditorState::caret(formula.end()), false},
        {"selection of one character", MarkdownSourceEditorState::withSelectedRanges({{formula.location, 1}}), true},
        {"selection ending at its start", MarkdownSourceEditorState::withSelectedRanges({{0, formula.location}}),
         false},
    };
    for (const auto& c : cases) {
        const auto result = MarkdownASTStyler::style(request(text, c.selection));
        const auto latex = withRole(result.fragments, Role::latex);
        ASSERT_FALSE(latex.empty()) << c.name;
        EXPECT_EQ(latex[0].range, formula) << c.name;
        // Shown as source, a formula has a single latex fragment with priority 0; any other
        // combination means it is rendered. The separate query on the next lines must agree with
        // the fragments in each case.
        EXPECT_EQ(latex.size() == 1 && latex[0].priority == 0, c.source) << c.name;
        EXPECT_EQ(MarkdownASTStyler::formulaUnderSelection(c.selection, result.fragments).has_value(), c.source)
            << c.name;
    }
    // With markers shown permanently the caret no longer opens a formula: offset 8 is strictly
    // inside, and still the two fragments of the rendered form remain.
    MarkdownEditorConfiguration always = testConfiguration();
    always.markers.revealsMarkersOnActiveLine = false;
    const auto kept = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(8), always));
    EXPECT_EQ(withRole(kept.fragments, Role::latex).size(), 2u);
}

TEST(ASTStyler, DiagramFenceIsAPictureUnlessRevealed)
{
    const QString text = u"```mermaid\ngraph TD\n```\n\n```mmd\n\n\n```\n"_qs;
    auto diagrams = std::make_shared<FakeDiagrams>();
    const auto result = MarkdownASTStyler::style(
        request(text, MarkdownSourceEditorState::none(), testConfiguration(), makeFactory(diagrams)));
    // The first fence takes 24 characters with its last newline, so this range covers the fence up
    // to that newline and stays clear of the second one.
    const auto first = fragmentsIn(result.fragments, TextRange{0, 23});
    ASSERT_EQ(first.size(), 2u);
    // The sum checks both priorities without relying on the order of the two fragments.
    EXPECT_EQ(first[0].priority + first[1].priority, 121);
    // The counter belongs to the shared fake and keeps rising with later passes, so it is read
    // before the second styling.
    EXPECT_EQ(diagrams->calls, 1); // the blank fence never asks
    const auto revealed = MarkdownASTStyler::style(
        request(text, MarkdownSourceEditorState::caret(12), testConfiguration(), makeFactory(diagrams)));
    EXPECT_FALSE(withRole(revealed.fragments, Role::imageEmbed).size());
    EXPECT_FALSE(withRole(revealed.fragments, Role::fenceMarker).empty());
}

TEST(ASTStyler, HighlightedCodeIsClippedToTheContent)
{
    const QString text = u"```c\nint x;\n```\n"_qs;
    auto req = request(text, MarkdownSourceEditorState::none());
    // Refers to a block held by the request's document, so the request has to stay alive as long
    // as the fence is used, here to the end of the test.
    const MarkdownBlock& fence = *req.document.blocks().first();
    // The coloured text is longer than the fence's content, and its second colour spans 4 to 12,
    // well into the surplus. Copied as it is, that run would colour the closing fence and beyond.
    Platform::AttributedText coloured(u"int x;\nEXTRA"_qs);
    coloured.addAttribute(Platform::TextAttribute::foregroundColor, QColor(Qt::red), TextRange{0, 3});
    coloured.addAttribute(Platform::TextAttribute::foregroundColor, QColor(Qt::blue), TextRange{4, 8});
    // The styler finds coloured code by key, so it must be in the request before the pass starts.
    req.highlightedCode.insert(MarkdownASTStyler::codeKey(fence), coloured);
    const auto result = MarkdownASTStyler::style(req);
    std::vector<TextRange> runs;
    for (const auto& fragment : withRole(result.fragments, Role::fence))
        if (fragment.priority == 6)
            runs.push_back(fragment.range);
    const TextRange content = fence.contentRange();
    // Three runs: the coloured "int", the uncoloured space after it, and the rest, cut at the
    // content's end.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (TextRange{content.location, 3}));
    EXPECT_EQ(runs.back().end(), content.end());
    // The key joins the language, a U+0001 separator, and the content's location and length. Equal
    // code in two places therefore has two keys, and code that moves or changes length needs a new
    // entry.
    EXPECT_EQ(MarkdownASTStyler::codeKey(fence),
              QStringLiteral("c\u0001") + QString::number(content.location) + u':' + QString::number(content.length));
}

// Tokens that share a set in the coloured code share one in the fragments,
// across fences too, with the code font and the fence role added once.
TEST(ASTStyler, HighlightedTokensOfAKindShareOneSet)
{
    const QString text = u"```c\nint x;\n```\n\n```c\nint y; int z;\n```\n"_qs;
    auto req = request(text, MarkdownSourceEditorState::none());
    // One set serves all three "int" tokens, one in the first fence and two in the second. The
    // styler has to keep that sharing when it adds the font and role.
    const Platform::TextAttributes keyword{{Platform::TextAttribute::foregroundColor, QColor(Qt::red)}};
    for (const MarkdownBlockPointer& block : req.document.blocks()) {
        if (!block->kind().isFence())
            continue;
        const QString code = text.mid(block->contentRange().location, block->contentRange().length);
        Platform::AttributedText coloured(code);
        for (qsizetype at = code.indexOf(u"int"); at >= 0; at = code.indexOf(u"int", at + 1))
            coloured.setAttributes(keyword, TextRange{at, 3});
        req.highlightedCode.insert(MarkdownASTStyler::codeKey(*block), coloured);
    }
    const auto result = MarkdownASTStyler::style(req);
    std::vector<const void*> sets;
    for (const auto& fragment : withRole(result.fragments, Role::fence)) {
        // Uncoloured stretches also give fragments of this priority, so the text itself is
        // compared to keep only the keyword.
        if (fragment.priority != 6 || text.mid(fragment.range.location, fragment.range.length) != u"int")
            continue;
        // Identities are addresses, which mean something only while the sets exist; the result
        // keeps them alive until the comparisons below.
        sets.push_back(fragment.attributes.identity());
        EXPECT_TRUE(fragment.attributes.contains(Platform::TextAttribute::font));
        EXPECT_EQ(fragment.attributes.get<QString>(Platform::TextAttribute::kelvoRole), u"fence"_qs);
    }
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0], sets[1]);
    EXPECT_EQ(sets[0], sets[2]);
}

// For random caret moves, the selection restyle gives exactly the fragments
// the full pass makes inside the ranges it returns.
TEST(SelectionRestyle, EqualsTheFullPassWithinItsRanges)
{
    const QString text = readFixture(QStringLiteral("note.md"));
    ASSERT_FALSE(text.isEmpty());
    // The fixed seed makes the moves the same in each run, so the move number in a failure message
    // is enough to reproduce it.
    QRandomGenerator random(20261212);
    MarkdownSourceEditorState previous = MarkdownSourceEditorState::caret(0);
    for (int move = 0; move < 60; ++move) {
        // The upper bound is exclusive, so adding 1 lets the caret reach the position after the
        // last character.
        const qint64 location = random.bounded(int(text.size() + 1));
        // Every fifth move, starting with the first, selects up to 39 characters; the others are
        // plain carets. The length is cut below so that a selection near the end stays within the
        // text.
        const qint64 length = move % 5 == 0 ? random.bounded(40) : 0;
        const MarkdownSourceEditorState next = MarkdownSourceEditorState::withSelectedRanges(
            {{location, std::min<qint64>(length, text.size() - location)}});
        const auto req = request(text, next);
        // Lines of the old selection are needed as well as those of the new one: the markers
        // revealed there have to be hidden again.
        QList<TextRange> affected = MarkdownASTStyler::activeLineRanges(next, text);
        affected += MarkdownASTStyler::activeLineRanges(previous, text);
        const auto partial = MarkdownASTStyler::selectionFragments(req, affected);
        const auto full = MarkdownASTStyler::style(req);

        EXPECT_EQ(partial.activeLines, full.activeLines);
        std::vector<MarkdownEditorFragment> expected;
        // The ranges to compare are the ones the partial pass returns, which may differ from the
        // ones it was given. The break keeps a fragment that meets several of them from being
        // expected twice.
        for (const MarkdownEditorFragment& fragment : full.fragments.fragments())
            for (const TextRange& range : partial.ranges)
                if (fragment.range.intersects(range)) {
                    expected.push_back(fragment);
                    break;
                }
        // The partial result goes through a store too, so both sides are compared as a store
        // orders them.
        const MarkdownEditorFragmentStore restyled(partial.fragments);
        ASSERT_EQ(dump(restyled.fragments(), text).toStdString(), dump(expected, text).toStdString())
            << "move " << move << " to " << location << "+" << length;
        // The strict comparison requires the ranges to be in order with a gap between them; two
        // that merely touch should have been merged into one.
        for (qsizetype i = 1; i < partial.ranges.size(); ++i)
            EXPECT_LT(partial.ranges[i - 1].end(), partial.ranges[i].location);
        // The next move starts from here, so each step checks a change between two random
        // selections and not a jump from the start of the note.
        previous = next;
    }
}

TEST(SelectionRestyle, RangesOfBlankAndRepeatedLines)
{
    // The blank lines are the single newlines at 4 and 5, the paragraph starts at 6 and the text
    // ends at 11, where the empty last line is.
    const QString text = u"# H\n\n\npara\n"_qs;
    const auto req = request(text, MarkdownSourceEditorState::caret(4));
    // Two blank lines next to each other, one given twice, and the empty last line.
    const auto result = MarkdownASTStyler::selectionFragments(req, {{4, 1}, {5, 1}, {4, 1}, {11, 0}});
    EXPECT_TRUE(result.fragments.empty());
    // The repeated line counts once, the two adjacent lines merge into 4+2, and the empty last
    // line adds no range. Blank lines have a range although they make no fragments, so that old
    // styling there can be replaced.
    EXPECT_EQ(result.ranges, (QList<TextRange>{{4, 2}}));

    // The paragraph is asked for twice, from its second character on, and ahead of the heading.
    // Repeated, partial or unordered input must still give each block's fragment once.
    const auto both = MarkdownASTStyler::selectionFragments(req, {{7, 5}, {7, 5}, {0, 4}});
    EXPECT_EQ(withRole(MarkdownEditorFragmentStore(both.fragments), Role::heading).size(), 1u);
    EXPECT_EQ(withRole(MarkdownEditorFragmentStore(both.fragments), Role::paragraph).size(), 1u);
}
