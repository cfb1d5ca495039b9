/*
 * Follows directive argument text through parse() into a DirectiveArguments record, which holds
 * positional values, labelled values, the range of each labelled token and a list of diagnostics.
 * Two syntaxes drive the tests: one declares labels with fixed kinds, the other declares none and
 * lets the look of a value decide. Odd input is mostly kept and reported rather than dropped, so
 * values and diagnostics have to be read together. Conversions of single values, the number reader
 * and the accessors are tested separately, and random texts finally check that ranges stay within
 * the text.
 */
#include <MarkdownEngine/Parser/DirectiveArguments.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace MarkdownEngine;
using Platform::TextRange;
using Value = DirectiveValue;
using Diagnostic = DirectiveDiagnostic;

namespace {

// The syntax the "font" directive declares: five labelled parameters, nothing positional.
DirectiveSyntax fontSyntax()
{
    // Sets only label and kind, so the parameters stay optional and have no default value.
    auto labelled = [](QString label, DirectiveParameter::Kind kind) {
        DirectiveParameter parameter;
        parameter.label = label;
        parameter.kind = kind;
        return parameter;
    };
    DirectiveSyntax syntax;
    syntax.name = "font";
    syntax.marker = QChar(u':');
    syntax.parameters = {
        labelled("size", DirectiveParameter::Length{}),
        labelled("family", DirectiveParameter::String{}),
        labelled("weight", DirectiveParameter::Keyword{{"ultralight", "thin", "light", "regular", "medium", "semibold",
                                                        "bold", "heavy", "black"}}),
        labelled("style", DirectiveParameter::Keyword{{"normal", "italic"}}),
        labelled("monospaced", DirectiveParameter::Boolean{}),
    };
    return syntax;
}

// Its single parameter is an unlabelled string, yet it takes several positional values without a
// diagnostic: "12 px" gives two. The font syntax reports even one.
DirectiveSyntax tokenizerSyntax()
{
    return DirectiveSyntax::general("note", DirectiveSyntax::Form::leaf);
}

} // namespace

TEST(DirectiveArguments, FontSyntaxRangesAndValues)
{
    const QString text = "size=14pt family=\"New York\"";
    // Anchors the ranges below: size=14pt covers units 0 to 8, the blank is 9, and the family
    // token has 7 units up to the separator plus 10 for the quoted name, so it ends at 27.
    ASSERT_EQ(text.size(), 27);
    const DirectiveArguments arguments = DirectiveArguments::parse(text, fontSyntax());
    EXPECT_EQ(arguments.labeled.value("size"), Value(Value::Length{14, DirectiveUnit::point}));
    EXPECT_EQ(arguments.labeled.value("family"), Value(Value::String{"New York"}));
    // A range covers the whole token with its label, separator and quotes, while the stored value
    // has the quotes removed.
    EXPECT_EQ(arguments.ranges.value("size"), (TextRange{0, 9}));
    EXPECT_EQ(arguments.ranges.value("family"), (TextRange{10, 17}));
    EXPECT_TRUE(arguments.isValid());
    EXPECT_TRUE(arguments.positional.isEmpty());
}

TEST(DirectiveArguments, FontSyntaxValueKinds)
{
    struct Case {
        QString text;
        QString label;
        Value expected;
    };
    // A declared kind guides the reading but does not force it. px counts as points and rem as em,
    // without any scaling, and keywords are stored in lower case. Text that does not fit stays a
    // string, and so does the value of the Boolean parameter: it becomes true or false only
    // through asBool().
    const Case cases[] = {
        {"size=12px", "size", Value::Length{12, DirectiveUnit::point}},
        {"size=2rem", "size", Value::Length{2, DirectiveUnit::em}},
        {"size=120%", "size", Value::Length{120, DirectiveUnit::percent}},
        {"size=14", "size", Value::String{"14"}}, // a bare number is no length
        {"weight=BOLD", "weight", Value::Keyword{"bold"}},
        {"weight=heavy", "weight", Value::Keyword{"heavy"}},
        {"weight=enormous", "weight", Value::Keyword{"enormous"}}, // unlisted words are kept
        {"monospaced=true", "monospaced", Value::String{"true"}},
    };
    for (const Case& c : cases) {
        const DirectiveArguments arguments = DirectiveArguments::parse(c.text, fontSyntax());
        EXPECT_EQ(arguments.labeled.value(c.label), c.expected) << c.text.toStdString();
        // A value of the wrong kind is not a diagnostic, so callers have to check the kind
        // themselves.
        EXPECT_TRUE(arguments.isValid()) << c.text.toStdString();
    }
}

