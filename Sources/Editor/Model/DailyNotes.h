#pragma once

#include <Editor/Model/DateCalendar.h>
#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace Editor {

// Daily notes: notes named by a date in the daily-notes folder. A day is the
// start of that day (midnight) in the calendar passed in. Pure functions.
class DailyNotes {
public:
    static inline const QString defaultDateFormat = QStringLiteral("yyyy-MM-dd");
    static inline const QString fileExtension = QStringLiteral("md");
    static QString defaultFolderName();

    static QString fileName(const QDateTime& date, const QString& format, const DateCalendar& calendar);
    static QString relativePath(const QDateTime& date, const QString& folder, const QString& format,
                                const DateCalendar& calendar);
    // The folder takes no part; callers test it with isDailyNote().
    static std::optional<QDateTime> date(const QString& fileName, const QString& folder, const QString& format,
                                         const DateCalendar& calendar);
    static QDateTime day(const QDateTime& date, int offset, const DateCalendar& calendar);
    // The nearest day of the list after (direction > 0) or before (< 0) the date.
    static std::optional<QDateTime> neighbour(const QDateTime& date, int direction, const QList<QDateTime>& dates,
                                              const DateCalendar& calendar);
    static bool isDailyNote(const QString& relativePath, const QString& folder);
    static QList<QDateTime> days(const QList<WorkspaceFile>& notes, const QString& folder, const QString& format,
                                 const DateCalendar& calendar);

    // The folder setting trimmed of white space, then of "/" at both ends.
    static QString cleanedFolder(const QString& folder);
};

// The two styles in which dates are written for people.
enum class KelvoDateFormat {
    short_,
    dateAndTime,
};

inline constexpr std::array<KelvoDateFormat, 2> allKelvoDateFormats{KelvoDateFormat::short_,
                                                                    KelvoDateFormat::dateAndTime};

QString rawValue(KelvoDateFormat format);
std::optional<KelvoDateFormat> kelvoDateFormat(const QString& raw);
QString localizedTitle(KelvoDateFormat format);
QString formatted(KelvoDateFormat format, const QDateTime& date, const QLocale& locale);

} // namespace Editor
