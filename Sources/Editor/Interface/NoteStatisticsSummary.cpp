/*
 * Builds the localized texts for a note's statistics. line() joins words() and readingTime(), and
 * detail() spells out the single counts. sameLine() tells whether line() would come out the same
 * without building it, so it has to be kept in step with whatever those two read.
 */
#include <Editor/Interface/NoteStatisticsSummary.h>

#include <Editor/Localized.h>

namespace Editor::NoteStatisticsSummary {

namespace {

// A middle dot between spaces, as in "250 words · About a minute".
const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

QString words(const MarkdownEngine::MarkdownTextStatistics& statistics)
{
    const qsizetype count = statistics.totalWords();
    if (statistics.isSelection) // the table's "one" form says "1 word"
        return Localized::string(QStringLiteral("Selected: %lld words"), {qlonglong(count)});
    if (count == 1)
        return Localized::string(QStringLiteral("1 word"));
    // The count goes in as ready-made text, bare digits without group separators.
    return Localized::string(QStringLiteral("%@ words"), {QString::number(count)});
}

QString readingTime(const MarkdownEngine::MarkdownTextStatistics& statistics)
{
    const qsizetype minutes = statistics.readingMinutes();
    // The empty text is a signal to line(), which then leaves out the separator too.
    if (minutes == 0)
        return QString();
    if (minutes == 1)
        return Localized::string(QStringLiteral("About a minute"));
    return Localized::string(QStringLiteral("About %lld minutes"), {qlonglong(minutes)});
}

QString line(const MarkdownEngine::MarkdownTextStatistics& statistics)
{
    const QString time = readingTime(statistics);
    return time.isEmpty() ? words(statistics) : words(statistics) + separator + time;
}

bool sameLine(const MarkdownEngine::MarkdownTextStatistics& a, const MarkdownEngine::MarkdownTextStatistics& b)
{
    // What words() and readingTime() read.
    return a.words == b.words && a.cjkCharacters == b.cjkCharacters && a.isSelection == b.isSelection;
}

QString detail(const MarkdownEngine::MarkdownTextStatistics& statistics)
{
    // The label is a key for the localized table, so changing its wording here also loses its
    // translations.
    const auto part = [](const char* label, const QString& value) {
        return Localized::string(QString::fromUtf8(label)) + u' ' + value;
    };
    return QStringList{
        part("CJK characters", QString::number(statistics.cjkCharacters)),
        part("Latin words", QString::number(statistics.words)),
        part("Characters", QString::number(statistics.characters)),
        part("Reading Time", readingTime(statistics)),
    }
        .join(separator);
}

} // namespace Editor::NoteStatisticsSummary