TEST(DirectiveArguments, FontSyntaxDiagnostics)
{
    {
        // No positional parameter is declared, so the word is reported and not stored; the record
        // is empty but not valid.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"bold", fontSyntax());
        EXPECT_TRUE(arguments.isEmpty());
        EXPECT_EQ(arguments.diagnostics, (QList<Diagnostic>{{Diagnostic::TooManyPositional{}, {0, 4}}}));
    }
    {
        // The blank after the colon ends the token. The label therefore gets an empty string, and
        // 14 becomes a separate positional value, reported at units 6 and 7.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"size: 14", fontSyntax());
        EXPECT_EQ(arguments.labeled.value("size"), Value(Value::String{""}));
        EXPECT_EQ(arguments.diagnostics, (QList<Diagnostic>{{Diagnostic::TooManyPositional{}, {6, 2}}}));
    }
    {
        // A misspelt label is stored under the name as written, next to its diagnostic.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"colour=red", fontSyntax());
        EXPECT_EQ(arguments.labeled.value("colour"), Value(Value::String{"red"}));
        EXPECT_EQ(arguments.diagnostics, (QList<Diagnostic>{{Diagnostic::UnknownLabel{"colour"}, {0, 10}}}));
    }
    {
        // The second token replaces both the value and the range of the first. A repeated label is
        // reported with the same diagnostic as an unknown one, at the position of the repetition.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"size=10pt size=12pt", fontSyntax());
        EXPECT_EQ(arguments.labeled.value("size"), Value(Value::Length{12, DirectiveUnit::point}));
        EXPECT_EQ(arguments.ranges.value("size"), (TextRange{10, 9}));
        EXPECT_EQ(arguments.diagnostics, (QList<Diagnostic>{{Diagnostic::UnknownLabel{"size"}, {10, 9}}}));
    }
    {
        // Undeclared and repeated: reported twice, last occurrence wins.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"x=1 x=2", fontSyntax());
        // No kind is declared for x, so the look of the value decides and 2 becomes a number.
        EXPECT_EQ(arguments.labeled.value("x"), Value(Value::Number{2}));
        EXPECT_EQ(arguments.diagnostics, (QList<Diagnostic>{{Diagnostic::UnknownLabel{"x"}, {0, 3}},
                                                            {Diagnostic::UnknownLabel{"x"}, {4, 3}},
                                                            {Diagnostic::UnknownLabel{"x"}, {4, 3}}}));
    }
    for (const QString& blank : {QString(), QString(" \t  ")}) {
        const DirectiveArguments arguments = DirectiveArguments::parse(blank, fontSyntax());
        EXPECT_EQ(arguments, DirectiveArguments::empty());
    }
}

