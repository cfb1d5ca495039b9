// The script runner on a manual clock, with a test group in the groups'
// seam: pacing, pending work, the transcript, quitting mid-run and scripts
// refused whole.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Automation/AutomationNumbers.h>
#include <Kelvo/Automation/PendingWork.h>
#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/Automation/UIDump.h>
#include <Kelvo/Shell/AppDelegate.h>
#include <Kelvo/Shell/AppNotifications.h>

#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kelvo::UIDriver;
using KelvoStateTest::writeFile;

// Drives UIDriver through whole scripts and compares the dump file it writes. SetUp points the
// environment at a temporary dump, replaces the hooks that would end the process, and puts a small
// command group in the editing slot. A test hands its script to start(), which performs the first
// step of a good script at once; the later steps wait until the test advances the manual clock.
// Work that is handed back through the event queue needs advanceAndDeliver instead of advance.
// Environment and hooks belong to the whole process, so TearDown undoes them.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the heading of a section. In a light dump this is the whole section, so frames joined end
// to end must equal the file. The header may hold several lines, as that of the summary does.
QString frame(const QString& header)
{
    return u"\n\n========== "_qs + header + u" ==========\n"_qs;
}

class ScriptRunnerTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        dumpPath = path(u"dump.txt"_qs);
        qputenv("KELVO_UI_DUMP", dumpPath.toUtf8());
        qputenv("KELVO_UI_DUMP_LIGHT", "1");
        qputenv("KELVO_UI_STEP_DELAY", "0.1");
        Kelvo::AppDelegate::reset();
        // The two hooks keep different endings apart: a termination request, made by a finished
        // run or by quit, adds to ends, while a refused script leaves its status in exits.
        Kelvo::AppDelegate::endApplication = [this] { ++ends; };
        UIDriver::exitApplication = [this](int status) { exits << status; };
        // Answers the words the tests use and returns nullopt for others, which the runner then
        // reports as an unknown command. A reply appears both in the step's heading and in the
        // summary.
        UIDriver::groups.editing = [this](const QString& word, const QString& argument, const QStringList&,
                                          Kelvo::AppState&, Kelvo::EditorHandle&) -> std::optional<QString> {
            ++performed;
            if (word == u"note")
                return u"noted"_qs;
            if (word == u"wait") {
                // Through pendingWait a command sets the pause that follows its own step. An
                // argument that cannot be read gives 1 second.
                UIDriver::pendingWait = Kelvo::AutomationNumbers::readDouble(argument).value_or(1.0);
                return u"wait "_qs + Kelvo::AutomationNumbers::writeDouble(UIDriver::pendingWait) + u"s"_qs;
            }
            if (word == u"slow") {
                UIDriver::waitFor([this](Kelvo::PendingWork& work) {
                    // The work ends three seconds later on the manual clock. Its line joins the
                    // transcript before finish(), because finishing lets the next step run and add
                    // its own line. The work is captured by reference, so it has to live until
                    // then.
                    slowTimer = clock->schedule(Platform::Scheduler::seconds(3), [&work] {
                        UIDriver::transcript << u"slow finished"_qs;
                        work.finish();
                    });
                });
                return u"started"_qs;
            }
            if (word == u"quit") {
                Kelvo::AppDelegate::requestTermination();
                return u"quitting"_qs;
            }
            if (word == u"touch") {
                // Leaves a new file, a changed setting and flushed defaults behind, so a touch
                // that was performed shows up in a snapshot of the folder.
                writeFile(path(u"touched.md"_qs), "x");
                state->settings().setFontSize(30);
                defaults->synchronize();
                return u"touched"_qs;
            }
            return std::nullopt;
        };
    }
    void TearDown() override
    {
        // Driver and hooks are reset before the base class takes its part down, because the hooks
        // capture this fixture.
        UIDriver::reset();
        UIDriver::groups = UIDriver::CommandGroups::standard();
        UIDriver::exitApplication = nullptr;
        Kelvo::AppDelegate::reset();
        Kelvo::AppDelegate::endApplication = nullptr;
        Kelvo::UIDump::scheduler = nullptr;
        // Environment variables outlive the test, and one left set would change the tests that
        // follow.
        for (const char* name : {"KELVO_UI_DUMP", "KELVO_UI_DUMP_DELAY", "KELVO_UI_DUMP_LIGHT", "KELVO_UI_STEP_DELAY",
                                 "KELVO_UI_SCRIPT", "KELVO_UI_DUMP_QUIT", "KELVO_UI_SNAPSHOT_DIR"})
            qunsetenv(name);
        AppStateTest::TearDown();
    }

    // Keeps a share of the defaults the state is built on, so that a test can flush them to disk
    // itself.
    void configure(Kelvo::AppState::Environment& environment) override { defaults = environment.defaults; }

    void start(const QByteArray& script)
    {
        // The runner takes its script from the environment, so the variable has to be set before
        // the call.
        qputenv("KELVO_UI_SCRIPT", script);
        UIDriver::runIfRequested(*state, state->editor());
    }
    // A missing file reads as empty text, so an empty dump can also mean that nothing has been
    // written yet.
    QString dump() const { return QString::fromUtf8(readAll(dumpPath)); }
    // Work that finished hands its step back through the main queue.
    void advanceAndDeliver(double seconds)
    {
        // The clock goes first, since the timers that fire here may post the events that the next
        // line delivers.
        advance(seconds);
        QCoreApplication::sendPostedEvents();
    }

    QString dumpPath;
    std::shared_ptr<Platform::UserDefaults> defaults;
    // Counts each word that reaches the test group, even one it does not know.
    int performed = 0;
    int ends = 0;
    QList<int> exits;
    Platform::Cancellable slowTimer;
};

