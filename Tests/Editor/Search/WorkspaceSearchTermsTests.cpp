/*
 * Covers the way a typed query becomes the expressions a note must satisfy, and the options that
 * steer it. A plain query is cut at white space and quotes into sorted, distinct terms, and each
 * term becomes a literal expression; a typed regular expression is kept whole. The finds helper
 * applies the resulting expressions to a text, so the option table can be written as query, text
 * and answer. The last test covers the scope names and the filename switch, which acts on the same
 * scope field.
 */
#include <Editor/Search/WorkspaceSearchTerms.h>

#include "Editor/Model/TestSupport.h"

#include <gtest/gtest.h>

using namespace Editor;

namespace {

TEST(WorkspaceSearchTerms, Keywords)
{
    struct Case {
        QString query;
        QStringList terms;
    };
    // A quoted run stays one term with its inner white space, and a quote left open runs to the
    // end of the query. In the typographic case y (U+0079) sorts before the opening quote
    // (U+201C). A plain QString comparison goes by UTF-16 unit and would put U+1F600, stored as
    // D83D DE00, before U+FFFD.
    const QList<Case> cases = {
        {u"pizza \"new york\""_qs, {u"new york"_qs, u"pizza"_qs}},
        {u"b a a"_qs, {u"a"_qs, u"b"_qs}},
        {u"one\ttwo\nthree"_qs, {u"one"_qs, u"three"_qs, u"two"_qs}},
        {u"\"tab\there\nand\""_qs, {u"tab\there\nand"_qs}},
        {u"\"new york"_qs, {u"new york"_qs}},
        {u"\""_qs, {}},
        {u"\"\""_qs, {}},
        {u"   "_qs, {}},
        {u""_qs, {}},
        // A quote always separates, spaces or not.
        {u"ab\"cd ef\"gh"_qs, {u"ab"_qs, u"cd ef"_qs, u"gh"_qs}},
        // Typographic quotes are ordinary characters.
        {u"“new york”"_qs, {u"york”"_qs, u"“new"_qs}},
        // A no-break space and an ideographic space split too.
        {u"a\u00A0b\u3000c"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}},
        // Canonically equal terms are one term (the first kept).
        {u"e\u0301 \u00E9"_qs, {u"e\u0301"_qs}},
        // A quote with a combining mark is one character, not a quote.
        {u"a\"\u0301b c"_qs, {u"a\"\u0301b"_qs, u"c"_qs}},
        // Code-point order: U+1F600 after U+FFFD.
        {u"😀 \uFFFD"_qs, {u"\uFFFD"_qs, u"😀"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(WorkspaceSearch::keywords(c.query), c.terms);
    }
}

// Whether every expression of the query finds something in the text: the
// rule a note must meet.
std::optional<bool> finds(const QString& query, const WorkspaceSearchOptions& options, const QString& text)
{
    // No value stands for a query that does not compile, which keeps it apart from one that
    // compiles and finds nothing.
    const auto expressions = WorkspaceSearch::searchExpressions(query, options);
    if (!expressions)
        return std::nullopt;
    // std::all_of is true for an empty range, so without this a query with no terms would match
    // every text.
    if (expressions->isEmpty())
        return false;
    return std::all_of(expressions->begin(), expressions->end(),
                       [&](const Platform::Regex& expression) { return expression.hasMatch(text); });
}

TEST(WorkspaceSearchTerms, ExpressionsMatchAsTheOptionsSay)
{
    WorkspaceSearchOptions plain;
    WorkspaceSearchOptions regex;
    regex.regularExpression = true;
    WorkspaceSearchOptions word;
    word.wholeWord = true;
    WorkspaceSearchOptions wordRegex = regex;
    wordRegex.wholeWord = true;
    WorkspaceSearchOptions exact;
    exact.exactPhrase = true;
    WorkspaceSearchOptions cased;
    cased.caseSensitive = true;

    struct Case {
        const char* what;
        QString query;
        WorkspaceSearchOptions options;
        QString text;
        std::optional<bool> found;
    };
    // Whole word asks for a boundary on both sides. "ca." finds "cat" but not "cats", as the s
    // that follows leaves no boundary after the t. "#tag" fails after a space because neither the
    // space nor # is a word character, so no boundary lies between them.
    const QList<Case> cases = {
        {"terms may match apart", u"york new"_qs, plain, u"new and york"_qs, true},
        {"every term must match", u"york new"_qs, plain, u"new jersey"_qs, false},
        {"a phrase stays together", u"\"new york\""_qs, plain, u"york new"_qs, false},
        {"exact phrase keeps the quotes", u"\"new york\""_qs, exact, u"\"new york\""_qs, true},
        {"exact phrase needs the quotes", u"\"new york\""_qs, exact, u"new york"_qs, false},
        {"alternation in an expression", u"cat|dog"_qs, regex, u"a dog"_qs, true},
        {"alternation is literal otherwise", u"cat|dog"_qs, plain, u"a dog"_qs, false},
        {"literal bar found", u"cat|dog"_qs, plain, u"cat|dog"_qs, true},
        {"whole word in a phrase", u"art"_qs, word, u"an art show"_qs, true},
        {"whole word not inside", u"art"_qs, word, u"start"_qs, false},
        {"typed expression wrapped", u"ca."_qs, wordRegex, u"cat"_qs, true},
        {"typed expression wrapped, longer word", u"ca."_qs, wordRegex, u"cats"_qs, false},
        {"bad expression throws", u"("_qs, regex, u"("_qs, std::nullopt},
        {"parenthesis literal otherwise", u"("_qs, plain, u"f(x)"_qs, true},
        // \b before a non-word character wants a word character before it.
        {"#tag after a space", u"#tag"_qs, word, u"see #tag"_qs, false},
        {"#tag after a letter", u"#tag"_qs, word, u"x#tag"_qs, true},
        {"case ignored", u"Note"_qs, plain, u"NOTE and note"_qs, true},
        {"case kept", u"Note"_qs, cased, u"NOTE and note"_qs, false},
        // Full case folding both ways.
        {"sharp s finds SS", u"straße"_qs, plain, u"STRASSE"_qs, true},
        {"SS finds sharp s", u"STRASSE"_qs, plain, u"straße"_qs, true},
        {"sharp s cased", u"straße"_qs, cased, u"STRASSE"_qs, false},
        {"metacharacters literal", u"a.b*c"_qs, plain, u"axbbc"_qs, false},
        {"no terms find nothing", u"\"\""_qs, plain, u"anything"_qs, false},
        // Anchors hold only at the ends of the text; the dot stops at lines.
        {"caret only at the start", u"^b"_qs, regex, u"a\nb"_qs, false},
        {"dot does not cross lines", u"a.b"_qs, regex, u"a\nb"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(finds(c.query, c.options, c.text), c.found);
    }

    // The whole query is one expression, unsplit, in regular-expression mode.
    EXPECT_EQ(WorkspaceSearch::searchExpressions(u"a b"_qs, regex)->size(), 1);
    EXPECT_EQ(WorkspaceSearch::searchExpressions(u"a b"_qs, plain)->size(), 2);
    // A query that fails to compile has to carry a message that can be shown.
    EXPECT_FALSE(WorkspaceSearch::searchExpressions(u"("_qs, regex).error().localizedDescription().isEmpty());
}

TEST(WorkspaceSearchTerms, ScopeAndOptions)
{
    // Raw names are matched exactly, case included, and an unknown one gives no value. The loop
    // checks that every listed scope survives the trip to its raw name and back.
    EXPECT_EQ(workspaceSearchScope(u"names"), WorkspaceSearchScope::names);
    EXPECT_EQ(workspaceSearchScope(u"Names"), std::nullopt);
    for (const WorkspaceSearchScope scope : allWorkspaceSearchScopes)
        EXPECT_EQ(workspaceSearchScope(rawValue(scope)), scope);

    WorkspaceSearchOptions options;
    EXPECT_EQ(options, WorkspaceSearchOptions::default_());
    // Switching the filename flag off resets the scope to all, even when it was contents, so a
    // caller that wants contents has to set the scope afterwards.
    options.scope = WorkspaceSearchScope::contents;
    options.setFilenamesOnly(false);
    EXPECT_EQ(options.scope, WorkspaceSearchScope::all);
    options.setFilenamesOnly(true);
    EXPECT_TRUE(options.filenamesOnly());
    // In make the fourth argument behaves differently from the setter: true overrides the given
    // scope with names, but false leaves contents as it is.
    EXPECT_EQ(WorkspaceSearchOptions::make(false, false, false, true, WorkspaceSearchScope::contents, false).scope,
              WorkspaceSearchScope::names);
    EXPECT_EQ(WorkspaceSearchOptions::make(false, false, false, false, WorkspaceSearchScope::contents, false).scope,
              WorkspaceSearchScope::contents);
}

} // namespace
