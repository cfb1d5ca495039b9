/*
 * Wraps ICU calendars and formatters so that dates can be cut to days, written and read in a
 * chosen calendar system and time zone. make() builds a fresh ICU calendar for each call, and both
 * startOfDay() and the pattern-based methods start from it. Results are UTC instants, even though
 * the day they stand for is that of the calendar's own zone. ICU failures do not throw: they come
 * back as null, none, an empty text or the unchanged date.
 */
#include <Editor/Model/DateCalendar.h>

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace Editor {

namespace {

icu::UnicodeString toUnicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::SimpleDateFormat> formatter(const DateCalendar& calendar, const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale keeps month names and digits the same whatever the user's language, so file
    // names written on one system can be read on another.
    auto made = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return nullptr;
    auto clock = calendar.make();
    if (!clock)
        return nullptr;
    // The formatter takes ownership, hence release(). Leniency is a setting of the calendar, so it
    // must be set after this call; with it off, "2024-02-30" is refused instead of rolling over to
    // 1 March.
    made->adoptCalendar(clock.release());
    made->setLenient(false);
    return made;
}

} // namespace

std::unique_ptr<icu::Calendar> DateCalendar::make() const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* zone = timeZone.isEmpty()
                              ? icu::TimeZone::createDefault()
                              : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone.constData()));
    const QByteArray localeName = "en_US_POSIX@calendar=" + calendarType;
    // createInstance takes ownership of the zone, so it is not deleted here. The "@calendar="
    // keyword in the locale name selects the calendar system.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone, icu::Locale(localeName.constData()), status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

QDateTime DateCalendar::startOfDay(const QDateTime& date) const
{
    auto calendar = make();
    if (!calendar)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
    // HOUR_OF_DAY is the 24-hour field, so this means midnight whether the time was morning or
    // afternoon. In Tokyo, 01:30 on 5 March is 16:30 UTC on the 4th, and the result is 15:00 UTC
    // on the 4th.
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status))
        return date;
    return QDateTime::fromMSecsSinceEpoch(qint64(start), Qt::UTC);
}

QString DateCalendar::format(const QDateTime& date, const QString& pattern) const
{
    const auto writer = formatter(*this, pattern);
    if (!writer)
        return {};
    icu::UnicodeString written;
    writer->format(UDate(date.toMSecsSinceEpoch()), written);
    return fromUnicode(written);
}

QString DateCalendar::format(const QDateTime& date, Style dateStyle, Style timeStyle, const QByteArray& locale) const
{
    const auto icuStyle = [](Style style) {
        switch (style) {
        case Style::none:
            return icu::DateFormat::kNone;
        case Style::short_:
            return icu::DateFormat::kShort;
        case Style::medium:
            return icu::DateFormat::kMedium;
        case Style::long_:
            return icu::DateFormat::kLong;
        case Style::full:
            return icu::DateFormat::kFull;
        }
        return icu::DateFormat::kNone;
    };
    QByteArray name = locale;
    if (name.isEmpty()) {
        const QLocale current;
        // Qt's "C" locale has no language of its own to write dates in, so US English stands in
        // for it.
        name = current.language() == QLocale::C ? QByteArray("en_US") : current.name().toUtf8();
    }
    name += "@calendar=" + calendarType;
    std::unique_ptr<icu::DateFormat> writer(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale(name.constData())));
    if (!writer)
        return {};
    // Without a zone of its own, the writer keeps ICU's default zone, as make() does. The writer
    // takes ownership of the new zone.
    if (!timeZone.isEmpty())
        writer->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone.constData())));
    icu::UnicodeString written;
    writer->format(UDate(date.toMSecsSinceEpoch()), written);
    return fromUnicode(written);
}

std::optional<QDateTime> DateCalendar::parse(const QString& text, const QString& pattern) const
{
    const auto reader = formatter(*this, pattern);
    if (!reader)
        return std::nullopt;
    const icu::UnicodeString input = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate parsed = reader->parse(input, position);
    // ICU stops quietly at the first character the pattern does not cover, so the end position is
    // checked too: "2024-03-05 draft" stops at 10 of 16 characters and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(parsed), Qt::UTC);
}

} // namespace Editor
