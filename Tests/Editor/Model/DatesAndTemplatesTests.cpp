/*
 * Checks how daily notes are named, dated, found and stepped through, how templates are expanded,
 * looked up and read, and how a short plain-text preview is taken from the head of a document.
 * Most checks are tables of input and expected output run in a loop, with the input streamed into
 * the failure message so that a failing row can be told apart. Dates are built in one time zone
 * and passed with a calendar of the same zone, so the results don't hang on the machine's own
 * zone. Tests that read files write them into a temporary folder first.
 */
#include "Editor/Model/TestSupport.h"

#include <Editor/Model/DailyNotes.h>
#include <Support/FakeICloudDrive.h>
#include <Editor/Model/NoteTemplate.h>
#include <Editor/Model/RecentDocumentPreview.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

using namespace Editor;
using Platform::FileURL;

namespace {

const DateCalendar berlin{"Europe/Berlin"};

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone("Europe/Berlin"));
}

// Makes a listing entry under a made-up root without creating a file, so the tests that use it
// cover matching by path alone.
WorkspaceFile note(const QString& relative)
{
    return WorkspaceFile(FileURL("/notes/" + relative), relative);
}

} // namespace

TEST(DailyNotesTest, NamesRoundTripAcrossALeapDay)
{
    EXPECT_EQ(DailyNotes::fileName(at(2024, 3, 5, 15, 30), "yyyy-MM-dd", berlin), QStringLiteral("2024-03-05"));
    // Blanks and slashes around the folder are dropped, and an empty format falls back to
    // yyyy-MM-dd, as does one of blanks in the next check.
    EXPECT_EQ(DailyNotes::relativePath(at(2024, 3, 5), " /Daily/ ", "", berlin), QStringLiteral("Daily/2024-03-05.md"));
    EXPECT_EQ(DailyNotes::relativePath(at(2024, 3, 5), "", "  ", berlin), QStringLiteral("2024-03-05.md"));
    // Slashes and colons both turn into hyphens, so 2024/03/05 09:07 becomes one file name and not
    // a path of nested folders.
    EXPECT_EQ(DailyNotes::fileName(at(2024, 3, 5, 9, 7), "yyyy/MM/dd HH:mm", berlin),
              QStringLiteral("2024-03-05 09-07"));
    EXPECT_EQ(DailyNotes::fileName(at(2024, 3, 5), " yyyy ", berlin), QStringLiteral("2024"));
    // The quotes make the blank literal text, so nothing is left of the name after trimming and
    // Untitled stands in.
    EXPECT_EQ(DailyNotes::fileName(at(2024, 3, 5), "' '", berlin), QStringLiteral("Untitled"));

    // One day back from 1 March 23:59 has to give midnight of 29 February: the time of day is
    // dropped, and 2024 is a leap year.
    const QDateTime leapDay = DailyNotes::day(at(2024, 3, 1, 23, 59), -1, berlin);
    EXPECT_EQ(leapDay, at(2024, 2, 29));
    const QString name = DailyNotes::fileName(leapDay, "yyyy-MM-dd", berlin);
    EXPECT_EQ(name, QStringLiteral("2024-02-29"));
    // Reading the name back gives the very midnight it was made from, so fileName and date undo
    // each other for this format.
    EXPECT_EQ(DailyNotes::date(name, "Daily", "yyyy-MM-dd", berlin), std::optional(leapDay));
    EXPECT_EQ(DailyNotes::day(leapDay, 1, berlin), at(2024, 3, 1));
    EXPECT_EQ(DailyNotes::day(at(2023, 3, 1), -1, berlin), at(2023, 2, 28));
    // 2023 has no 29 February; the name is refused rather than rolled over to 1 March.
    EXPECT_EQ(DailyNotes::date("2023-02-29", "", "yyyy-MM-dd", berlin), std::nullopt);
    // The whole name has to match the format, so text after a valid date makes it no date.
    EXPECT_EQ(DailyNotes::date("2024-03-05 extra", "", "yyyy-MM-dd", berlin), std::nullopt);
    EXPECT_EQ(DailyNotes::date("Meeting notes", "", "", berlin), std::nullopt);
    // Across the spring clock change the day still starts at midnight.
    EXPECT_EQ(DailyNotes::day(at(2024, 3, 30, 12), 1, berlin), at(2024, 3, 31));
}

