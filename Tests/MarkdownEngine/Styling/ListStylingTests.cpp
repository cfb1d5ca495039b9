/*
 * Checks where list items place their text and how their markers are shown, hidden or replaced.
 * Two helpers serve the gutter tests: one takes the styler's gutters, which are keyed by block
 * start, and keys them by item text instead, the other measures a marker prefix in the body font.
 * The remaining tests run a whole styling pass and look up the resulting fragments by role. The
 * caret put in the request decides whether a marker on its line stays visible.
 */
#include "StylingTestSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;

namespace {

// The gutter of the item on each line that holds one, by the line's first characters.
QHash<QString, qreal> guttersByItem(const QString& text)
{
    const auto req = request(text, MarkdownSourceEditorState::none());
    const QFont body = MarkdownASTStyler::bodyFont(req.config);
    const auto gutters = MarkdownASTStyler::listGutters(req, text, body);
    QHash<QString, qreal> result;
    // Blocks without a gutter, such as paragraphs, are skipped. The trimmed content is the key and
    // a later insert replaces an earlier one, so the items of one text need distinct words.
    for (const MarkdownBlockPointer& block : req.document.blocks())
        if (gutters.contains(block->range().location))
            result.insert(text.mid(block->contentRange().location, block->contentRange().length).trimmed(),
                          gutters.value(block->range().location));
    return result;
}

qreal width(const QString& prefix, bool ordered)
{
    return MarkdownASTStyler::measuredWidth(prefix, MarkdownASTStyler::bodyFont(testConfiguration()), ordered);
}

} // namespace

TEST(ListStyling, TabularDigitsMeasureEveryDigitAlike)
{
    const QFont font = MarkdownASTStyler::bodyFont(testConfiguration());
    // In a font with proportional digits a 1 may be narrower than an 8. Equal widths here mean
    // that an ordered prefix depends on its number of digits, not on which digits they are.
    EXPECT_DOUBLE_EQ(MarkdownASTStyler::measuredWidth(u"11. ", font, true),
                     MarkdownASTStyler::measuredWidth(u"88. ", font, true));
    // Not strictly greater, since a font whose digits already share one width gives the same
    // result both ways.
    EXPECT_GE(MarkdownASTStyler::measuredWidth(u"1. ", font, true),
              MarkdownASTStyler::measuredWidth(u"1. ", font, false));
}

TEST(ListStyling, GutterGrouping)
{
    const struct {
        const char* name;
        QString text;
        // Items that share a gutter, and items whose gutters differ.
        QList<std::pair<QString, QString>> same;
        QList<std::pair<QString, QString>> different;
    } cases[] = {
        {"nine and ten share the wider prefix", u"9. nine\n10. ten\n"_qs, {{u"nine"_qs, u"ten"_qs}}, {}},
        {"bullets then numbers at one indent", u"- a\n10. b\n"_qs, {}, {{u"a"_qs, u"b"_qs}}},
        {"a nested list is its own group",
         u"1. a\n   - nested\n10. c\n"_qs,
         {{u"a"_qs, u"c"_qs}},
         {{u"a"_qs, u"nested"_qs}}},
        {"a paragraph closes every group", u"1. a\n\npara\n\n10. b\n"_qs, {}, {{u"a"_qs, u"b"_qs}}},
        {"quoted and unquoted items never share", u"1. a\n> 10. b\n"_qs, {}, {{u"a"_qs, u"b"_qs}}},
    };
    for (const auto& c : cases) {
        const auto gutters = guttersByItem(c.text);
        for (const auto& [a, b] : c.same) {
            // value() returns 0 for a missing key, so two items that were not found would compare
            // equal; their presence has to be asserted first.
            ASSERT_TRUE(gutters.contains(a) && gutters.contains(b)) << c.name;
            EXPECT_EQ(gutters.value(a), gutters.value(b)) << c.name;
        }
        for (const auto& [a, b] : c.different) {
            ASSERT_TRUE(gutters.contains(a) && gutters.contains(b)) << c.name;
            EXPECT_NE(gutters.value(a), gutters.value(b)) << c.name;
        }
    }
    // The equality in the table does not say which width wins. The text of item 9 must move out to
    // the column that "10. " needs.
    EXPECT_DOUBLE_EQ(guttersByItem(u"9. nine\n10. ten\n"_qs).value(u"nine"_qs), width(u"10. "_qs, true));
}