TEST(DirectiveArguments, TokenizerSyntaxInfersKinds)
{
    struct Case {
        QString text;
        Value expected;
    };
    // A number alone is a Number, a number with a known unit is a Length, and the rest is text. In
    // "=5" no label stands before the separator, so the whole token is the value. A closing quote
    // ends its token even without a blank, so the c after it starts another value.
    const Case cases[] = {
        {"#ff0000", Value::String{"#ff0000"}},
        {"1.5", Value::Number{1.5}},
        {"1.5em", Value::Length{1.5, DirectiveUnit::em}},
        {"rgb(1,2,3)", Value::String{"rgb(1,2,3)"}},
        {"'12'", Value::Number{12}}, // quotes allow blanks, they do not force text
        {"=5", Value::String{"=5"}},
        {"#12", Value::String{"#12"}},
        {"-3", Value::Number{-3}},
        {"12 px", Value::Number{12}}, // two values; the first is checked
        {"\"a b\"c", Value::String{"a b"}},
    };
    for (const Case& c : cases) {
        const DirectiveArguments arguments = DirectiveArguments::parse(c.text, tokenizerSyntax());
        // Stops the test here on an empty list, because first() requires at least one element.
        ASSERT_FALSE(arguments.positional.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(arguments.positional.first(), c.expected) << c.text.toStdString();
        EXPECT_TRUE(arguments.labeled.isEmpty()) << c.text.toStdString();
        EXPECT_TRUE(arguments.isValid()) << c.text.toStdString();
    }
    // The table above checks only the first value; these two lines check that the remainder
    // becomes a value of its own.
    EXPECT_EQ(DirectiveArguments::parse(u"12 px", tokenizerSyntax()).positional,
              (QList<Value>{Value::Number{12}, Value::String{"px"}}));
    EXPECT_EQ(DirectiveArguments::parse(u"\"a b\"c", tokenizerSyntax()).positional,
              (QList<Value>{Value::String{"a b"}, Value::String{"c"}}));
}

TEST(DirectiveArguments, TokenizerSyntaxLabelsAndQuotes)
{
    {
        // A colon separates label and value just as an equals sign does. The value is stored
        // although the label is reported, since this syntax declares no labels.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"a:b", tokenizerSyntax());
        EXPECT_EQ(arguments.labeled.value("a"), Value(Value::String{"b"}));
        EXPECT_EQ(arguments.diagnostics, (QList<Diagnostic>{{Diagnostic::UnknownLabel{"a"}, {0, 3}}}));
    }
    {
        // An unclosed quote runs to the end of the text.
        const QString text = "x=\"y z";
        const DirectiveArguments arguments = DirectiveArguments::parse(text, tokenizerSyntax());
        EXPECT_EQ(arguments.labeled.value("x"), Value(Value::String{"y z"}));
        // The range has no closing quote to include, so it ends with the text at 6.
        EXPECT_EQ(arguments.ranges.value("x"), (TextRange{0, 6}));
    }
    {
        // Not an identifier before the separator: the whole token is a value.
        const DirectiveArguments arguments = DirectiveArguments::parse(u"a.b=c é=1 x=y=z", tokenizerSyntax());
        // The dot cannot be part of a label, so this token is not split at its equals sign.
        EXPECT_EQ(arguments.positional, (QList<Value>{Value::String{"a.b=c"}}));
        EXPECT_EQ(arguments.labeled.value(QString::fromUtf8("é")), Value(Value::Number{1}));
        // Only the first separator splits a token; the second one belongs to the value.
        EXPECT_EQ(arguments.labeled.value("x"), Value(Value::String{"y=z"}));
    }
}

TEST(DirectiveArguments, RequiredParametersAndDefaults)
{
    DirectiveParameter parameter;
    parameter.label = "p";
    parameter.kind = DirectiveParameter::Number{};
    parameter.isRequired = true;
    DirectiveSyntax syntax{"x", DirectiveSyntax::Form::leaf, QChar(u':'), {parameter}, false};

    // A missing parameter has no place in the text, so its diagnostic gets the empty range at 0.
    const DirectiveArguments missing = DirectiveArguments::parse(u"", syntax);
    EXPECT_EQ(missing.diagnostics, (QList<Diagnostic>{{Diagnostic::MissingRequired{"p"}, {0, 0}}}));

    // With a default the same parameter counts as supplied: the value appears, the diagnostic does
    // not, and there is still no range because no text stands behind it.
    syntax.parameters[0].defaultValue = Value::Number{3};
    const DirectiveArguments filled = DirectiveArguments::parse(u"", syntax);
    EXPECT_EQ(filled.labeled.value("p"), Value(Value::Number{3}));
    EXPECT_FALSE(filled.ranges.contains("p"));
    EXPECT_TRUE(filled.isValid());

    // The default fills in only for an absent parameter; a value of the wrong kind is kept as text
    // and not replaced.
    EXPECT_EQ(DirectiveArguments::parse(u"p=abc", syntax).labeled.value("p"), Value(Value::String{"abc"}));
}

TEST(DirectiveValue, LengthsAndConversions)
{
    // Relative lengths multiply the base: 10% of 16 is 1.6 and 1.5em of 12 is 18. Without a unit
    // the number stands as it is, whatever the base.
    EXPECT_DOUBLE_EQ(*Value(Value::Length{10, DirectiveUnit::percent}).resolvedLength(16), 1.6);
    EXPECT_DOUBLE_EQ(*Value(Value::Length{1.5, DirectiveUnit::em}).resolvedLength(12), 18);
    EXPECT_DOUBLE_EQ(*Value(Value::Length{14, DirectiveUnit::none}).resolvedLength(99), 14);
    // The content of a String is parsed as a length when asked for, but a Keyword with the same
    // text is not.
    EXPECT_DOUBLE_EQ(*Value(Value::String{"2em"}).resolvedLength(10), 20);
    EXPECT_EQ(Value(Value::Keyword{"2em"}).resolvedLength(10), std::nullopt);

    // Blanks around the text are ignored, but one between number and unit is not, as "12 px" shows
    // below.
    EXPECT_DOUBLE_EQ(*DirectiveValue::parseLength(u" 120% ", 10), 12);
    EXPECT_DOUBLE_EQ(*DirectiveValue::parseLength(u"14px", 99), 14);
    EXPECT_EQ(DirectiveValue::parseLength(u"abc", 10), std::nullopt);
    EXPECT_EQ(DirectiveValue::parseLength(u"", 10), std::nullopt);
    EXPECT_EQ(DirectiveValue::parseLength(u"12 px", 10), std::nullopt);
    EXPECT_EQ(DirectiveValue::parseLength(u"1.5rem", 10), std::nullopt); // ends in "em", leaves "1.5r"

    struct BoolCase {
        Value value;
        std::optional<bool> expected;
    };
    // Known words count in any case, and unknown ones give no answer instead of false, so callers
    // can tell "no" from "not a yes or no". Any number but zero is true, and negative zero is
    // still zero. A length is never read as a boolean.
    const BoolCase bools[] = {
        {Value::Keyword{"Yes"}, true},
        {Value::Keyword{"maybe"}, std::nullopt},
        {Value::Number{0}, false},
        {Value::Number{-0.0}, false},
        {Value::Number{-2}, true},
        {Value::Boolean{true}, true},
        {Value::String{"OFF"}, false},
        {Value::String{"on"}, true},
        {Value::String{"sure"}, std::nullopt},
        {Value::Length{1, DirectiveUnit::point}, std::nullopt},
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(c.value.asBool(), c.expected) << c.value.asString().toStdString();

    // Whole numbers are written without a decimal point and fractions without trailing zeros. A
    // length adds its unit, and the unit none adds nothing.
    EXPECT_EQ(Value(Value::Number{3}).asString(), "3");
    EXPECT_EQ(Value(Value::Number{2.5}).asString(), "2.5");
    EXPECT_EQ(Value(Value::Number{0.25}).asString(), "0.25");
    EXPECT_EQ(Value(Value::Length{1.25, DirectiveUnit::em}).asString(), "1.25em");
    EXPECT_EQ(Value(Value::Length{14, DirectiveUnit::none}).asString(), "14");
    EXPECT_EQ(Value(Value::Length{120, DirectiveUnit::percent}).asString(), "120%");
    EXPECT_EQ(Value(Value::Boolean{false}).asString(), "false");
    // Out-of-range numbers still give some text.
    EXPECT_FALSE(DirectiveValue::format(1e30).isEmpty());
    EXPECT_FALSE(DirectiveValue::format(std::numeric_limits<double>::infinity()).isEmpty());
    EXPECT_FALSE(DirectiveValue::format(std::nan("")).isEmpty());

    // A String converts only if all of it is a number, so the leading blank in the next check is
    // enough to refuse it. A Keyword does not convert, and a Length gives its number without the
    // unit.
    EXPECT_EQ(Value(Value::String{"2.5"}).asDouble(), 2.5);
    EXPECT_EQ(Value(Value::String{" 2.5"}).asDouble(), std::nullopt);
    EXPECT_EQ(Value(Value::Keyword{"2"}).asDouble(), std::nullopt);
    EXPECT_EQ(Value(Value::Length{3, DirectiveUnit::em}).asDouble(), 3);
}

TEST(DirectiveValue, ReadsNumbersLikeTheStandardConversion)
{
    struct Case {
        QString text;
        std::optional<double> expected;
    };
    // The whole text has to be a number; blanks are not trimmed, and a comma is no decimal point.
    // Signs, exponents, hexadecimal and a missing digit on one side of the point are accepted, so
    // 0x10 is 16. The last row is an Arabic-Indic digit, which is refused.
    const Case cases[] = {
        {"12", 12.0},          {"+4", 4.0},           {"-.5", -0.5},        {"5.", 5.0},          {"1e3", 1000.0},
        {"0x10", 16.0},        {"", std::nullopt},    {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt},
        {"abc", std::nullopt}, {"--1", std::nullopt}, {"١", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readDirectiveDouble(c.text), c.expected) << c.text.toStdString();
    // These words are read as numbers, so callers that need a finite value must check for it. They
    // are tested outside the table because NaN is not equal even to itself.
    EXPECT_TRUE(std::isinf(*readDirectiveDouble(u"inf")));
    EXPECT_TRUE(std::isnan(*readDirectiveDouble(u"nan")));
}

TEST(DirectiveArguments, AccessorsAndDescription)
{
    DirectiveArguments arguments;
    arguments.positional = {Value::String{"note"}};
    arguments.labeled.insert("size", Value::Length{14, DirectiveUnit::point});
    arguments.labeled.insert("bold", Value::Boolean{true});
    // Positional values come first, then the labelled ones sorted by label: bold was inserted
    // after size but is printed before it.
    EXPECT_EQ(arguments.description(), "note bold=true size=14pt");
    EXPECT_EQ(DirectiveArguments::empty().description(), "");

    // Each accessor converts the stored value: the same length gives 14pt as a string and 14 as a
    // number. The base of 99 has no effect on a length in points.
    EXPECT_EQ(arguments.string("size"), "14pt");
    EXPECT_EQ(arguments.number("size"), 14);
    EXPECT_EQ(arguments.bool_("bold"), true);
    EXPECT_EQ(arguments.length("size", 99), 14);
    EXPECT_EQ(arguments.string("missing"), std::nullopt);
    EXPECT_EQ(arguments["missing"], std::nullopt);
    // Called without a label, the accessors read the first positional value; here that is a word,
    // so number() finds nothing.
    EXPECT_EQ(arguments.string(), "note");
    EXPECT_EQ(arguments.number(), std::nullopt);

    DirectiveArguments percent;
    percent.positional = {Value::Length{50, DirectiveUnit::percent}};
    // Without a base, the length is resolved against 1, which turns 50% into the fraction 0.5.
    EXPECT_DOUBLE_EQ(*percent.length(), 0.5);

    EXPECT_TRUE(DirectiveArguments::empty().isEmpty());
    EXPECT_TRUE(DirectiveArguments::empty().isValid());
    // isEmpty() looks at values and isValid() at diagnostics, so neither can stand in for the
    // other.
    DirectiveArguments onlyDiagnostic;
    onlyDiagnostic.diagnostics = {{Diagnostic::TooManyPositional{}, {0, 1}}};
    EXPECT_TRUE(onlyDiagnostic.isEmpty());
    EXPECT_FALSE(onlyDiagnostic.isValid());
}

TEST(DirectiveSyntax, FormsUnitsAndMarkerCount)
{
    EXPECT_EQ(DirectiveSyntax{.form = DirectiveSyntax::Form::container}.markerCount(), 3);
    EXPECT_EQ(DirectiveSyntax{.form = DirectiveSyntax::Form::leaf}.markerCount(), 2);
    EXPECT_EQ(DirectiveSyntax{.form = DirectiveSyntax::Form::inline_}.markerCount(), 2);
    EXPECT_EQ(directiveFormFromRawValue(u"leaf"), DirectiveSyntax::Form::leaf);
    // Form names must match in case, and an unknown one gives no value.
    EXPECT_EQ(directiveFormFromRawValue(u"Leaf"), std::nullopt);
    EXPECT_EQ(rawValue(DirectiveSyntax::Form::inline_), "inline");

    // An unknown unit gives none rather than an empty optional, and case counts, so PX is not px.
    // Two spellings may lead to one unit, as rem does to em.
    EXPECT_EQ(directiveUnitFromRawValue(u"PX"), DirectiveUnit::none);
    EXPECT_EQ(directiveUnitFromRawValue(u"rem"), DirectiveUnit::em);
    EXPECT_EQ(directiveUnitFromRawValue(u"px"), DirectiveUnit::point);
    EXPECT_EQ(rawValue(DirectiveUnit::percent), "%");

    const DirectiveSyntax general = DirectiveSyntax::general("note", DirectiveSyntax::Form::container);
    EXPECT_EQ(general.marker, QChar(u':'));
    ASSERT_EQ(general.parameters.size(), 1);
    // The missing label is what makes this parameter positional.
    EXPECT_FALSE(general.parameters[0].label.has_value());
    EXPECT_EQ(general.parameters[0].kind, DirectiveParameter::Kind(DirectiveParameter::String{}));
    EXPECT_FALSE(general.parsesBody);
}

TEST(DirectiveArguments, RandomTextsKeepRangesInsideTheText)
{
    // Invariants over random argument texts: every range lies inside the text, every
    // labelled token starts with its label, and the record describes itself without failing.
    const QString alphabet = QString::fromUtf8("ab=:\"' \t1.5e%#(-_é😀");
    // A fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    quint32 seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps around at 32 bits, which this kind of generator relies on. The
        // low bits of such a sequence repeat after few steps, so the lowest eight are dropped.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Lengths run from 0 to 23, so empty texts are tried as well.
        const int length = int(next() % 24);
        // Picks single UTF-16 units. The emoji in the alphabet takes two, so a text may hold just
        // half of it, and the parser has to cope with that too.
        for (int index = 0; index < length; ++index)
            text += alphabet[qsizetype(next() % alphabet.size())];
        // Each text goes through both syntaxes, since declared and undeclared labels produce
        // different diagnostics.
        for (const DirectiveSyntax& syntax : {tokenizerSyntax(), fontSyntax()}) {
            const DirectiveArguments arguments = DirectiveArguments::parse(text, syntax);
            const TextRange whole{0, text.size()};
            for (auto range = arguments.ranges.cbegin(); range != arguments.ranges.cend(); ++range) {
                EXPECT_TRUE(whole.contains(*range)) << text.toStdString();
                EXPECT_TRUE(QStringView(text).sliced(range->location).startsWith(range.key())) << text.toStdString();
            }
            for (const Diagnostic& diagnostic : arguments.diagnostics)
                EXPECT_TRUE(whole.contains(diagnostic.range)) << text.toStdString();
            (void)arguments.description();
        }
    }

    // A long line of arguments parses in one pass.
    QString longText;
    // The 20000 tokens use only 50 labels, so each label occurs 400 times and the record must end
    // up with 50 entries. One argument fills both places: index 7 gives k7="v 7".
    for (int index = 0; index < 20000; ++index)
        longText += QStringLiteral("k%1=\"v %1\" ").arg(index % 50);
    const DirectiveArguments many = DirectiveArguments::parse(longText, tokenizerSyntax());
    EXPECT_EQ(many.labeled.size(), 50);
    EXPECT_EQ(many.labeled.value("k7"), Value(Value::String{"v 7"}));
}
