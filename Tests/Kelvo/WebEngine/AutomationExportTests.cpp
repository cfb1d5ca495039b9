// "export" and "printPDF" through the real render helper (ctest label
// "webengine"): the reply comes at once, the work is the step's pending work,
// and its outcome line follows in the transcript; refusals start nothing.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/WebEngine/OwnRenderHelper.h"
#include "Support/Waiting.h"

#include <Kelvo/Automation/AutomationScript.h>
#include <Kelvo/Automation/PendingWork.h>
#include <Kelvo/Automation/UIDriver.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Kelvo::UIDriver;

constexpr int exportWaitLimit = 90000; // milliseconds: the helper starts a web engine

// Gives each test a render helper of its own and plays the part of the script runner: a command
// returns its reply at once, its unfinished work is moved into the fixture, and finished() then
// waits for it.
class AutomationExportTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        // The base class makes the application state, which the helper needs.
        AppStateTest::SetUp();
        helper.emplace(*state);
    }
    void TearDown() override
    {
        // The helper was built on the state, so it goes before the base class takes the state
        // down. The driver's work, transcript and command groups are static and would otherwise
        // carry over into the next test.
        helper.reset();
        UIDriver::reset();
        UIDriver::transcript.clear();
        UIDriver::groups = UIDriver::CommandGroups::standard();
        // Environment variables belong to the process, so those set by one test would still be
        // there for the next.
        for (const char* name :
             {"KELVO_UI_DUMP", "KELVO_UI_DUMP_LIGHT", "KELVO_UI_DUMP_QUIT", "KELVO_UI_STEP_DELAY", "KELVO_UI_SCRIPT"})
            qunsetenv(name);
        AppStateTest::TearDown();
    }

    // The command's reply and its pending work, taken as the runner takes it.
    QString exportCommand(const QString& command)
    {
        const QString reply = UIDriver::exportDocument(Kelvo::AutomationScript::parts(command), *state, handle);
        // Taking the work empties the driver's static slot and also overwrites what the fixture
        // held before. After a refusal the fixture's pointer is therefore null, even if an earlier
        // command had started something.
        work = std::exchange(UIDriver::pendingWork, nullptr);
        return reply;
    }
    QString printCommand(const QString& path)
    {
        const QString reply = UIDriver::printPDF(path, *state, handle);
        work = std::exchange(UIDriver::pendingWork, nullptr);
        return reply;
    }
    // False at once when the command started no work, and false after the limit when the work
    // never ends.
    bool finished() const
    {
        return work && KelvoTest::waitUntil([this] { return work->isFinished(); }, exportWaitLimit);
    }
    // Gives at most the asked number of bytes, and an empty array when the file cannot be opened,
    // so a missing file simply fails the comparison.
    static QByteArray head(const QString& path, int size)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
    }

    // Not the state's own editor handle, so a test can tell by address whether a command has
    // pointed the document actions at the handle it was given.
    Kelvo::EditorHandle handle;
    std::optional<KelvoTest::OwnRenderHelper> helper;
    std::shared_ptr<Kelvo::PendingWork> work;
};

TEST_F(AutomationExportTest, RefusalsStartNoWorkAndLeaveTheActionsAlone)
{
    // No note is open yet, so even a well-formed command is refused.
    EXPECT_EQ(exportCommand(u"export:pdf:"_qs + path(u"a.pdf"_qs)), u"no active document"_qs);
    EXPECT_EQ(printCommand(path(u"a.pdf"_qs)), u"no active document"_qs);
    EXPECT_FALSE(work);
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    // Remembered by address: a refused command must leave the actions on this same editor.
    const Kelvo::EditorHandle* editor = state->actions().proxy;
    // Two rows lack the path, one of them the kind as well; the other two have both but an unknown
    // kind. Kinds are case-sensitive, so "PDF" is refused and repeated as it was typed.
    const struct {
        const char16_t* command;
        const char16_t* reply;
    } rows[] = {
        {u"export:pdf", u"export needs kind:path"},
        {u"export", u"export needs kind:path"},
        {u"export:doc:/tmp/x", u"unknown kind doc"},
        {u"export:PDF:/tmp/x", u"unknown kind PDF"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(exportCommand(QString::fromUtf16(row.command)), QString::fromUtf16(row.reply));
        EXPECT_FALSE(work);
    }
    EXPECT_EQ(state->actions().proxy, editor);
    EXPECT_TRUE(UIDriver::transcript.isEmpty());
}

TEST_F(AutomationExportTest, APDFExportAnswersAtOnceAndAddsItsOutcomeLine)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n\nA first thought.\n"), nullptr);
    const QString target = path(u"Ideas.pdf"_qs);
    EXPECT_EQ(exportCommand(u"export:pdf:"_qs + target), u"exporting pdf to "_qs + target);
    // An accepted export moves the document actions to the handle passed in, which neither a
    // refusal nor printing does.
    EXPECT_EQ(state->actions().proxy, &handle);
    EXPECT_TRUE(UIDriver::transcript.isEmpty()); // nothing written yet
    ASSERT_TRUE(finished());
    ASSERT_EQ(UIDriver::transcript.size(), 1);
    // Read from the finished file, because the outcome line must report the same number of bytes.
    const qint64 size = QFileInfo(target).size();
    EXPECT_GT(size, 0);
    EXPECT_EQ(UIDriver::transcript[0].toStdString(),
              (u"export pdf -> "_qs + QString::number(size) + u" bytes at "_qs + target
               + u" via WebKit pagination \u2014 "_qs + state->statusLine().messageText())
                  .toStdString());
    // Only the start is fixed; the outcome line above must carry the whole status message as it
    // stands.
    EXPECT_TRUE(state->statusLine().messageText().startsWith(u"Exported Ideas.pdf"_qs));
    EXPECT_EQ(head(target, 5), "%PDF-");
}