TEST_F(ScriptRunnerTest, EachStepWaitsItsPauseThenAppendsItsSectionAndTheRunEndsWithTheSummary)
{
    // Blanks around steps and empty parts are dropped, which leaves four steps. With the step
    // delay of 0.1 their sections are due at 0.1, 2.1, 2.2 and 2.3 seconds.
    start(" note ;; wait:2 ;wait:-1;\n nosuchword:x\n");
    EXPECT_EQ(performed, 1); // the first step at once
    EXPECT_EQ(dump(), u""_qs);

    const QString step1 = frame(u"step 1: note \u2014 noted"_qs);
    const QString step2 = frame(u"step 2: wait:2 \u2014 wait 2.0s"_qs);
    const QString step3 = frame(u"step 3: wait:-1 \u2014 wait -1.0s"_qs);
    const QString step4 = frame(u"step 4: nosuchword:x \u2014 unknown command nosuchword"_qs);
    advance(0.09);
    EXPECT_EQ(dump(), u""_qs);
    advance(0.01); // the step delay
    EXPECT_EQ(dump(), step1);
    advance(1.99);
    EXPECT_EQ(dump(), step1);
    advance(0.01); // the 2 s wait
    EXPECT_EQ(dump(), step1 + step2);
    advance(0.1); // a negative wait gives the step delay
    EXPECT_EQ(dump(), step1 + step2 + step3);
    EXPECT_EQ(ends, 0);
    // The last pause brings the fourth section, the summary and the termination request all
    // together.
    advance(0.1);
    EXPECT_EQ(dump(), step1 + step2 + step3 + step4
                          + frame(u"summary\nnote \u2192 noted\nwait:2 \u2192 wait 2.0s\nwait:-1 \u2192 wait -1.0s\n"
                                  u"nosuchword:x \u2192 unknown command nosuchword"_qs));
    EXPECT_EQ(ends, 1); // the terminate request
    EXPECT_EQ(UIDriver::transcript.size(), 4);
}

