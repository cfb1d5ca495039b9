/*
 * Checks which fragments the styler makes for a directive, and when a registered directive is
 * asked for its style. A BoxDirective is registered through withDirectives(), the styler calls its
 * style(), and the test reads what the directive recorded beside the fragments of each role. A
 * name that is unknown or registered twice still gets its directive and marker fragments, but no
 * body fragment.
 */
#include "StylingTestSupport.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
namespace Attribute = Platform::TextAttribute;

namespace {

// A container directive that records how it was asked to style.
struct BoxDirective : MarkdownDirective {
    // Mutable because style() is const and still has to record its calls.
    mutable int calls = 0;
    mutable bool lastActive = false;
    bool parsesBody = true;
    std::optional<double> scale = 1.2;

    QString identifier() const override { return u"box"_qs; }
    DirectiveSyntax syntax() const override
    {
        DirectiveSyntax syntax;
        syntax.name = u"box"_qs;
        syntax.form = DirectiveSyntax::Form::container;
        syntax.parsesBody = parsesBody;
        return syntax;
    }
    DirectiveStyle style(const DirectiveContext& context, const DirectiveArguments&) const override
    {
        ++calls;
        lastActive = context.isActive();
        DirectiveStyle style;
        style.attributes.set(Attribute::kelvoHighlight, true);
        if (scale)
            style.font.size = DirectiveFontTransform::Scale{*scale};
        return style;
    }
};

MarkdownEditorConfiguration withDirectives(QList<MarkdownDirectivePointer> directives)
{
    MarkdownEditorConfiguration config = testConfiguration();
    config.directives = std::move(directives);
    return config;
}

} // namespace

TEST(DirectiveStyling, RegisteredContainerGetsItsStyleAndMarkersFollowTheCaret)
{
    const QString text = u":::box\nbody\n:::\n\nafter\n"_qs;
    auto box = std::make_shared<BoxDirective>();
    // Position 18 lies in "after", which begins at 17, so the caret is outside the box.
    const auto away
        = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(18), withDirectives({box})));
    ASSERT_EQ(away.fragments.fragments(Role::directive).size(), 1u);
    EXPECT_EQ(*away.fragments.fragments(Role::directive)[0].attributes.get<QColor>(Attribute::foregroundColor),
              testConfiguration().theme.mutedText);
    const auto body = away.fragments.fragments(Role::directiveBody);
    ASSERT_EQ(body.size(), 2u);
    // The sum holds in whichever order the two fragments come.
    EXPECT_EQ(body[0].priority + body[1].priority, 17);
    for (const auto& marker : away.fragments.fragments(Role::directiveMarker))
        EXPECT_TRUE(marker.isHidden);
    // Checked before the next styling run, which overwrites the flag on the same object.
    EXPECT_FALSE(box->lastActive);

    const auto near
        = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(1), withDirectives({box})));
    EXPECT_TRUE(box->lastActive);
    // The 30 tells this marker from a hidden one, which MarkdownEditorFragment::hidden makes with
    // priority 31.
    EXPECT_EQ(near.fragments.fragments(Role::directiveMarker)[0].priority, 30);
}

TEST(DirectiveStyling, PlainTreatmentCases)
{
    const QString text = u"::box\n\nafter\n"_qs;
    auto leaf = std::make_shared<BoxDirective>();
    leaf->parsesBody = false;
    auto sameFont = std::make_shared<BoxDirective>();
    // With 1.0 the font stays the same and one body fragment is left, where the 1.2 of the test
    // above gives two.
    sameFont->scale = 1.0;
    const struct {
        const char* name;
        QString text;
        QList<MarkdownDirectivePointer> directives;
        std::size_t bodyFragments;
    } cases[] = {
        {"unknown name", u":::other\nbody\n:::\n"_qs, {std::make_shared<BoxDirective>()}, 0},
        {"a leaf without a body whose syntax parses none", text, {leaf}, 0},
        {"a font transform giving the same font", u":::box\nbody\n:::\n"_qs, {sameFont}, 1},
        {"two directives of one name",
         u":::box\nbody\n:::\n"_qs,
         {std::make_shared<BoxDirective>(), std::make_shared<BoxDirective>()},
         0},
    };
    for (const auto& c : cases) {
        const auto result = MarkdownASTStyler::style(
            request(c.text, MarkdownSourceEditorState::none(), withDirectives(c.directives)));
        EXPECT_EQ(result.fragments.fragments(Role::directive).size(), 1u) << c.name;
        EXPECT_EQ(result.fragments.fragments(Role::directiveBody).size(), c.bodyFragments) << c.name;
        EXPECT_FALSE(result.fragments.fragments(Role::directiveMarker).empty()) << c.name;
    }
    // The leaf has no body to style, so its style() is not called.
    EXPECT_EQ(leaf->calls, 0);
}