TEST(DailyNotesTest, FindsDailyNotesAndNeighbours)
{
    struct Case {
        QString path;
        QString folder;
        bool daily;
    };
    // The folder is compared with its case, after trimming, and notes in a subfolder of it count
    // too. The ending ignores case, but markdown doesn't count. An empty folder means the root
    // itself, so a note in Daily is then no daily note.
    const Case cases[] = {
        {"Daily/2024-03-05.md", "Daily", true},
        {"Daily/2024/2024-03-05.md", " /Daily/", true},
        {"daily/2024-03-05.md", "Daily", false},
        {"Daily/2024-03-05.markdown", "Daily", false},
        {"2024-03-05.md", "", true},
        {"Daily/2024-03-05.md", "", false},
        {"/2024-03-05.MD/", "", true},
    };
    for (const Case& row : cases)
        EXPECT_EQ(DailyNotes::isDailyNote(row.path, row.folder), row.daily) << row.path.toStdString();

    // Out of date order, with one name that is no date and one note in another folder: those two
    // are left out and the rest come back sorted.
    const QList<WorkspaceFile> notes{note("Daily/2024-03-09.md"), note("Daily/Ideas.md"), note("Daily/2024-03-01.md"),
                                     note("Other/2024-03-02.md"), note("Daily/2024-03-05.md")};
    EXPECT_EQ(DailyNotes::days(notes, "Daily", "", berlin),
              (QList<QDateTime>{at(2024, 3, 1), at(2024, 3, 5), at(2024, 3, 9)}));

    // 5 March is listed twice, once at 10:00, so neighbours have to be found by day and not by
    // time: from 18:00 on the 5th, the next is the 9th.
    const QList<QDateTime> days{at(2024, 3, 1), at(2024, 3, 5, 10), at(2024, 3, 5), at(2024, 3, 9)};
    EXPECT_EQ(DailyNotes::neighbour(at(2024, 3, 5, 18), 1, days, berlin), std::optional(at(2024, 3, 9)));
    // A step of -7 leads to 1 March, the one earlier day listed, and not to a date a week back.
    EXPECT_EQ(DailyNotes::neighbour(at(2024, 3, 5, 18), -7, days, berlin), std::optional(at(2024, 3, 1)));
    EXPECT_EQ(DailyNotes::neighbour(at(2024, 3, 1), -1, days, berlin), std::nullopt);
    EXPECT_EQ(DailyNotes::neighbour(at(2024, 3, 1), 0, days, berlin), std::nullopt);
}

TEST(DailyNotesTest, DateStylesForPeople)
{
    EXPECT_EQ(kelvoDateFormat("short"), std::optional(KelvoDateFormat::short_));
    EXPECT_EQ(kelvoDateFormat("Short"), std::nullopt);
    EXPECT_EQ(rawValue(KelvoDateFormat::dateAndTime), QStringLiteral("dateAndTime"));
    EXPECT_EQ(localizedTitle(KelvoDateFormat::short_), QStringLiteral("Short Date"));
    // In local time, as formatted takes no calendar. The checks look for a part of the text only,
    // since the full wording comes from Qt's locale data.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime);
    EXPECT_TRUE(formatted(KelvoDateFormat::short_, date, QLocale("en_US")).contains("24"))
        << formatted(KelvoDateFormat::short_, date, QLocale("en_US")).toStdString();
    EXPECT_TRUE(formatted(KelvoDateFormat::dateAndTime, date, QLocale("en_US")).contains("March"));
    EXPECT_TRUE(formatted(KelvoDateFormat::dateAndTime, date, QLocale("ja_JP")).contains(QStringLiteral("3月")));
}