TEST(ListStyling, NumberedItemsStartTheirTextAtOneColumn)
{
    QString text;
    // Only the tenth item has a two-digit marker, so the nine before it pass only if they are
    // widened for it.
    for (int n = 1; n <= 10; ++n)
        text += QString::number(n) + QStringLiteral(". item\n");
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
    const MarkdownEditorConfiguration config = testConfiguration();
    // The configured indent is a lower bound: a prefix narrower than it leaves the column at the
    // indent, a wider one pushes the column out to the prefix width.
    const qreal expected = std::max(config.lists.indentPerLevel, width(u"10. "_qs, true));
    for (const auto& item : result.fragments.fragments(Role::listItem)) {
        const auto style = item.attributes.get<Platform::TextParagraphStyle>(Platform::TextAttribute::paragraphStyle);
        // With both indents equal, wrapped lines start at the same column as the first line.
        EXPECT_DOUBLE_EQ(style->firstLineHeadIndent(), expected);
        EXPECT_DOUBLE_EQ(style->headIndent(), expected);
    }
    EXPECT_EQ(result.fragments.fragments(Role::bullet).size(), 10u);
    EXPECT_EQ(*result.fragments.fragments(Role::bullet)
                   .back()
                   .attributes.get<QString>(Platform::TextAttribute::kelvoListMarker),
              u"10.");
}

TEST(ListStyling, TaskItemsAwayFromAndOnTheCaretLine)
{
    const QString text = u"- [x] done\n\nelse\n"_qs;
    // Offset 13 lies in "else": the item fills 0 to 9, its line break and the blank line are 10
    // and 11, and "else" starts at 12.
    const auto away = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(13)));
    const auto markers = away.fragments.fragments(Role::listMarker);
    ASSERT_EQ(markers.size(), 1u);
    // Six characters make up "- [x] ", so the box and the space after it belong to the marker. The
    // box itself, "[x]", is the three characters from 2.
    EXPECT_EQ(markers[0].range, (TextRange{0, 6}));
    EXPECT_TRUE(markers[0].isHidden);
    const auto boxes = away.fragments.fragments(Role::taskCheckbox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].range, (TextRange{2, 3}));
    // Store order: the decoration (28) before the hidden characters (31).
    EXPECT_EQ(boxes[0].priority, 28);
    EXPECT_TRUE(boxes[0].attributes.flag(Platform::TextAttribute::taskCheckbox));
    // Two fragments cover the same "[x]": one carries the checkbox attribute, the other hides the
    // source characters.
    EXPECT_TRUE(boxes[1].isHidden && boxes[1].priority == 31 && boxes[1].range == boxes[0].range);
    // A task item gets its checkbox in place of a bullet, not in addition to one.
    EXPECT_TRUE(away.fragments.fragments(Role::bullet).empty());

    const auto on = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(3)));
    const auto shown = on.fragments.fragments(Role::listMarker);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].range, (TextRange{0, 6}));
    EXPECT_EQ(shown[0].priority, 30);
    const auto item = on.fragments.fragments(Role::listItem)[0];
    const auto style = item.attributes.get<Platform::TextParagraphStyle>(Platform::TextAttribute::paragraphStyle);
    // With the marker visible, the first line starts further left by exactly the marker's width,
    // so its text still lines up with the wrapped lines. The tolerance absorbs the rounding of the
    // subtraction.
    EXPECT_NEAR(style->headIndent() - style->firstLineHeadIndent(), width(u"- [x] "_qs, false), 1e-9);
}

TEST(ListStyling, BracketsThatAreNoCheckbox)
{
    MarkdownEditorConfiguration noTasks = testConfiguration();
    const struct {
        const char* name;
        QString text;
        bool checkboxesOn;
        // Length 2 is "- " alone: brackets that form no checkbox stay in the item's text, where a
        // real one would give 6.
        qsizetype prefixLength;
    } cases[] = {
        {"checkboxes switched off", u"- [ ] a\n\nx\n"_qs, false, 2},
        {"another letter in the brackets", u"- [y] a\n\nx\n"_qs, true, 2},
    };
    for (const auto& c : cases) {
        // The last offset is just behind the "x" of the closing paragraph, which keeps the caret
        // off the item's line.
        auto req = request(c.text, MarkdownSourceEditorState::caret(c.text.size() - 1));
        MarkdownParseOptions options;
        options.taskCheckboxes = c.checkboxesOn;
        // The call above passes no parse options, so the text is parsed again with those of the
        // case, and the new document must be in place before styling.
        req.document = MarkdownDocument::parse(c.text, options);
        const auto result = MarkdownASTStyler::style(req);
        EXPECT_TRUE(result.fragments.fragments(Role::taskCheckbox).empty()) << c.name;
        EXPECT_EQ(result.fragments.fragments(Role::bullet).size(), 1u) << c.name;
        EXPECT_EQ(result.fragments.fragments(Role::listMarker)[0].range.length, c.prefixLength) << c.name;
    }
}

TEST(ListStyling, NestingSpacesCollapseEvenWhenShown)
{
    const QString text = u"- a\n    - b\n"_qs;
    // Offset 6 is in the middle of the four spaces that open the nested line (4 to 7), so the
    // caret is on the very line whose spaces must stay hidden.
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(6)));
    bool collapsed = false;
    // The items' own markers share this role, so one match among the fragments is enough.
    for (const auto& fragment : result.fragments.fragments(Role::listMarker))
        collapsed |= fragment.range == TextRange{4, 4} && fragment.isHidden;
    EXPECT_TRUE(collapsed);
}
