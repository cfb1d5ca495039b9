/*
 * Checks how inline formulas come out of styling, either as a picture attachment or as their
 * source in monospaced type. The golden rows go through InlineSetup::style and dump, which pin
 * ranges, priorities and attributes as text. The single tests follow the same fragments further:
 * through the whole MarkdownASTStyler pass with carets and selections, through both themes, and
 * through the fragment store laid over the base attributes. FakeLatex decides each outcome from
 * the source alone, so "bad" gives a failed render and "tall" a picture higher than its line.
 */
#include "InlineStylingTestSupport.h"

#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/MarkdownTextColor.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <gtest/gtest.h>

using namespace InlineTest;
namespace Attribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

namespace {

struct Golden {
    const char16_t* note;
    // The raw literal opens with a line break, which the test cuts off with mid(1). The dump has
    // no line break at its end, so the literal must close right after the last brace.
    const char16_t* expected;
};

class InlineLatexGolden : public ::testing::TestWithParam<Golden> { };

TEST_P(InlineLatexGolden, Fragments)
{
    const Note note = Note::marked(QString::fromUtf16(GetParam().note));
    // Both sides become std::string so that a mismatch prints as readable text.
    EXPECT_EQ(dump(InlineSetup().style(note), note.text).toStdString(),
              QString::fromUtf16(GetParam().expected).mid(1).toStdString())
        << qPrintable(note.text);
}

// Drawn (the kern makes its room), revealed around the caret, unrendered,
// taller than the line, and display maths inside a paragraph (no kern).
const Golden latexGoldens[] = {
    {u"x $a+b$ y", uR"--(
body 0+2 p0 "x " {font=15.00, foregroundColor=bodyText}
latex 2+5 p20 "$a+b$" {font=15.00, kern=30.00, Kelvo.attachment=picture 30x10}
body 7+2 p0 " y" {font=15.00, foregroundColor=bodyText})--"},
    {u"x $a‸+b$ y", uR"--(
body 0+2 p0 "x " {font=15.00, foregroundColor=bodyText}
latex 2+5 p20 "$a+b$" {font=mono 15.00, foregroundColor=bodyText}
body 7+2 p0 " y" {font=15.00, foregroundColor=bodyText})--"},
    {u"x $bad$ y", uR"--(
body 0+2 p0 "x " {font=15.00, foregroundColor=bodyText}
latex 2+5 p0 "$bad$" {font=mono 15.00, foregroundColor=bodyText}
body 7+2 p0 " y" {font=15.00, foregroundColor=bodyText})--"},
    {u"x $tall$ y", uR"--(
body 0+2 p0 "x " {font=15.00, foregroundColor=bodyText}
latex 2+6 p20 "$tall$" {font=30.00, kern=40.00, Kelvo.attachment=picture 40x50}
body 8+2 p0 " y" {font=15.00, foregroundColor=bodyText})--"},
    {u"x $$a$$ y", uR"--(
body 0+2 p0 "x " {font=15.00, foregroundColor=bodyText}
latex 2+5 p20 "$$a$$" {font=15.00, Kelvo.attachment=picture 30x10}
body 7+2 p0 " y" {font=15.00, foregroundColor=bodyText})--"},
};

// GoogleTest numbers the rows from 0, so Formulas/InlineLatexGolden.Fragments/2 is the $bad$ row,
// and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Formulas, InlineLatexGolden, ::testing::ValuesIn(latexGoldens));

// Gives a copy of the first latex fragment, so callers can pass the temporary list that style()
// returns and still use the result afterwards.
std::optional<MarkdownEditorFragment> latexFragment(const MarkdownInlineStyler::Fragments& fragments)
{
    for (const MarkdownEditorFragment& fragment : fragments)
        if (fragment.role == Role::latex)
            return fragment;
    return std::nullopt;
}

// Through the whole styling pass: the formula's source shows only while a
// caret stands strictly inside it (or a selection overlaps it).
TEST(InlineLatex, SourceShowsOnlyWithTheCaretStrictlyInside)
{
    const QString text = QStringLiteral("x $a+b$ y"); // the formula is 2..7
    const InlineSetup setup;
    MarkdownEditorServices services = MarkdownEditorServices::default_();
    services.latex = setup.latex;
    const auto factory = std::make_shared<MarkdownEditorAttachmentFactory>(services);
    // A formula counts as revealed when its fragment carries no attachment. The size check cannot
    // be an ASSERT because the lambda returns a value, so the empty() test is what keeps front()
    // off an empty list.
    const auto revealedFor = [&](MarkdownSourceEditorState selection) {
        const MarkdownASTStyler::Request request(MarkdownDocument::parse(text, setup.config.parseOptions()),
                                                 std::move(selection), setup.config, factory);
        const auto formulas = MarkdownASTStyler::style(request).fragments.fragments(Role::latex);
        EXPECT_EQ(formulas.size(), 1u);
        return !formulas.empty() && !formulas.front().attributes.contains(Attribute::kelvoAttachment);
    };
    // Runs up to caret 9, the end of the text. Carets 3 to 6 reveal the source, while 2 and 7 only
    // touch the formula's edges and leave it drawn.
    for (qint64 caret = 0; caret <= text.size(); ++caret)
        EXPECT_EQ(revealedFor(MarkdownSourceEditorState::caret(caret)), caret > 2 && caret < 7) << "caret " << caret;
    // This selection covers units 0 to 2, so it takes in just the opening $, and that overlap is
    // enough.
    EXPECT_TRUE(revealedFor(MarkdownSourceEditorState::withSelectedRanges({{0, 3}})));
    // Starts at 7, where the formula ends, so the two share no unit.
    EXPECT_FALSE(revealedFor(MarkdownSourceEditorState::withSelectedRanges({{7, 2}})));
    EXPECT_FALSE(revealedFor(MarkdownSourceEditorState::none()));
}

TEST(InlineLatex, SourceIsDrawnInTheThemesMathsInk)
{
    for (const bool dark : {false, true}) {
        InlineSetup setup;
        setup.config.theme = dark ? MarkdownEditorTheme::dark() : MarkdownEditorTheme::light();
        const QColor ink = dark ? setup.config.theme.latexDarkModeText : setup.config.theme.latexLightModeText;
        // The two ways to source text while a factory exists: a caret inside the formula, and a
        // render that fails.
        for (const char16_t* marked : {u"x $a‸+b$ y", u"x $bad$ y"}) {
            const auto formula = latexFragment(setup.style(Note::marked(QString::fromUtf16(marked))));
            ASSERT_TRUE(formula);
            EXPECT_EQ(formula->attributes.get<QColor>(Attribute::foregroundColor), ink) << "dark " << dark;
        }
    }
}

TEST(InlineLatex, WithoutAFactoryEveryFormulaIsSource)
{
    InlineSetup setup;
    setup.withAttachments = false;
    const auto formula = latexFragment(setup.style(Note::marked(QStringLiteral("x $a+b$ y"))));
    ASSERT_TRUE(formula);
    // Priority 0 is the level of unrendered source, as for $bad$ above; a drawn or revealed
    // formula has 20.
    EXPECT_EQ(formula->priority, 0);
    EXPECT_FALSE(formula->attributes.contains(Attribute::kelvoAttachment));
}

// A colour span recolours an unrendered formula (priority 0) but not a
// revealed one (priority 20), once the fragments are laid in order.
TEST(InlineLatex, ColourSpansRecolourOnlyUnrenderedSource)
{
    const InlineSetup setup;
    // Reads the colour after all fragments are applied over the base attributes, so it sees which
    // of the overlapping fragments wins. A missing colour becomes the invalid QColor, which equals
    // neither expected value.
    const auto colourAt = [&](const QString& marked, qsizetype position) {
        const Note note = Note::marked(marked);
        Platform::AttributedText text(note.text);
        MarkdownEditorFragmentStore(setup.style(note)).apply(text, setup.environment(note).baseAttributes);
        return text.attributes(position).get<QColor>(Attribute::foregroundColor).value_or(QColor());
    };
    const QColor red = *MarkdownTextColors::parse(u"red");
    const QString open = QStringLiteral("<span style=\"color:red\">"); // 24 units
    // The formula's $ stands at 24, so position 25 is the first letter of its source in both
    // notes.
    EXPECT_EQ(colourAt(open + QStringLiteral("$bad$</span>"), 25), red);
    EXPECT_EQ(colourAt(open + QStringLiteral("$a‸+b$</span>"), 25), setup.config.theme.latexInk());
}

} // namespace
