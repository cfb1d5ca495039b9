#pragma once

#include <QtCore/QStringView>

// Diagnostic trace switches: environment variables that turn on lines on
// standard error (the system log of the design is standard error here).
//
//   if (Platform::Trace::enabled("KELVO_TRACE_STYLE"))
//       Platform::Trace::write(u"[trace] ", message);
//
// `enabled` reads the environment once per variable and condition and
// remembers the answer for the life of the process; the check costs a short
// locked lookup. Hot paths keep the answer in a function-local static.
namespace Platform::Trace {

enum class Condition {
    present,   // the variable exists, with any value, an empty one included
    equalsOne, // the variable's value is exactly "1" ("true" or "01" are off)
};

// Read once, on first use.
bool enabled(const char* variable, Condition condition = Condition::present);
// Read at every call, for switches the design reads on each use.
bool enabledNow(const char* variable, Condition condition = Condition::present);

// Writes prefix + message + "\n", as UTF-8, in one piece.
void write(QStringView prefix, QStringView message);

// write() when the switch is on (`enabled`).
void line(const char* variable, QStringView prefix, QStringView message, Condition condition = Condition::present);

} // namespace Platform::Trace
