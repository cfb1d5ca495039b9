// The script's grammar, the whole-script check and the number readers, as
// tables.

#include <Kelvo/Automation/AutomationNumbers.h>
#include <Kelvo/Automation/AutomationScript.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Kelvo;
namespace Script = Kelvo::AutomationScript;
namespace Numbers = Kelvo::AutomationNumbers;

// Feeds literal scripts, commands and numbers to the parsing functions and compares each answer
// with a hand-written row; the tests set up no window, file or workspace. Script::steps cuts a
// script into steps, Script::parts cuts one command into words, and Script::check takes the whole
// script as raw bytes and answers with its first error or with nothing. The number readers answer
// refused text with an empty optional, so a row's empty braces mean "not a number". A change to
// the grammar has to be matched in these rows.
TEST(AutomationScript, StepsAreTrimmedNonEmptyPiecesWithTheLineTheyStartOn)
{
    struct Row {
        QString script;
        QList<ScriptStep> steps;
    };
    const Row rows[] = {
        {u"  open:/tmp/a.md ;; wait:2 ;\n save\n"_qs, {{u"open:/tmp/a.md"_qs, 1}, {u"wait:2"_qs, 1}, {u"save"_qs, 2}}},
        {u" ;;\t; \n ;"_qs, {}},
        {u""_qs, {}},
        // CRLF is one break; CR, LF and U+2028 one each; breaks inside a
        // step count for the steps after it.
        {u"a\r\n;\r\nb;\r\rc;x\ny;\u2028z"_qs,
         {{u"a"_qs, 1}, {u"b"_qs, 3}, {u"c"_qs, 5}, {u"x\ny"_qs, 5}, {u"z"_qs, 7}}},
        {u"\n\n\nlate"_qs, {{u"late"_qs, 4}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Script::steps(QStringView(row.script)), row.steps) << row.script.toStdString();
}

// A colon that would only end an empty part is skipped and uses up no cut, so "a::b" still gives
// two words. After two real parts the rest is kept whole, with its own colons: "::a:::b::c" gives
// "a", "b" and ":c".
TEST(AutomationScript, ACommandIsCutAtTheFirstTwoColonsAndEmptyPartsDrop)
{
    const std::pair<QString, QStringList> rows[] = {
        {u"open:/a:b"_qs, {u"open"_qs, u"/a"_qs, u"b"_qs}},
        {u"resize:1200:800|Main|builtin"_qs, {u"resize"_qs, u"1200"_qs, u"800|Main|builtin"_qs}},
        {u"a::b"_qs, {u"a"_qs, u"b"_qs}},
        {u"graphdrag:3:10:-4:12"_qs, {u"graphdrag"_qs, u"3"_qs, u"10:-4:12"_qs}},
        {u"save"_qs, {u"save"_qs}},
        {u"new:"_qs, {u"new"_qs}},
        {u":x"_qs, {u"x"_qs}},
        {u":::"_qs, {}},
        {u"x:1::2"_qs, {u"x"_qs, u"1"_qs, u":2"_qs}},
        {u"::a:::b::c"_qs, {u"a"_qs, u"b"_qs, u":c"_qs}},
    };
    for (const auto& [command, parts] : rows)
        EXPECT_EQ(Script::parts(command), parts) << command.toStdString();
}

TEST(AutomationScript, AMalformedScriptNamesItsFirstFaultyStep)
{
    struct Row {
        QByteArray script;
        std::optional<ScriptError> error;
    };
    // The step number counts non-empty steps only: in the second row the empty piece between "a"
    // and "b" is passed over, which makes ":::" step 3. The bad byte in the third row comes back
    // as U+FFFD in the quoted step.
    const Row rows[] = {
        {"open:x;\n  wait:nan ;save", ScriptError{2, 2, u"wait:nan"_qs, u"not a finite number: nan"_qs}},
        {"a;;b;\r\n:::;wait:inf", ScriptError{2, 3, u":::"_qs, u"no command word"_qs}},
        {"ok;\n\n caf\xc3\xa9\xff ;wait:nan", ScriptError{3, 2, u"caf\u00e9\ufffd"_qs, u"not valid UTF-8"_qs}},
        {"select:3,-inf", ScriptError{1, 1, u"select:3,-inf"_qs, u"not a finite number: -inf"_qs}},
        {"resize:1200:1e999|Main", ScriptError{1, 1, u"resize:1200:1e999|Main"_qs, u"not a finite number: 1e999"_qs}},
        {"graphdrag:1:2:+INF", ScriptError{1, 1, u"graphdrag:1:2:+INF"_qs, u"not a finite number: +INF"_qs}},
        {"graphforce:repulsion=NaN", ScriptError{1, 1, u"graphforce:repulsion=NaN"_qs, u"not a finite number: NaN"_qs}},
        // Non-numbers and words no group knows keep their replies.
        {"wait:soon;wait: inf;wait:1e-999;graphzoom:in;nosuchword:inf;type:nan;open:/a:nan", std::nullopt},
        {"  ;\n", ScriptError{1, 0, u""_qs, u"the script has no steps"_qs}},
        {"", ScriptError{1, 0, u""_qs, u"the script has no steps"_qs}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Script::check(row.script), row.error) << row.script.toStdString();

    EXPECT_EQ((ScriptError{2, 3, u"wait:nan"_qs, u"not a finite number: nan"_qs}.message()),
              u"script error: line 2, step 3: wait:nan \u2014 not a finite number: nan"_qs);
    // Step 0 stands for the script as a whole, and the message then leaves out line, step and
    // text.
    EXPECT_EQ((ScriptError{1, 0, u""_qs, u"the script has no steps"_qs}.message()),
              u"script error: the script has no steps"_qs);
}

TEST(AutomationNumbers, ANumberIsTheWholeTextAndFinite)
{
    // Underflow and overflow differ: 1e-999 reads as 0.0, while 1e999 is refused because it would
    // be infinite. Surrounding spaces and digits outside ASCII are refused too.
    const std::pair<const char16_t*, std::optional<double>> doubles[] = {
        {u"2", 2.0},   {u"+0.5", 0.5}, {u"-3", -3.0}, {u"1e-999", 0.0}, {u".5", 0.5},
        {u" 1", {}},   {u"1 ", {}},    {u"", {}},     {u"+-1", {}},     {u"+", {}},
        {u"0x10", {}}, {u"inf", {}},   {u"-nan", {}}, {u"1e999", {}},   {u"\uff11", {}},
    };
    for (const auto& [text, value] : doubles)
        EXPECT_EQ(Numbers::readDouble(QStringView(text)), value) << QString::fromUtf16(text).toStdString();

    // Both ends of the 64-bit range are accepted and one past the maximum is refused, not wrapped
    // or clamped.
    const std::pair<const char16_t*, std::optional<qint64>> integers[] = {
        {u"9223372036854775807", std::numeric_limits<qint64>::max()},
        {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {u"+12", 12},
        {u"9223372036854775808", {}},
        {u"1.0", {}},
        {u"1e3", {}},
        {u"--1", {}},
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ(Numbers::readInteger(QStringView(text)), value) << QString::fromUtf16(text).toStdString();

    // A whole value keeps ".0" unless it is written with an exponent. The first entry names the
    // pair type, which the bare entries after it rely on.
    for (const auto& [value, text] :
         {std::pair{15.0, "15.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e21, "1e+21"}, {100.0, "100.0"}, {0.25, "0.25"}})
        EXPECT_EQ(Numbers::writeDouble(value), QString::fromLatin1(text));
}

} // namespace
