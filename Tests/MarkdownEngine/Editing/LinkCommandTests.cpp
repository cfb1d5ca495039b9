/*
 * Checks the commands for links, wiki links and images. They share a pattern: the selection
 * supplies the visible text, and the caret or selection afterwards marks the part still to be
 * filled in. `link` alone first looks for an existing inline link at the selection and edits that
 * one.
 */
#include "EditingNotation.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;

namespace {

Transform linkTo(const QString& destination)
{
    return [=](const QString& t, TextRange s) { return link(t, s, destination); };
}

} // namespace

TEST(LinkCommand, EditsTheInlineLinkAtTheSelectionOrInsertsOne)
{
    // Inside an inline link without a new destination, the text stays and the present destination
    // is selected, ready to be typed over. A caret after the closing parenthesis is outside, so a
    // second link is inserted there. A given destination replaces the old one and is selected,
    // whereas in a newly made link the caret goes after it.
    const std::tuple<QString, const char16_t*, const char16_t*> cases[] = {
        {QString(), u"see [the si‸te](https://a.org) now", u"see [the site](«https://a.org») now"},
        {QString(), u"see [site](‸) now", u"see [site](‸) now"},
        {QString(), u"[empty]()‸", u"[empty]()[text](‸)"},
        {QString(), u"see [site](https://a.org)‸ now", u"see [site](https://a.org)[text](‸) now"},
        {QString(), u"a «word» b", u"a [word](‸) b"},
        {QString(), u"‸", u"[text](‸)"},
        {u"https://b.org"_qs, u"[si‸te](https://a.org)", u"[site](«https://b.org»)"},
        {u"https://b.org"_qs, u"«word»", u"[word](https://b.org)‸"},
        // A reference link is not edited: a new link goes in.
        {QString(), u"[si‸te][ref]\n\n[ref]: https://a.org", u"[si[text](‸)te][ref]\n\n[ref]: https://a.org"},
        // A link inside a code fence is no link.
        {QString(), u"```\n[a‸](b)\n```", u"```\n[a[text](‸)](b)\n```"},
    };
    for (const auto& [destination, before, expected] : cases)
        EXPECT_EQ(after(linkTo(destination), before), QString::fromUtf16(expected))
            << QString::fromUtf16(before).toStdString();
}

TEST(WikiLinkCommand, WrapsTheSelectionOrUsesItAsDisplayText)
{
    auto wiki = [](const QString& target) -> Transform {
        return [=](const QString& t, TextRange s) { return wikiLink(t, s, target); };
    };
    // Without a target the selected text becomes the target and stays selected. With one, the
    // selection moves behind "|" as display text and the target is selected instead.
    EXPECT_EQ(after(wiki(QString()), u"see «Note» here"), u"see [[«Note»]] here");
    EXPECT_EQ(after(wiki(QString()), u"a ‸b"), u"a [[‸]]b");
    EXPECT_EQ(after(wiki(u"Target"_qs), u"‸"), u"[[«Target»]]");
    EXPECT_EQ(after(wiki(u"Target"_qs), u"«shown»"), u"[[«Target»|shown]]");
}

TEST(ImageCommand, InsertsAnEmbedWithTheCaretAtItsSource)
{
    auto picture = [](const QString& source) -> Transform {
        return [=](const QString& t, TextRange s) { return image(t, s, source); };
    };
    // The selection becomes the alt text, or "alt" when there is none. With a source given nothing
    // is left to fill in, so the caret goes after the embed.
    EXPECT_EQ(after(picture(QString()), u"‸"), u"![alt](‸)");
    EXPECT_EQ(after(picture(QString()), u"«A cat»"), u"![A cat](‸)");
    EXPECT_EQ(after(picture(u"cat.png"_qs), u"x‸"), u"x![alt](cat.png)‸");
}
