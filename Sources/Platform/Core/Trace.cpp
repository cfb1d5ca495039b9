/*
 * Decides whether trace switches are on and writes their lines to standard error. A remembered
 * answer comes from a mutex-guarded list that falls back to reading the environment on a miss; the
 * direct read bypasses that list. line joins the remembered check to the write.
 */
#include "Platform/Core/Trace.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace Platform::Trace {

bool enabledNow(const char* variable, Condition condition)
{
    switch (condition) {
    case Condition::present:
        return qEnvironmentVariableIsSet(variable);
    case Condition::equalsOne:
        // An unset variable reads as an empty array, which does not equal "1".
        return qgetenv(variable) == "1";
    }
    return false;
}

bool enabled(const char* variable, Condition condition)
{
    struct Answer {
        std::string variable;
        Condition condition;
        bool on;
    };
    // A handful of switches: a linear search without allocation is cheapest.
    static std::mutex mutex;
    static std::vector<Answer> answers;
    std::lock_guard lock(mutex);
    for (const Answer& answer : answers) {
        if (answer.condition == condition && answer.variable == variable)
            return answer.on;
    }
    // Reading under the lock keeps two threads from both adding the same switch.
    const bool on = enabledNow(variable, condition);
    answers.push_back({variable, condition, on});
    return on;
}

void write(QStringView prefix, QStringView message)
{
    QByteArray bytes = prefix.toUtf8();
    bytes += message.toUtf8();
    bytes += '\n';
    // One write() call keeps lines of different threads from interleaving.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(STDERR_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        // Any other error, or no progress, drops the rest of the line; a partial write continues
        // from where it stopped.
        if (result <= 0)
            return;
        written += result;
    }
}

void line(const char* variable, QStringView prefix, QStringView message, Condition condition)
{
    if (enabled(variable, condition))
        write(prefix, message);
}

} // namespace Platform::Trace
