#pragma once

#include "Editor/Model/TestSupport.h"
#include "Support/Waiting.h"

#include <Editor/Model/Workspace.h>

#include <Platform/Core/Scheduler.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace EditorTest {

using KelvoTest::waitUntil;

// Processes events for a while, for checks that something does NOT happen.
inline void settle(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// Counts the emissions of a signal.
class SignalCounter {
public:
    template <typename Object, typename Signal> SignalCounter(Object* object, Signal signal)
    {
        QObject::connect(object, signal, &m_context, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// A temporary notes folder and a workspace on a manual clock.
class WorkspaceFixture : public testing::Test {
protected:
    QString path(const QString& relative) const { return QDir::cleanPath(folder.path() + u'/' + relative); }
    Platform::FileURL url(const QString& relative) const { return Platform::FileURL(path(relative)); }
    Platform::FileURL rootURL() const { return Platform::FileURL(folder.path()); }
    void add(const QString& relative, const QByteArray& bytes = "text") { writeFile(path(relative), bytes); }
    void addFolder(const QString& relative) { QDir().mkpath(path(relative)); }

    QTemporaryDir folder;
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
};

} // namespace EditorTest
