/*
 * Cuts a script into steps, checks it as a whole and words the error. Both steps overloads cut at
 * ";" into pieces, which stepsOf trims and numbers by line; the byte overload also records whether
 * each piece decoded. The check takes the byte route, splits each command with parts and tests the
 * fields that numberFields picks, stopping at the first fault.
 */
#include "Kelvo/Automation/AutomationScript.h"

#include "Kelvo/Automation/AutomationNumbers.h"

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QStringDecoder>

namespace Kelvo {

QString ScriptError::message() const
{
    if (step == 0)
        return QStringLiteral("script error: ") + reason;
    // Command and reason go in through one call, so a "%4" inside the command is not taken for a
    // placeholder.
    return QStringLiteral("script error: line %1, step %2: %3 \u2014 %4").arg(line).arg(step).arg(command, reason);
}

namespace AutomationScript {

namespace {

// The text between two semicolons, still untrimmed because its line breaks are needed for
// counting.
struct Piece {
    QString text;
    bool valid = true;
};

// Line breaks in the text; a CRLF pair counts once.
int lineBreaks(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!Platform::isLineTerminator(text[i].unicode()))
            continue;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ++count;
    }
    return count;
}

QList<ScriptStep> stepsOf(const QList<Piece>& pieces)
{
    QList<ScriptStep> steps;
    int line = 1;
    for (const Piece& piece : pieces) {
        const Platform::TextRange kept = Platform::trimmedRange(piece.text, Platform::Unicode::isWhitespaceOrNewline);
        if (!kept.isEmpty())
            steps.append({piece.text.mid(kept.location, kept.length),
                          line + lineBreaks(QStringView(piece.text).first(kept.location)), piece.valid});
        // Counted for dropped pieces too, or the steps after them would get too low a line.
        line += lineBreaks(piece.text);
    }
    return steps;
}

} // namespace

QList<ScriptStep> steps(QStringView script)
{
    QList<Piece> pieces;
    for (const QStringView piece : script.split(u';'))
        pieces.append({piece.toString(), true});
    return stepsOf(pieces);
}

QList<ScriptStep> steps(QByteArrayView script)
{
    // ";" never occurs inside a UTF-8 sequence, so the bytes can be cut first
    // and each piece judged on its own.
    QList<Piece> pieces;
    qsizetype start = 0;
    while (true) {
        const qsizetype stop = script.indexOf(';', start);
        const QByteArrayView bytes = script.sliced(start, (stop < 0 ? script.size() : stop) - start);
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // Decoding happens in this conversion to QString, so the error flag is meaningful only
        // after it. Stateless makes a sequence cut off at the end of the piece an error.
        QString text = decoder(bytes);
        pieces.append({std::move(text), !decoder.hasError()});
        if (stop < 0)
            break;
        start = stop + 1;
    }
    return stepsOf(pieces);
}

QStringList parts(QStringView command)
{
    // An empty piece is dropped without using up a cut, so ":::" has no
    // parts and "a::b" two; the third part starts right after the second
    // cut and keeps everything after it.
    QStringList result;
    qsizetype start = 0;
    // "resize:800:600|T" cuts at offsets 6 and 10; the loop then ends with start at 11, and
    // "600|T" becomes the third part.
    for (qsizetype position = 0; position < command.size() && result.size() < 2; ++position) {
        if (command[position] != u':')
            continue;
        if (position > start)
            result << command.sliced(start, position - start).toString();
        start = position + 1;
    }
    if (start < command.size())
        result << command.sliced(start).toString();
    return result;
}

std::optional<ScriptError> check(QByteArrayView script)
{
    const QList<ScriptStep> list = steps(script);
    // Step 0 makes the message leave out line and step.
    if (list.isEmpty())
        return ScriptError{1, 0, QString(), QStringLiteral("the script has no steps")};
    for (qsizetype index = 0; index < list.size(); ++index) {
        const ScriptStep& step = list[index];
        const auto error = [&](const QString& reason) {
            return ScriptError{step.line, int(index + 1), step.command, reason};
        };
        if (!step.validUTF8)
            return error(QStringLiteral("not valid UTF-8"));
        // Kept in a variable because numberFields returns views into these strings.
        const QStringList stepParts = parts(step.command);
        if (stepParts.isEmpty())
            return error(QStringLiteral("no command word"));
        // "wait:inf" is refused here, while "wait:abc" passes because it does not read as a number
        // at all.
        for (const QStringView field : numberFields(stepParts))
            if (AutomationNumbers::isNonFiniteNumber(field))
                return error(QStringLiteral("not a finite number: ") + field.toString());
    }
    return std::nullopt;
}

} // namespace AutomationScript

} // namespace Kelvo