TEST_F(ScriptRunnerTest, PendingWorkHoldsItsSectionBackAndItsLineFollowsItsStep)
{
    // A run adds to an existing dump, so this text must stay in front of its sections.
    writeFile(dumpPath, "earlier dump\n");
    qputenv("KELVO_UI_DUMP_LIGHT", "0"); // only "1" drops the bodies
    qputenv("KELVO_UI_DUMP_QUIT", "0");
    start("slow;note");

    // 0.5 and 2.4 make 2.9 seconds, just short of the 3 that slow takes; the next 0.1 finishes it.
    advanceAndDeliver(0.5);
    advanceAndDeliver(2.4);
    EXPECT_EQ(dump(), u"earlier dump\n"_qs); // the pause is over, the work is not
    advanceAndDeliver(0.1);
    const QString text = dump();
    EXPECT_TRUE(text.startsWith(u"earlier dump\n"_qs + frame(u"step 1: slow \u2014 started"_qs) + u"== state ==\n"_qs))
        << text.toStdString();
    // The note still has its own pause to wait out, so its section comes only with the next 0.1
    // seconds.
    EXPECT_FALSE(text.contains(u"step 2"_qs));

    advanceAndDeliver(0.1);
    EXPECT_TRUE(dump().contains(frame(u"summary\nslow \u2192 started\nslow finished\nnote \u2192 noted"_qs)
                                + u"== state ==\n"_qs))
        << dump().toStdString();
    EXPECT_EQ(ends, 0); // told to stay
}

TEST_F(ScriptRunnerTest, QuittingMidRunEndsTheRunWithTheApplication)
{
    start("note;quit;note");
    advance(0.1);
    EXPECT_EQ(ends, 1);
    // The application ends after the step: its state goes with it.
    state.reset();
    // Long enough for anything still scheduled to fire: neither the section of quit nor the third
    // step may come, now that the state is gone.
    advance(5);
    EXPECT_EQ(dump(), frame(u"step 1: note \u2014 noted"_qs));
    EXPECT_EQ(performed, 2);
}

