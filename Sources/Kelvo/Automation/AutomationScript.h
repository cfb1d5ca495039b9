#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The grammar of an automation script: steps cut at ";", each trimmed of
// white space and line breaks, empty ones dropped; a step's command cut at
// ":" from the left at most twice, empty parts dropped. And the check that a
// script passes as a whole before any of it runs.
namespace Kelvo {

struct ScriptStep {
    QString command; // trimmed, never empty
    int line = 1;    // the line of its first character, from 1
    bool validUTF8 = true;

    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

struct ScriptError {
    int line = 1;
    int step = 1; // counted from 1 over the non-empty steps; 0: the script as a whole
    QString command;
    QString reason;

    // "script error: line L, step N: <step> — <reason>", or for the script
    // as a whole "script error: <reason>"
    QString message() const;
    friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

namespace AutomationScript {

// The step list. Lines end at LF, CR, CRLF, U+0085, U+2028 and U+2029.
QList<ScriptStep> steps(QStringView script);
// The same over the raw bytes of the environment: a step holding bytes that
// are not UTF-8 keeps them as U+FFFD and is marked.
QList<ScriptStep> steps(QByteArrayView script);

// At most three parts; the third keeps any further colons; "a::b" gives
// ["a", "b"]; a step made only of colons gives none.
QStringList parts(QStringView command);

// The first fault of a script: no step at all, or step by step bytes that
// are not UTF-8, a step with no command word, or a number that is not finite where a word
// takes a number. Words no group knows and arguments that are no number at
// all pass: their replies say so when they run.
std::optional<ScriptError> check(QByteArrayView script);

// The texts of a step's parts where its word takes a number (from the word
// table); empty for words that take none.
QList<QStringView> numberFields(const QStringList& parts);

} // namespace AutomationScript

} // namespace Kelvo
