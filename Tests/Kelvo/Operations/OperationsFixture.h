/*
 * Gives tests of file operations a state whose file and folder panels are answered by a script
 * instead of a user. The test queues answers on the chooser, the state asks it through the
 * environment, and the test then reads which prompts, starting folders and filters it was asked
 * with. Short helpers turn names relative to the temporary folder into files, URLs and text.
 */
#pragma once

#include "Kelvo/State/AppStateTestFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <deque>

// GoogleTest finds PrintTo through the namespace of the printed type, so this overload is global
// like QString and the next one sits in Platform.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Platform {
inline void PrintTo(const FileURL& url, std::ostream* out)
{
    *out << '"' << url.path().toStdString() << '"';
}
} // namespace Platform

namespace KelvoOperationsTest {

// The panels as a test scripts them: answers given in turn (none: cancel),
// the prompts and starting folders asked with kept.
struct ScriptedChooser : Editor::FolderChooser {
    std::deque<std::optional<Platform::FileURL>> answers;
    QStringList prompts;
    QList<std::optional<Platform::FileURL>> starts;
    QList<QStringList> filters;

    std::optional<Platform::FileURL> next()
    {
        // An exhausted script answers as a cancelled panel does, so a test that expects a cancel
        // queues nothing.
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<Platform::FileURL> chooseFolderFrom(const std::optional<Platform::FileURL>& start,
                                                      const QString& prompt, const QString&) override
    {
        prompts << prompt;
        starts << start;
        return next();
    }
    std::optional<Platform::FileURL> chooseFile(const QString& prompt, const QStringList& nameFilters) override
    {
        prompts << prompt;
        filters << nameFilters;
        return next();
    }
};

// A state over a workspace folder "Notes" in a temporary folder, with a
// scripted chooser.
class OperationsTest : public KelvoStateTest::AppStateTest {
protected:
    // The state and the test share one chooser, so answers queued after the state was made still
    // reach it.
    void configure(Kelvo::AppState::Environment& environment) override { environment.chooser = chooser; }

    void makeFolders(const QStringList& folders)
    {
        for (const QString& name : folders)
            ASSERT_TRUE(QDir(folder.path()).mkpath(name)) << name.toStdString();
    }
    void writeNote(const QString& name, const QByteArray& bytes) { KelvoStateTest::writeFile(path(name), bytes); }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }
    QString read(const QString& name) const { return KelvoStateTest::readFile(path(name)); }
    QUrl qurl(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
};

} // namespace KelvoOperationsTest
