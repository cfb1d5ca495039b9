#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// A relaunch hands over to a new instance of the program: the old one starts
// it with the relaunch option and its own process id, then quits through the
// usual terminate path. The new one waits for the old one to end before it
// takes the single-instance server, so it neither hands its arguments back to
// the old one nor reads notes the old one is still saving.
namespace Kelvo::Relaunch {

// "--relaunch-after <pid>".
inline const QString option = QStringLiteral("relaunch-after");
// Longer than any save at quit should take; a process that outlives it is
// left to the single-instance server, which hands over to it.
inline constexpr int exitWaitLimit = 30000; // milliseconds

QStringList arguments(qint64 processID);
// The process id the option names, when it names one.
std::optional<qint64> processID(const QString& value);
// Waits until the process has ended (a zombie counts as ended) or the limit
// has passed; true when it ended.
bool waitForExit(qint64 processID, int limitMilliseconds = exitWaitLimit);

} // namespace Kelvo::Relaunch
