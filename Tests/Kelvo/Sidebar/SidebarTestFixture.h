/*
 * Runs a complete sidebar against files that a test writes first, then lets the test look at what
 * came of it. A test calls makeFile, then openSidebar, which opens the folder as the workspace,
 * replaces four of the actions and shows the view. The helpers that read the tree reach through
 * that view, so they need openSidebar to have run. Drops and new items are noted in drops and
 * calls instead of being carried out, and settle has to run before queued work can be checked.
 */
#pragma once

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/Waiting.h"

#include <Kelvo/Sidebar/SidebarActions.h>
#include <Kelvo/Sidebar/SidebarTreeModel.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <Kelvo/State/ViewWiring.h>

#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <functional>

namespace KelvoSidebarTest {

// A sidebar over a real temporary folder, its state on a manual clock; the
// actions open and select through the state but record everything else.
class SidebarTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        // The setting is shared by the whole process, so TearDown switches it off again for the
        // tests that follow.
        Platform::Accessibility::shared().setReduceMotion(true);
    }
    void TearDown() override
    {
        // The view goes first, because its models and actions were made from the state that the
        // base class holds.
        sidebar.reset();
        Platform::Accessibility::shared().setReduceMotion(false);
        AppStateTest::TearDown();
    }

    void makeFile(const QString& relative, const QByteArray& bytes = "text")
    {
        // Missing parent folders are made on the way, so "Box/Inner.md" needs no separate step for
        // Box.
        QDir().mkpath(QFileInfo(path(relative)).path());
        KelvoStateTest::writeFile(path(relative), bytes);
    }

    void openSidebar(int height = 600)
    {
        state->workspace().open(Platform::FileURL::fromPath(folder.path()));
        auto actions = Kelvo::sidebarActions(*state);
        // Returning true reports the drop as taken, although it is only recorded.
        actions.receiveDrop = [this](const Kelvo::SidebarDropRequest& request) {
            drops.append(request);
            return true;
        };
        // Each call becomes one line, such as "newNote Untitled -", where "-" means that no folder
        // was passed.
        actions.newNote = [this](const QString& name, const std::optional<Platform::FileURL>& in) {
            calls.append(QStringLiteral("newNote ") + name + QLatin1Char(' ')
                         + (in ? in->lastPathComponent() : QStringLiteral("-")));
        };
        actions.newFolder = [this](const QString& name, const std::optional<Platform::FileURL>& in) {
            calls.append(QStringLiteral("newFolder ") + name + QLatin1Char(' ')
                         + (in ? in->lastPathComponent() : QStringLiteral("-")));
        };
        // Reads the member at each call, so a test can change it after the sidebar is open.
        actions.cloudAvailable = [this] { return cloudAvailable; };
        sidebar = std::make_unique<Kelvo::SidebarView>(Kelvo::sidebarModels(*state), actions);
        sidebar->resize(260, height);
        sidebar->show();
        settle();
    }

    // Runs what was posted to the main queue and the probes' answers.
    void settle()
    {
        // Handling one answer may post further work, so a single pass could stop too early.
        for (int round = 0; round < 3; ++round) {
            Kelvo::SidebarTreeModel::waitForProbes();
            QApplication::processEvents();
        }
    }

    // Waits, bounded, for background work the test cannot drive by clock.
    static bool waitFor(const std::function<bool()>& done, int milliseconds = 5000)
    {
        return KelvoTest::waitUntil(done, milliseconds);
    }

    Kelvo::SidebarTreeView& tree() { return sidebar->tree(); }
    Kelvo::SidebarTreeModel& rows() { return sidebar->tree().treeModel(); }
    // Rows are looked up by standardized path; an item that is not listed, such as one in a closed
    // folder, gives -1.
    int rowOf(const QString& relative) { return rows().indexOf(url(relative).standardized().path()).value_or(-1); }
    QStringList names()
    {
        QStringList names;
        for (const auto& row : rows().rows())
            names.append(row.node.url.lastPathComponent());
        return names;
    }
    // A point inside a row: its label (x past the chevron) at a height.
    QPoint pointIn(int row, int x, double y = 15)
    {
        const QRect rect = tree().visualRect(rows().index(row));
        return QPoint(rect.left() + x, rect.top() + int(y));
    }

    std::unique_ptr<Kelvo::SidebarView> sidebar;
    QList<Kelvo::SidebarDropRequest> drops;
    QStringList calls;
    bool cloudAvailable = false;
};

} // namespace KelvoSidebarTest
