#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace Editor {

// The calendar that dates are read and written in: an ICU calendar system in
// a time zone. Dates that machines read back (daily-note names, template
// placeholders) are formatted in it with the locale fixed to "en_US_POSIX".
struct DateCalendar {
    QByteArray timeZone;                      // IANA identifier; empty for the system's
    QByteArray calendarType = "gregorian";

    // The user's current calendar: the system's time zone, Gregorian.
    static DateCalendar current() { return {}; }

    std::unique_ptr<icu::Calendar> make() const;

    // Midnight at the start of the date's day.
    QDateTime startOfDay(const QDateTime& date) const;

    // Writes the date with a UTS #35 pattern (used as given).
    QString format(const QDateTime& date, const QString& pattern) const;
    // Reads the whole text with a UTS #35 pattern, strictly; none when any
    // of it does not fit.
    std::optional<QDateTime> parse(const QString& text, const QString& pattern) const;
};

} // namespace Editor