TEST_F(ScriptRunnerTest, AMalformedScriptPerformsNothingAndExitsWithStatus2)
{
    writeFile(path(u"Note.md"_qs), "# Kept\n");
    state->settings().setFontSize(17); // a settings file to keep
    // The font size is brought to disk before the first snapshot, so that it cannot later be taken
    // for a change made by a script.
    advance(2);
    defaults->synchronize();
    const auto snapshot = [this] {
        QMap<QString, QByteArray> files;
        // The defaults file starts with a dot, so hidden files have to be listed too. The dump is
        // left out because each row writes it anew.
        for (QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            if (file != dumpPath)
                files.insert(file, readAll(file));
        }
        return files;
    };
    const auto before = snapshot();
    ASSERT_TRUE(before.contains(path(u".defaults.json"_qs)));

    struct Row {
        QByteArray script;
        QString error;
        bool stays;
    };
    const Row rows[] = {
        {"touch;\n  wait:inf ", u"script error: line 2, step 2: wait:inf \u2014 not a finite number: inf"_qs, false},
        {"touch;:;touch", u"script error: line 1, step 2: : \u2014 no command word"_qs, false},
        {"touch;\n\ntouch:\xe2\x82", u"script error: line 3, step 2: touch:\ufffd\ufffd \u2014 not valid UTF-8"_qs,
         true},
        // Blanks and separators only: a run that would never end.
        {" ; ;\n", u"script error: the script has no steps"_qs, false},
        {";;", u"script error: the script has no steps"_qs, true},
    };
    for (const Row& row : rows) {
        QFile::remove(dumpPath);
        exits.clear();
        // Being told to stay holds back only the exit; the dump and standard error get the message
        // either way.
        qputenv("KELVO_UI_DUMP_QUIT", row.stays ? "0" : "1");
        // The capture ends before the clock moves, so the message has to be written within start()
        // itself.
        testing::internal::CaptureStderr();
        start(row.script);
        const std::string standardError = testing::internal::GetCapturedStderr();
        // Gives a step that was scheduled by mistake the time to run before the checks.
        advance(5);

        EXPECT_EQ(dump(), frame(row.error)) << row.script.toStdString();
        EXPECT_EQ(standardError, (row.error + u'\n').toStdString());
        // As std::vector: Qt's QList comparison hands memcmp a null pointer
        // when one side never allocated, which UBSan reports.
        EXPECT_EQ(std::vector<int>(exits.cbegin(), exits.cend()), row.stays ? std::vector<int>() : std::vector<int>{2});
        EXPECT_EQ(performed, 0);
        // A refused script ends through exitApplication and makes no termination request.
        EXPECT_EQ(ends, 0);
        defaults->synchronize();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ScriptRunnerTest, NothingRunsWithoutADumpPath)
{
    qunsetenv("KELVO_UI_DUMP");
    start("note");
    // A script without steps is an error when there is a dump path; here it must not even create
    // the file.
    start(" ; ;\n");
    EXPECT_TRUE(UIDriver::isScripted()); // blanks count as a script
    advance(5);
    EXPECT_EQ(performed, 0);
    EXPECT_FALSE(QFile::exists(dumpPath));
    EXPECT_EQ(ends, 0);
}

// Neither a wait nor the step delay keeps a run from ending.
TEST_F(ScriptRunnerTest, NoPauseIsLongerThanTheLongestPause)
{
    // Both pauses asked for are far beyond the limit: the first step waits for this delay, the
    // second for its own 1e300. Each is cut to longestPause, so the run ends after two of them.
    qputenv("KELVO_UI_STEP_DELAY", "1e9");
    start("note;wait:1e300");
    advance(UIDriver::longestPause - 0.01);
    EXPECT_EQ(performed, 1);
    advance(0.01);
    EXPECT_EQ(performed, 2);
    advance(UIDriver::longestPause);
    EXPECT_TRUE(dump().contains(u"summary\n"_qs)) << dump().toStdString();
    EXPECT_EQ(ends, 1);
}

TEST_F(ScriptRunnerTest, TheStepDelayIsAFiniteNumberOr0_7)
{
    // Only finite numbers are taken, but their sign is not checked here: -1 comes back unchanged.
    const std::pair<const char*, double> rows[]
        = {{"0.25", 0.25}, {"-1", -1.0}, {"inf", 0.7}, {"nan", 0.7}, {"1e999", 0.7}, {"soon", 0.7}, {"", 0.7}};
    for (const auto& [text, delay] : rows) {
        // The variable is read at each call, so a new value counts without a reset.
        qputenv("KELVO_UI_STEP_DELAY", text);
        EXPECT_EQ(UIDriver::stepDelay(), delay) << text;
    }
}

TEST_F(ScriptRunnerTest, TheDumpIsAskedForAfterItsDelayAFiniteNumberOr2)
{
    // Puts the timer of the dump on the manual clock, which makes its delay testable to a
    // hundredth of a second.
    Kelvo::UIDump::scheduler = clock;
    int posted = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &Kelvo::AppNotifications::instance(), &Kelvo::AppNotifications::uiDump, [&posted] { ++posted; });
    const std::pair<const char*, double> rows[] = {{"5", 5.0}, {"0.5", 0.5}, {"soon", 2.0}, {"inf", 2.0}, {"nan", 2.0}};
    for (const auto& [text, delay] : rows) {
        posted = 0;
        qputenv("KELVO_UI_DUMP_DELAY", text);
        Kelvo::UIDump::scheduleIfRequested();
        // Checked on both sides of the delay: for 5 seconds nothing may be posted at 4.99, and
        // exactly one request at 5.
        advanceAndDeliver(delay - 0.01);
        EXPECT_EQ(posted, 0) << text;
        advanceAndDeliver(0.01);
        EXPECT_EQ(posted, 1) << text;
    }
    // Without a dump path nothing is asked for.
    posted = 0;
    qunsetenv("KELVO_UI_DUMP");
    Kelvo::UIDump::scheduleIfRequested();
    advanceAndDeliver(10);
    EXPECT_EQ(posted, 0);
    // The lambda refers to the local counter, so the connection has to end before the counter
    // does.
    QObject::disconnect(counting);
}

} // namespace
