/*
 * Maps between days and the Markdown notes named after them, and writes dates for display. File
 * names are built by formatting a date with the user's pattern and read back by parsing with the
 * same pattern, while the calendar passed in settles time zone and day limits. Days are compared
 * as the instants of their midnights, so each date goes through startOfDay() before it is sorted
 * or searched. Nothing is stored between calls.
 */
#include <Editor/Model/DailyNotes.h>

#include <Editor/Localized.h>

#include <QtCore/QTimeZone>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>

#include <algorithm>

namespace Editor {

namespace {

// Blanks are skipped only to see whether anything is left. A usable pattern is returned unchanged,
// outer blanks included; an empty or blank one becomes "yyyy-MM-dd".
QString patternOrDefault(const QString& format)
{
    qsizetype start = 0;
    qsizetype end = format.size();
    while (start < end && (format[start] == u' ' || format[start] == u'\t'))
        ++start;
    while (end > start && (format[end - 1] == u' ' || format[end - 1] == u'\t'))
        --end;
    return start == end ? DailyNotes::defaultDateFormat : format;
}

QString trimmedSlashes(QString text)
{
    while (text.startsWith(u'/'))
        text.remove(0, 1);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

QString DailyNotes::defaultFolderName()
{
    return Localized::string(QStringLiteral("Daily"));
}

QString DailyNotes::cleanedFolder(const QString& folder)
{
    // The order matters: " /Daily/ " must lose its blanks before the slashes are at the ends and
    // can be removed.
    return trimmedSlashes(folder.trimmed());
}

QString DailyNotes::fileName(const QDateTime& date, const QString& format, const DateCalendar& calendar)
{
    QString name = calendar.format(date, patternOrDefault(format));
    // Slashes and colons from the pattern become "-" so that the name stays a single path
    // component: "yyyy/MM/dd" gives "2024-03-05". A pattern the calendar cannot use formats to an
    // empty text and ends as "Untitled".
    name.replace(u'/', u'-').replace(u':', u'-');
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

QString DailyNotes::relativePath(const QDateTime& date, const QString& folder, const QString& format,
                                 const DateCalendar& calendar)
{
    const QString file = fileName(date, format, calendar) + u'.' + fileExtension;
    const QString cleaned = cleanedFolder(folder);
    return cleaned.isEmpty() ? file : cleaned + u'/' + file;
}

// Expects the name without its extension, because parse() must use up the whole text: with the
// default pattern "2024-03-05" is read, "2024-03-05.md" is not.
std::optional<QDateTime> DailyNotes::date(const QString& fileName, const QString&, const QString& format,
                                          const DateCalendar& calendar)
{
    const auto parsed = calendar.parse(fileName, patternOrDefault(format));
    if (!parsed)
        return std::nullopt;
    return calendar.startOfDay(*parsed);
}

QDateTime DailyNotes::day(const QDateTime& date, int offset, const DateCalendar& calendar)
{
    const QDateTime start = calendar.startOfDay(date);
    auto clock = calendar.make();
    if (!clock)
        return start;
    UErrorCode status = U_ZERO_ERROR;
    clock->setTime(UDate(start.toMSecsSinceEpoch()), status);
    // Moves by calendar days, not by 24 hours, so the result stays at midnight across a clock
    // change, when a day may last 23 or 25 hours. If the calendar fails, the unmoved day is
    // returned.
    clock->add(UCAL_DATE, offset, status);
    const UDate moved = clock->getTime(status);
    if (U_FAILURE(status))
        return start;
    return QDateTime::fromMSecsSinceEpoch(qint64(moved), Qt::UTC);
}

// The date need not be in the list. With days 1, 3 and 5, day 3 leads on to 5 and back to 1; day 4
// leads on to 5 and back to 3. Past either end, and for direction 0, there is none.
std::optional<QDateTime> DailyNotes::neighbour(const QDateTime& date, int direction, const QList<QDateTime>& dates,
                                               const DateCalendar& calendar)
{
    if (direction == 0)
        return std::nullopt;
    const QDateTime start = calendar.startOfDay(date);
    QList<QDateTime> days;
    for (const auto& each : dates)
        days.append(calendar.startOfDay(each));
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (direction > 0) {
        const auto later = std::upper_bound(days.begin(), days.end(), start);
        return later == days.end() ? std::nullopt : std::optional(*later);
    }
    // lower_bound gives the first day not before the date, so the one in front of it is strictly
    // earlier. At begin() there is nothing in front to read.
    const auto notEarlier = std::lower_bound(days.begin(), days.end(), start);
    return notEarlier == days.begin() ? std::nullopt : std::optional(*(notEarlier - 1));
}

bool DailyNotes::isDailyNote(const QString& relativePath, const QString& folder)
{
    const QString cleaned = cleanedFolder(folder);
    const QString path = trimmedSlashes(relativePath);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension matches in any case, and a bare ".md" is refused because its only dot comes
    // first.
    if (dot <= 0 || name.mid(dot + 1).toLower() != fileExtension)
        return false;
    // With no folder set, only notes at the top level count. Otherwise subfolders count too, and
    // the added slash keeps "Daily2/a.md" out of "Daily".
    if (cleaned.isEmpty())
        return !path.contains(u'/');
    return path.startsWith(cleaned + u'/');
}

QList<QDateTime> DailyNotes::days(const QList<WorkspaceFile>& notes, const QString& folder, const QString& format,
                                  const DateCalendar& calendar)
{
    QList<QDateTime> result;
    // Files whose name does not parse as a date are passed over. Two notes for one day, say in
    // different subfolders, give that day twice; neighbour() removes such repeats itself.
    for (const auto& note : notes) {
        if (!isDailyNote(note.relativePath, folder))
            continue;
        if (const auto parsed = calendar.parse(note.name, patternOrDefault(format)))
            result.append(calendar.startOfDay(*parsed));
    }
    std::stable_sort(result.begin(), result.end());
    return result;
}

QString rawValue(KelvoDateFormat format)
{
    return format == KelvoDateFormat::short_ ? QStringLiteral("short") : QStringLiteral("dateAndTime");
}

// The inverse of rawValue(), so both must use the same texts. The match is case-sensitive, and an
// unknown text gives none.
std::optional<KelvoDateFormat> kelvoDateFormat(const QString& raw)
{
    if (raw == u"short")
        return KelvoDateFormat::short_;
    if (raw == u"dateAndTime")
        return KelvoDateFormat::dateAndTime;
    return std::nullopt;
}

QString localizedTitle(KelvoDateFormat format)
{
    return Localized::string(format == KelvoDateFormat::short_ ? QStringLiteral("Short Date")
                                                               : QStringLiteral("Date and Time"));
}

QString formatted(KelvoDateFormat format, const QDateTime& date, const QLocale& locale)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> writer(
        format == KelvoDateFormat::short_
            ? icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icuLocale)
            : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, icuLocale));
    if (!writer)
        return date.toString(Qt::ISODate);
    icu::UnicodeString written;
    writer->format(UDate(date.toMSecsSinceEpoch()), written);
    // The length is passed because ICU's buffer need not end in a null character; QString copies
    // the characters.
    return QString(reinterpret_cast<const QChar*>(written.getBuffer()), written.length());
}

} // namespace Editor