TEST(NoteTemplateTest, ExpandsPlaceholders)
{
    const QDateTime date = at(2024, 3, 5, 9, 7, 30);
    struct Case {
        QString text;
        QString expected;
    };
    // Names ignore case and surrounding blanks, while a format is used exactly as typed: the blank
    // in " yyyy" reaches the result, and an empty format after the colon gives empty text, not the
    // default. Unknown names and unclosed braces stay as they are, and a format on the title is
    // ignored.
    const Case cases[] = {
        {"no {placeholders} here }}", "no {placeholders} here }}"},
        {"# {{title}}\n{{date}} {{time}}", "# Plan\n2024-03-05 09:07"},
        {"{{ TITLE }} {{Date}}", "Plan 2024-03-05"},
        {"{{time:HH:mm:ss}}", "09:07:30"},
        {"[{{date:}}]", "[]"},
        {"[{{date: yyyy}}]", "[ 2024]"},
        {"{{title:yyyy}}", "Plan"},
        {"{{date:dd}}/{{date:MM}}/{{date:yyyy}}", "05/03/2024"},
        {"{{author}} {title} {{date", "{{author}} {title} {{date"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(NoteTemplate::expand(row.text, "Plan", date, berlin), row.expected) << row.text.toStdString();
}

TEST(NoteTemplateTest, FindsTemplatesByNameInThreePasses)
{
    // TemplatesOld begins like the template folder without being it, so a match by bare prefix
    // would count four or more files instead of three.
    const QList<WorkspaceFile> notes{note("Meeting.md"), note("Templates/Work/Meeting.md"),
                                     note("Templates/Meeting.md"), note("Templates/Daily.md"),
                                     note("TemplatesOld/Daily.md")};
    EXPECT_EQ(NoteTemplate::files(notes, " /Templates/ ").size(), 3);
    // With nothing left after trimming there is no template folder, so no note is a template; the
    // root doesn't take its place.
    EXPECT_TRUE(NoteTemplate::files(notes, " / ").isEmpty());
    EXPECT_FALSE(NoteTemplate::isTemplate(notes[0], ""));

    struct Case {
        QString query;
        std::optional<QString> relative;
    };
    // A query may be a path below the template folder or a bare name, with or without the ending.
    // Meeting.md exists at two depths there; the upper one has to win although the deeper one is
    // listed first.
    const Case cases[] = {
        {"Templates/Meeting", "Templates/Meeting.md"},
        {"meeting", "Templates/Meeting.md"},
        {"Meeting.md", "Templates/Meeting.md"},
        {"Work/Meeting", "Templates/Work/Meeting.md"},
        {" /daily/ ", "Templates/Daily.md"},
        {"", std::nullopt},
        {"Missing", std::nullopt},
    };
    for (const Case& row : cases) {
        const auto found = NoteTemplate::file(row.query, notes, "Templates");
        EXPECT_EQ(found ? std::optional(found->relativePath) : std::nullopt, row.relative) << row.query.toStdString();
    }
    // The name pass finds a template in a subfolder.
    const QList<WorkspaceFile> nested{note("Templates/Work/Standup.md")};
    EXPECT_EQ(NoteTemplate::file("standup", nested, "Templates")->relativePath,
              QStringLiteral("Templates/Work/Standup.md"));
}

TEST(NoteTemplateTest, ReadsTemplatesAndStartsDownloads)
{
    QTemporaryDir folder;
    EditorTest::writeFile(folder.filePath("Templates/Day.md"), "# {{title}} {{date}}");
    EditorTest::writeFile(folder.filePath("Templates/Away.md"), "x");
    const FileURL root(folder.path());
    const auto day = WorkspaceFile::listing({root.appending("Templates/Day.md")}, root).first();
    EXPECT_EQ(NoteTemplate::text(day, "Today", at(2024, 2, 29), berlin).value_or(QString()),
              QStringLiteral("# Today 2024-02-29"));

    auto cloud = std::make_shared<KelvoTest::FakeICloudDrive>(root);
    ICloudDrive::setProvider(cloud);
    const auto away = WorkspaceFile::listing({root.appending("Templates/Away.md")}, root).first();
    // The file is on disk with text in it, yet the state reported by the drive decides: the read
    // is refused, and one download is requested for this URL.
    cloud->setState(away.url, CloudItemState::notDownloaded);
    const auto result = NoteTemplate::text(away, "T", at(2024, 2, 29), berlin);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, MarkdownFileError::Code::notDownloaded);
    EXPECT_EQ(cloud->downloadRequests(), QList<FileURL>{away.url});
    ICloudDrive::setProvider(nullptr);
}

TEST(RecentDocumentPreviewTest, PlainTextOfTheFirstLines)
{
    struct Case {
        QString markdown;
        QString preview;
    };
    // Front matter is skipped, and if it never closes nothing is left to show. A level-one heading
    // at the start is dropped as the title, but a later one or a level-two heading keeps its text.
    // Fenced code goes, up to the end if the fence stays open. Blank lines don't count towards the
    // limit of four lines, so Five is missing in the first row.
    const Case cases[] = {
        {"---\ntitle: x\n---\n# Title\n\nOne\nTwo\nThree\nFour\nFive", "One\nTwo\nThree\nFour"},
        {"Para\n# Second title", "Para\nSecond title"},
        {"## Sub heading\ntext", "Sub heading\ntext"},
        {"```swift\ncode\n```\nafter\n~~~\nhidden", "after"},
        {"---\nnever closed\n# x", ""},
        {"> > quoted **bold**\n- [x] done\n* item with __strong__ text", "quoted bold\ndone\nitem with strong text"},
        {"See [[Target|shown]] and [[Plain]] and [link](http://x)", "See shown and Plain and link"},
        {"![alt](pic.png)\n---\nsnake_case stays, _emph_ goes", "snake_case stays, emph goes"},
        {"`code` <b>tag</b> ~~gone~~ a \\\\ b | c \\| d", "code tag gone a  b | c · d"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(RecentDocumentPreview::text(row.markdown), row.preview) << row.markdown.toStdString();
    // Text over 320 characters is cut there and an ellipsis added, so 400 letters give 321
    // characters.
    EXPECT_EQ(RecentDocumentPreview::text(QString(400, u'a')), QString(320, u'a') + QChar(0x2026));
}

TEST(RecentDocumentPreviewTest, ReadsOnlyTheHead)
{
    QTemporaryDir folder;
    QByteArray cut(4094, 'a');
    cut += "\xE3\x81\x82tail"; // the character straddles byte 4096
    EditorTest::writeFile(folder.filePath("cut.md"), cut);
    // The character takes bytes 4094 to 4096 counted from zero, so a read of 4096 bytes holds two
    // of its three. Those two have to be dropped, or the text would end in a broken character.
    EXPECT_EQ(RecentDocumentPreview::head(FileURL(folder.filePath("cut.md")))->size(), 4094);
    // An invalid byte inside the head ends the text at that point; what comes before it is kept.
    EditorTest::writeFile(folder.filePath("bad.md"), "good\nline\xFF more");
    EXPECT_EQ(RecentDocumentPreview::load(FileURL(folder.filePath("bad.md"))).result(), QStringLiteral("good\nline"));
    EXPECT_EQ(RecentDocumentPreview::load(FileURL(folder.filePath("missing.md"))).result(), QString());
    // A byte-order mark is no text: the title heading after it is left out as ever.
    EditorTest::writeFile(folder.filePath("plain.md"), "# Title\n\nbody");
    EditorTest::writeFile(folder.filePath("marked.md"), "\xEF\xBB\xBF# Title\n\nbody");
    EXPECT_EQ(RecentDocumentPreview::loadNow(FileURL(folder.filePath("marked.md"))),
              RecentDocumentPreview::loadNow(FileURL(folder.filePath("plain.md"))));
}
