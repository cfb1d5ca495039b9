// A directive's argument text under the general syntax the block tokenizer
// uses and under a declared syntax with a parameter of every kind. Checks
// that every range lies inside the text, that parsing is repeatable, and
// that the value readers never fail.

#include "FuzzSupport.h"

#include <MarkdownEngine/Parser/DirectiveArguments.h>

using namespace MarkdownEngine;

namespace {

// Each of the five parameters has a different kind, so one parse can reach every kind. Only
// "count" is required and only the first has no label, which lets the text leave out a required
// value or give one without naming it.
DirectiveSyntax declaredSyntax()
{
    DirectiveSyntax syntax;
    syntax.name = QStringLiteral("box");
    syntax.form = DirectiveSyntax::Form::container;
    syntax.marker = QChar(u':');
    const auto parameter = [](std::optional<QString> label, DirectiveParameter::Kind kind, bool required) {
        DirectiveParameter declared;
        declared.label = std::move(label);
        declared.kind = std::move(kind);
        declared.isRequired = required;
        return declared;
    };
    syntax.parameters = {
        parameter(std::nullopt, DirectiveParameter::String{}, false),
        parameter(QStringLiteral("size"), DirectiveParameter::Length{}, false),
        parameter(QStringLiteral("count"), DirectiveParameter::Number{}, true),
        parameter(QStringLiteral("open"), DirectiveParameter::Boolean{}, false),
        parameter(QStringLiteral("align"),
                  DirectiveParameter::Keyword{{QStringLiteral("left"), QStringLiteral("right")}}, false),
    };
    // Goes by position: index 1 is "size", the Length parameter. Reordering the list above would
    // give this length default to a parameter of another kind.
    syntax.parameters[1].defaultValue = DirectiveValue(DirectiveValue::Length{12, DirectiveUnit::point});
    return syntax;
}

// Calls each reader whatever kind the value holds, so a keyword is also read as a number and a
// boolean as a length. The results are dropped, since the test is only that the calls return.
void readEveryValue(const DirectiveValue& value)
{
    value.asString();
    value.asDouble();
    value.asBool();
    value.resolvedLength(15);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    // Bit 0 picks the declared syntax; bit 1 counts only when bit 0 is clear. So 1 and 3 give
    // "box", 2 a general container and 0 a general leaf. Empty input reads as 0 with an empty
    // text.
    const uint8_t flags = input.byte();
    const QString text = input.remainingText();

    static const DirectiveSyntax declared = declaredSyntax();
    const DirectiveSyntax syntax
        = flags & 1 ? declared
                    : DirectiveSyntax::general(QStringLiteral("note"), flags & 2 ? DirectiveSyntax::Form::container
                                                                                 : DirectiveSyntax::Form::leaf);

    const DirectiveArguments arguments = DirectiveArguments::parse(text, syntax);
    // Compared through their description: a "nan" value never equals itself.
    const DirectiveArguments again = DirectiveArguments::parse(text, syntax);
    Fuzz::check(arguments.description() == again.description() && arguments.diagnostics == again.diagnostics
                    && arguments.ranges == again.ranges,
                "a second parse differs");
    for (const DirectiveDiagnostic& diagnostic : arguments.diagnostics)
        Fuzz::check(Fuzz::isInside(diagnostic.range, text.size()), "diagnostic outside the text",
                    Fuzz::describe(diagnostic.range));
    // Walks with iterators because the message needs the label, which is the key, as well as the
    // range.
    for (auto range = arguments.ranges.cbegin(); range != arguments.ranges.cend(); ++range)
        Fuzz::check(Fuzz::isInside(range.value(), text.size()), "label range outside the text",
                    range.key() + Fuzz::describe(range.value()));
    for (const DirectiveValue& value : arguments.labeled)
        readEveryValue(value);
    for (const DirectiveValue& value : arguments.positional)
        readEveryValue(value);
    arguments.description();
    arguments.length();

    // Hands the whole text straight to the two readers, so they also meet strings that did not
    // come out of the argument parser.
    DirectiveValue::parseLength(text, 15);
    readDirectiveDouble(text);
    return 0;
}
