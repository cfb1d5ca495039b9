// An automation script from the environment through the runner's grammar
// and its whole-script check. Every step is trimmed and non-empty, its line
// lies within the script and never goes back; a command has at most three
// parts, none empty; a script the check passes has a step, a word in every
// step, is UTF-8 and holds no non-finite number where a word takes one; a refusal
// names a step that exists, on its own line.

#include "FuzzSupport.h"

#include <Kelvo/Automation/AutomationNumbers.h>
#include <Kelvo/Automation/AutomationScript.h>

#include <Platform/Core/Strings.h>

#include <cmath>

using namespace Kelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView script(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ScriptStep> steps = AutomationScript::steps(script);
    // ";" is ASCII, so decoding the whole script meets the same line breaks.
    const QString text = QString::fromUtf8(script);
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!Platform::isLineTerminator(text[i].unicode()))
            continue;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ++lines;
    }

    int previousLine = 1;
    bool allUTF8 = true;
    for (const ScriptStep& step : steps) {
        Fuzz::check(!step.command.isEmpty(), "an empty step was kept");
        Fuzz::check(Platform::trimmedWhitespaceAndNewlines(step.command).size() == step.command.size(),
                    "a step was not trimmed", step.command);
        Fuzz::check(!step.command.contains(u';'), "a step holds a semicolon", step.command);
        Fuzz::check(step.line >= previousLine && step.line <= lines, "a step's line is out of order",
                    QString::number(step.line));
        previousLine = step.line;
        allUTF8 = allUTF8 && step.validUTF8;

        const QStringList parts = AutomationScript::parts(step.command);
        Fuzz::check(parts.size() <= 3, "more than three parts", step.command);
        for (const QString& part : parts)
            Fuzz::check(!part.isEmpty(), "an empty part was kept", step.command);
        for (qsizetype index = 0; index + 1 < parts.size(); ++index)
            Fuzz::check(!parts[index].contains(u':'), "a colon left in a cut part", step.command);
    }

    const std::optional<ScriptError> error = AutomationScript::check(script);
    if (error && steps.isEmpty()) {
        Fuzz::check(error->step == 0 && error->message() == u"script error: the script has no steps"_qs,
                    "a script of no step was refused for something else", error->message());
    } else if (error) {
        Fuzz::check(error->step >= 1 && error->step <= steps.size(), "a refusal names no step");
        const ScriptStep& named = steps[error->step - 1];
        Fuzz::check(named.command == error->command && named.line == error->line, "a refusal misplaces its step",
                    error->message());
        Fuzz::check(error->message().startsWith(u"script error: line "_qs), "a refusal lost its form");
    } else {
        Fuzz::check(!steps.isEmpty(), "a script of no step passed");
        Fuzz::check(allUTF8, "bytes that are not UTF-8 passed");
        for (const ScriptStep& step : steps) {
            const QStringList parts = AutomationScript::parts(step.command);
            Fuzz::check(!parts.isEmpty(), "a step without a word passed", step.command);
            for (const QStringView field : AutomationScript::numberFields(parts))
                Fuzz::check(!AutomationNumbers::isNonFiniteNumber(field), "a non-finite number passed", step.command);
        }
    }

    // The number reader never gives what is not finite.
    for (const ScriptStep& step : steps)
        if (const auto value = AutomationNumbers::readDouble(step.command))
            Fuzz::check(std::isfinite(*value), "a non-finite number was read", step.command);
    return 0;
}
