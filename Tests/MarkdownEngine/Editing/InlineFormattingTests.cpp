/*
 * Checks the commands that put inline markers around text or take them away. Most cases run a
 * transform through `after`, which parses the marked input and shows the result in the same
 * notation, so text and selection are checked together. `toggleWrap` comes first with explicit
 * markers, then the named toggles built on the same behaviour, the clearing of markers, and
 * `pair`, which reacts to a typed character.
 */
#include "EditingNotation.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;

namespace {

// Binds the markers by value, so the returned transform can be kept in a table after the arguments
// are gone. Without `close` the opening marker also closes.
Transform wrap(const QString& open, std::optional<QString> close = std::nullopt, QString placeholder = u"text"_qs)
{
    return
        [=](const QString& text, TextRange selection) { return toggleWrap(text, selection, open, close, placeholder); };
}

struct WrapCase {
    const char* name;
    Transform transform;
    const char16_t* before;
    const char16_t* after;
};

} // namespace

TEST(ToggleWrap, TriesUnwrapInsideThenOutsideThenWraps)
{
    // Stars and underscores are judged by the length of the whole run around the selection: 1 is
    // italic, 2 is bold, 3 is both. Italic therefore unwraps runs of 1 or 3 but wraps a run of 2,
    // giving 3, and bold takes 3 down to 1. Runs of unequal length are wrapped. Markers such as
    // "$" or "(" have no such rule and lose one layer at a time. Markers inside the selection need
    // room for both: "****" unwraps to a caret, while "**" is one marker and gets wrapped.
    const WrapCase cases[] = {
        {"markers inside the selection", wrap(u"**"_qs), u"a «**word**» b", u"a «word» b"},
        {"markers around the selection", wrap(u"**"_qs), u"a **«word»** b", u"a «word» b"},
        {"inside wins over outside", wrap(u"**"_qs), u"**«**word**»**", u"**«word»**"},
        {"caret between two markers", wrap(u"**"_qs), u"x **‸** y", u"x ‸ y"},
        {"italic peels one star off bold", wrap(u"*"_qs), u"«**word**»", u"«*word*»"},
        {"two bold markers unwrap to nothing", wrap(u"**"_qs), u"«****»", u"‸"},
        {"one marker is too short: wrapped", wrap(u"**"_qs), u"«**»", u"**«**»**"},
        {"no room before the start: wrapped", wrap(u"**"_qs), u"«word»** tail", u"**«word»**** tail"},
        {"plain selection stays selected", wrap(u"~~"_qs), u"a «word» b", u"a ~~«word»~~ b"},
        {"caret wraps the placeholder", wrap(u"`"_qs), u"a ‸b", u"a `«text»`b"},
        {"own placeholder", wrap(u"=="_qs, std::nullopt, u"Text"_qs), u"‸", u"==«Text»=="},
        {"empty placeholder falls back to text", wrap(u"**"_qs, std::nullopt, QString()), u"‸", u"**«text»**"},
        {"distinct closing marker", wrap(u"("_qs, u")"_qs), u"«(x)»", u"«x»"},
        {"emoji kept whole", wrap(u"*"_qs), u"«😀»", u"*«😀»*"},
        {"one star around unwraps", wrap(u"*"_qs), u"a *«word»* b", u"a «word» b"},
        {"one star inside bold wraps", wrap(u"*"_qs), u"a **«word»** b", u"a ***«word»*** b"},
        {"one star off bold italic", wrap(u"*"_qs), u"***«x»***", u"**«x»**"},
        {"bold off bold italic", wrap(u"**"_qs), u"***«x»***", u"*«x»*"},
        {"bold around italic wraps", wrap(u"**"_qs), u"*«x»*", u"***«x»***"},
        {"uneven runs wrap", wrap(u"*"_qs), u"**«x»*", u"***«x»**"},
        {"caret in empty bold wraps", wrap(u"*"_qs), u"**‸**", u"***«text»***"},
        {"underscore inside bold wraps", wrap(u"_"_qs), u"__«x»__", u"___«x»___"},
        {"underscore around unwraps", wrap(u"_"_qs), u"_«x»_", u"«x»"},
        {"other single markers still unwrap", wrap(u"$"_qs), u"$$«x»$$", u"$«x»$"},
        {"distinct markers still unwrap", wrap(u"("_qs, u")"_qs), u"((«x»))", u"(«x»)"},
    };
    for (const WrapCase& row : cases)
        EXPECT_EQ(after(row.transform, row.before), QString::fromUtf16(row.after)) << row.name;
}

