/*
 * Checks that inline nodes and kinds compare by value, through nested children and payload fields,
 * and that the type queries on a block kind tell tables, fences and headings apart.
 */
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace MarkdownEngine;

TEST(DocumentModel, NodeEqualityComparesNestedChildren)
{
    using namespace MarkdownInlineNodes;
    // Puts the text two levels down, inside bold inside a link, so the "a" and "b" links differ
    // only if equality descends through both.
    const auto link = [](const QString& inner) {
        return MarkdownInlineNode(Link{
            QStringLiteral("/u"), std::nullopt, {MarkdownInlineNode(Emphasis{MarkdownEmphasis::bold, {Text{inner}}})}});
    };
    EXPECT_EQ(link(QStringLiteral("a")), link(QStringLiteral("a")));
    EXPECT_NE(link(QStringLiteral("a")), link(QStringLiteral("b")));
    // Both hold the same child, so only the node type can make them unequal.
    EXPECT_NE(MarkdownInlineNode(Strikethrough{{Text{QStringLiteral("x")}}}),
              MarkdownInlineNode(Highlight{{Text{QStringLiteral("x")}}}));
    EXPECT_NE(MarkdownInlineNode(ExtensionSpan{QStringLiteral("id"), {}}),
              MarkdownInlineNode(ExtensionSpan{QStringLiteral("id"), {SoftBreak{}}}));
}

TEST(DocumentModel, KindEqualityComparesPayloads)
{
    using namespace MarkdownBlockKinds;
    EXPECT_EQ(MarkdownBlockKind(Heading{2, true}), MarkdownBlockKind(Heading{2, true}));
    EXPECT_NE(MarkdownBlockKind(Heading{2, true}), MarkdownBlockKind(Heading{2, false}));
    EXPECT_NE(MarkdownBlockKind(Paragraph{}), MarkdownBlockKind(LatexBlock{}));
    EXPECT_TRUE(MarkdownBlockKind(Table{}).isTable());
    EXPECT_TRUE(MarkdownBlockKind(Fence{}).isFence());
    EXPECT_FALSE(MarkdownBlockKind(Fence{}).isHeading());
    // An absent value must differ from a present one.
    EXPECT_NE(MarkdownInlineKind(MarkdownInlineKinds::Code{QStringLiteral("x")}),
              MarkdownInlineKind(MarkdownInlineKinds::Code{std::nullopt}));
}

} // namespace
