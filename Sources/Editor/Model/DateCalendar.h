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
    QByteArray timeZone; // IANA identifier; empty for the system's
    QByteArray calendarType = "gregorian";

    // The user's current calendar: the system's time zone, Gregorian.
    static DateCalendar current() { return {}; }

    std::unique_ptr<icu::Calendar> make() const;

    // Midnight at the start of the date's day.
    QDateTime startOfDay(const QDateTime& date) const;

    // The locale's own date and time styles, for texts people read.
    enum class Style { none, short_, medium, long_, full };

    // Writes the date in a locale's styles (a locale name such as "en_US";
    // empty for the current QLocale, English under the C locale).
    QString format(const QDateTime& date, Style dateStyle, Style timeStyle, const QByteArray& locale = {}) const;

    // Writes the date with a UTS #35 pattern (used as given).
    QString format(const QDateTime& date, const QString& pattern) const;
    // Reads the whole text with a UTS #35 pattern, strictly; none when any
    // of it does not fit.
    std::optional<QDateTime> parse(const QString& text, const QString& pattern) const;
};

} // namespace Editor