TEST(ToggleWrap, BoldAndItalicCombineInEitherOrder)
{
    const Transform toBold = [](const QString& t, TextRange s) { return bold(t, s, u"text"_qs); };
    const Transform toItalic = [](const QString& t, TextRange s) { return italic(t, s, u"text"_qs); };
    // Feeds the marked output of one step into the next, so the selection left by a toggle is what
    // the following toggle works on. This is how repeated key presses behave.
    auto chain = [](QString marked, std::initializer_list<Transform> steps) {
        for (const Transform& step : steps)
            marked = after(step, marked);
        return marked;
    };
    EXPECT_EQ(chain(u"«alpha»"_qs, {toBold, toItalic}), u"***«alpha»***"_qs);
    EXPECT_EQ(chain(u"«alpha»"_qs, {toItalic, toBold}), u"***«alpha»***"_qs);
    EXPECT_EQ(chain(u"«alpha»"_qs, {toBold, toItalic, toItalic}), u"**«alpha»**"_qs);
    EXPECT_EQ(chain(u"«alpha»"_qs, {toBold, toItalic, toBold}), u"*«alpha»*"_qs);
    // The star run on each side goes 2, 3, 1, 0: each toggle removes its own stars whichever was
    // applied first.
    EXPECT_EQ(chain(u"«alpha»"_qs, {toBold, toItalic, toBold, toItalic}), u"«alpha»"_qs);
}

TEST(ToggleWrap, NamedTogglesUseTheirMarkers)
{
    // Bound to the public functions instead of `wrap`, so a wrong marker in one of them shows
    // here.
    const std::pair<Transform, const char16_t*> cases[] = {
        {[](const QString& t, TextRange s) { return bold(t, s, u"text"_qs); }, u"**«w»**"},
        {[](const QString& t, TextRange s) { return italic(t, s, u"text"_qs); }, u"*«w»*"},
        {[](const QString& t, TextRange s) { return strikethrough(t, s, u"text"_qs); }, u"~~«w»~~"},
        {[](const QString& t, TextRange s) { return highlight(t, s, u"text"_qs); }, u"==«w»=="},
        {[](const QString& t, TextRange s) { return inlineCode(t, s, u"text"_qs); }, u"`«w»`"},
        {[](const QString& t, TextRange s) { return inlineLatex(t, s, u"text"_qs); }, u"$«w»$"},
    };
    for (const auto& [transform, expected] : cases)
        EXPECT_EQ(after(transform, u"«w»"), QString::fromUtf16(expected));
}

TEST(ClearFormatting, StripsMarkersFromSelectionOrCaretLine)
{
    const Transform clear = [](const QString& t, TextRange s) { return clearFormatting(t, s); };
    // A caret stands for its whole line, and the result selects that line including its break,
    // with "\r\n" kept as one. A real selection limits the work: the bold "this" before it keeps
    // its stars. Markers go in pairs, so in "*a*b*" the first two stars are removed and the third
    // stays, as does a lone underscore.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a **b** _c_ `d` $e$ ==f== ~~g~~‸\nnext", u"«a b c d e f g\n»next"},
        {u"snake_case_name‸", u"«snakecasename»"},
        {u"one_underscore‸", u"«one_underscore»"},
        {u"«*a*b*»", u"«ab*»"},
        {u"keep **this** «and **that**» too", u"keep **this** «and that» too"},
        {u"__x__ stays‸\r\nnext", u"«x stays\r\n»next"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(clear, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(Pair, TypedMarkerWrapsOrUnwrapsTheSelection)
{
    // The pointer is captured, not the characters, so it has to outlive the transform; string
    // literals do. `on` is the switch handed to `pair`, and false turns it off.
    auto typed = [](const char16_t* character, bool on = true) -> Transform {
        return [=](const QString& t, TextRange s) { return pair(QString::fromUtf16(character), t, s, on); };
    };
    EXPECT_EQ(after(typed(u"("), u"a «word» b"), u"a («word») b");
    EXPECT_EQ(after(typed(u"("), u"a («word») b"), u"a «word» b");
    // One typed "~" or "=" stands for the doubled marker, since the single character is not the
    // one the toggles use.
    EXPECT_EQ(after(typed(u"~"), u"«word»"), u"~~«word»~~");
    EXPECT_EQ(after(typed(u"="), u"«word»"), u"==«word»==");
    EXPECT_EQ(after(typed(u"["), u"«word»"), u"[«word»]");
    EXPECT_EQ(after(typed(u"\""), u"«word»"), u"\"«word»\"");
    // "(none)" means the command did not take the character. That is the result for a character
    // without a partner, for a caret without a selection, and when the switch is off.
    EXPECT_EQ(after(typed(u"x"), u"«word»"), u"(none)");
    // The run rule for stars holds here too: a star typed around bold adds italic, and around a
    // single star it removes it.
    EXPECT_EQ(after(typed(u"*"), u"**«word»**"), u"***«word»***"_qs);
    EXPECT_EQ(after(typed(u"*"), u"*«word»*"), u"«word»"_qs);
    EXPECT_EQ(after(typed(u"*"), u"wo‸rd"), u"(none)");
    EXPECT_EQ(after(typed(u"*", false), u"«word»"), u"(none)");
}
