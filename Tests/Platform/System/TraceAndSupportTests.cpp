/*
 * Checks how environment variables steer trace output and the choice of the support folder. Each
 * case sets a variable for one scope through ScopedVariable, calls the function and compares the
 * answer with a table row. One trace query reads the environment afresh and the other remembers
 * its first answer, so the tests use a separate variable name for each purpose.
 */
#include <Platform/Core/SupportFolder.h>
#include <Platform/Core/Trace.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryFile>
#include <gtest/gtest.h>

#include <Support/ScopedVariable.h>

#include <unistd.h>

namespace Trace = Platform::Trace;
using KelvoTest::ScopedVariable;

namespace {

// Presence alone counts by default, even with an empty value or "0". Under equalsOne the text must
// be exactly "1", so "01" and "true" do not switch it on.
TEST(Trace, SwitchesOnByPresenceOrByTheValueOne)
{
    struct Case {
        const char* value; // nullptr: unset
        bool present;
        bool equalsOne;
    } cases[] = {
        {nullptr, false, false}, {"", true, false},   {"1", true, true},
        {"true", true, false},   {"01", true, false}, {"0", true, false},
    };
    for (const Case& row : cases) {
        ScopedVariable variable("KELVO_TEST_TRACE_SWITCH", row.value);
        EXPECT_EQ(Trace::enabledNow("KELVO_TEST_TRACE_SWITCH"), row.present) << (row.value ? row.value : "unset");
        EXPECT_EQ(Trace::enabledNow("KELVO_TEST_TRACE_SWITCH", Trace::Condition::equalsOne), row.equalsOne)
            << (row.value ? row.value : "unset");
    }
}

TEST(Trace, EnabledReadsTheEnvironmentOnce)
{
    {
        ScopedVariable variable("KELVO_TEST_TRACE_ONCE", "1");
        EXPECT_TRUE(Trace::enabled("KELVO_TEST_TRACE_ONCE", Trace::Condition::equalsOne));
    }
    // The variable's scope has ended, yet the first answer stands; the fresh reading on the next
    // line sees the change.
    EXPECT_TRUE(Trace::enabled("KELVO_TEST_TRACE_ONCE", Trace::Condition::equalsOne));
    EXPECT_FALSE(Trace::enabledNow("KELVO_TEST_TRACE_ONCE", Trace::Condition::equalsOne));
}

TEST(Trace, WritesPrefixedLinesToStandardErrorOnlyWhenOn)
{
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Keeps the real standard error so it can be put back before the expectations run; otherwise
    // their messages would land in the capture file.
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    {
        ScopedVariable on("KELVO_TEST_TRACE_ON", "");
        ScopedVariable off("KELVO_TEST_TRACE_OFF", nullptr);
        Trace::line("KELVO_TEST_TRACE_ON", u"[input] ", u"insert chars=1 é");
        Trace::line("KELVO_TEST_TRACE_OFF", u"[trace] ", u"never");
    }
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    // The duplicated descriptor shares its offset with the file, so it stands at the end after the
    // writes and must be rewound before reading.
    capture.seek(0);
    EXPECT_EQ(capture.readAll(), QStringLiteral("[input] insert chars=1 é\n").toUtf8());
}

TEST(SupportFolder, FollowsTheEnvironmentElseTheDataFolder)
{
    const QString dataFolder = qEnvironmentVariable("XDG_DATA_HOME");
    // Unset and empty both mean the default folder; a leading "~" is the current user's home and
    // "~root" that of the named user.
    struct Case {
        const char* value; // nullptr: unset
        QString folder;
    } cases[] = {
        {nullptr, dataFolder + QStringLiteral("/Kelvo")},
        {"", dataFolder + QStringLiteral("/Kelvo")},
        {"~/kelvo-data", QDir::homePath() + QStringLiteral("/kelvo-data")},
        {"~root/kelvo-data", QStringLiteral("/root/kelvo-data")},
        {"/srv/kelvo", QStringLiteral("/srv/kelvo")},
    };
    for (const Case& row : cases) {
        ScopedVariable variable("KELVO_SUPPORT_DIR", row.value);
        EXPECT_EQ(Platform::supportFolder().path(), row.folder) << (row.value ? row.value : "unset");
    }
}

} // namespace