TEST_F(AutomationExportTest, APathKeepsItsColonsAndAMissingFolderGivesTheFailureLine)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    // The command is split at colons, so the path has to be put together again: cut at its own
    // colon, the file would end up as "a" instead of "a:b.html".
    const QString colon = path(u"a:b.html"_qs);
    EXPECT_EQ(exportCommand(u"export:html:"_qs + colon), u"exporting html to "_qs + colon);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(head(colon, 200).contains("<html")) << head(colon, 200).toStdString();
    EXPECT_TRUE(UIDriver::transcript.value(0).startsWith(u"export html -> "_qs))
        << UIDriver::transcript.value(0).toStdString();

    // This folder is never created, so the write must fail after the command has already given its
    // usual reply.
    const QString missing = path(u"no such folder/Ideas.png"_qs);
    EXPECT_EQ(exportCommand(u"export:png:"_qs + missing), u"exporting png to "_qs + missing);
    ASSERT_TRUE(finished());
    ASSERT_EQ(UIDriver::transcript.size(), 2);
    const QString failure = UIDriver::transcript[1];
    // The prefix is 19 characters long, so a longer line shows that a reason follows it.
    EXPECT_TRUE(failure.startsWith(u"export png failed: "_qs) && failure.size() > 19) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(AutomationExportTest, PrintingToPDFWritesTheFileAndItsLine)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n\nPrinted.\n"), nullptr);
    const QString target = path(u"Printed.pdf"_qs);
    const Kelvo::EditorHandle* editor = state->actions().proxy;
    EXPECT_EQ(printCommand(target), u"saving native print output"_qs);
    EXPECT_EQ(state->actions().proxy, editor); // printing keeps the actions' editor
    ASSERT_TRUE(finished());
    // Joining the whole transcript makes one comparison cover both the text and the fact that
    // there is just one line.
    EXPECT_EQ(UIDriver::transcript.join(u'\n').toStdString(), (u"print PDF -> "_qs + target).toStdString());
    EXPECT_EQ(head(target, 5), "%PDF-");

    const QString missing = path(u"no such folder/Printed.pdf"_qs);
    // The reply is the same as for a good path; the failure appears only in the later line.
    EXPECT_EQ(printCommand(missing), u"saving native print output"_qs);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(UIDriver::transcript.value(1).startsWith(u"print PDF failed: "_qs))
        << UIDriver::transcript.value(1).toStdString();
}

// Runs a two-command script through the real runner. The first step's section may reach the dump
// only when its export has ended, and the second step has to wait for its own pause after that.
TEST_F(AutomationExportTest, TheStepsSectionWaitsForTheExportWhoseLineFollowsTheStep)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    const QString dumpPath = path(u"dump.txt"_qs);
    const QString target = path(u"Ideas.html"_qs);
    qputenv("KELVO_UI_DUMP", dumpPath.toUtf8());
    qputenv("KELVO_UI_DUMP_LIGHT", "1");
    qputenv("KELVO_UI_DUMP_QUIT", "0");
    qputenv("KELVO_UI_STEP_DELAY", "0.1");
    // The semicolon separates the steps, so the script holds the export and then "next", a word
    // without a command.
    qputenv("KELVO_UI_SCRIPT", (u"export:html:"_qs + target + u";next"_qs).toUtf8());
    // Replaces the group's handler with one that knows just "export". An empty answer means the
    // word is not handled here, and so "next" ends as an unknown command.
    UIDriver::groups.editing = [](const QString& word, const QString&, const QStringList& parts, Kelvo::AppState& state,
                                  Kelvo::EditorHandle& editor) -> std::optional<QString> {
        if (word == u"export")
            return UIDriver::exportDocument(parts, state, editor);
        return std::nullopt;
    };
    const auto dump = [&] { return KelvoStateTest::readFile(dumpPath); };

    UIDriver::runIfRequested(*state, state->editor());
    advance(0.1); // the pause is over; the export may still run
    // Waits for the section itself, since the pause alone does not bring it. Once it is there the
    // export has ended, so its file must exist.
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return dump().contains(u"step 1: "_qs); }, exportWaitLimit));
    EXPECT_TRUE(QFile::exists(target));
    // The clock has not been advanced again, so the second pause is still running.
    EXPECT_FALSE(dump().contains(u"step 2: "_qs));
    advance(0.1);
    EXPECT_TRUE(dump().contains(u"step 2: next \u2014 unknown command next"_qs)) << dump().toStdString();
    // The order matters: the first step's reply, its export's outcome, then the second step's
    // reply.
    ASSERT_EQ(UIDriver::transcript.size(), 3);
    EXPECT_EQ(UIDriver::transcript[0], u"export:html:"_qs + target + u" \u2192 exporting html to "_qs + target);
    EXPECT_TRUE(UIDriver::transcript[1].startsWith(u"export html -> "_qs)) << UIDriver::transcript[1].toStdString();
    EXPECT_EQ(UIDriver::transcript[2], u"next \u2192 unknown command next"_qs);
}

} // namespace
