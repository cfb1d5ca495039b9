/*
 * Builds a throwaway world for a test program: a temporary folder whose paths replace the home,
 * XDG and scratch folders, plus fixed fonts, locale and display platform. Test files register
 * child routines before main, and runChildModeIfAsked() looks one up by the name in the
 * environment. It has to run before prepareEnvironment(), or a child would replace the folders
 * inherited from its parent with new ones. The folder and the routines live in function-local
 * statics shared by these functions.
 */
#include "Support/TestEnvironment.h"

#include <Platform/Core/FileSystem.h>

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace KelvoTest {

namespace {

// Empty until prepareEnvironment() fills it. As a static it is destroyed at normal exit, and
// QTemporaryDir then removes the folder with its contents.
std::unique_ptr<QTemporaryDir>& homeFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

QHash<QString, std::function<int()>>& childModes()
{
    // Built on first use, because static initializers in other files may register before this
    // file's own statics would be ready.
    static QHash<QString, std::function<int()>> modes;
    return modes;
}

void setPath(const char* name, const QString& path)
{
    QDir().mkpath(path);
    qputenv(name, QFile::encodeName(path));
}

} // namespace

bool registerChildMode(const QString& name, std::function<int()> routine)
{
    // A second registration under the same name replaces the first.
    childModes().insert(name, std::move(routine));
    // The constant result lets a static variable's initializer make the call.
    return true;
}

std::optional<int> runChildModeIfAsked()
{
    const QString name = qEnvironmentVariable("KELVO_TEST_CHILD");
    if (name.isEmpty())
        return std::nullopt;
    const auto routine = childModes().constFind(name);
    // An unknown name ends the process with code 2 instead of falling through to the whole test
    // suite.
    if (routine == childModes().cend())
        return 2;
    return (*routine)();
}

void prepareEnvironment()
{
    auto& folder = homeFolder();
    folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kelvo-test-XXXXXX"));
    const QString root = folder->path();
    setPath("HOME", root + QStringLiteral("/home"));
    setPath("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
    setPath("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
    setPath("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
    setPath("XDG_STATE_HOME", root + QStringLiteral("/home/.local/state"));
    setPath("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    // The runtime folder is for its owner alone, as the XDG rules demand.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setPath("KELVO_SUPPORT_DIR", root + QStringLiteral("/support"));
    // The temporary folder too: pictures and scratch files saved under fixed
    // names must not meet those of another test program running at the same
    // time (CI runs several suites on one machine).
    setPath("TMPDIR", root + QStringLiteral("/tmp"));
    qputenv("FONTCONFIG_FILE", KELVO_TEST_FONTCONFIG);
    // A platform chosen by the caller is kept; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    injectRenameFaultIfAsked();
}

void injectRenameFaultIfAsked()
{
    const QString mode = qEnvironmentVariable("KELVO_TEST_RENAME_FAULT");
    if (mode.isEmpty())
        return;
    // Static, so both the callback and the local class below can use it without capturing it.
    static std::atomic<int> fallbacks = 0;
    Platform::FileSystem::InjectedRenameFault fault;
    // Any value but "observe" injects the missing RENAME_NOREPLACE, so "nolinks" sets both faults.
    fault.noReplaceUnsupported = mode != u"observe";
    fault.hardLinksUnsupported = mode == u"nolinks";
    fault.onFallback = [](const Platform::FileURL&) { ++fallbacks; };
    Platform::FileSystem::setInjectedRenameFault(fault);

    class Check : public testing::Environment {
    public:
        explicit Check(QString mode)
            : m_mode(std::move(mode))
        {
        }
        // Runs once after all tests, when the count is final; a failed expectation here still
        // fails the run.
        void TearDown() override
        {
            EXPECT_GT(fallbacks.load(), 0) << "KELVO_TEST_RENAME_FAULT=" << m_mode.toStdString()
                                           << ": no move took the road without RENAME_NOREPLACE";
            std::printf("KELVO_TEST_RENAME_FAULT=%s: %d moves without RENAME_NOREPLACE\n", qPrintable(m_mode),
                        fallbacks.load());
        }

    private:
        QString m_mode;
    };
    // GoogleTest takes ownership of the object, so it must not be deleted here.
    testing::AddGlobalTestEnvironment(new Check(mode));
}

QString temporaryHome()
{
    // Null when prepareEnvironment() has not run in this process, as in a child; the result is
    // then an empty string.
    const auto& folder = homeFolder();
    return folder ? folder->path() + QStringLiteral("/home") : QString();
}

} // namespace KelvoTest
