/*
 * Builds one folder's tree on the background pool and hands it over at most once. `start` puts the
 * future, the folder's path and a running clock into a single static slot. `take` empties that
 * slot first, then gives the tree back only if path, age and the order read by the task all fit.
 */
#include <Editor/Model/WorkspaceScanAhead.h>

#include <Platform/Core/BackgroundPool.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFuture>

#include <unistd.h>

namespace Editor::WorkspaceScanAhead {

namespace {

struct Scan {
    WorkspaceOrder order;
    WorkspaceNode tree;
    bool metLinks = false;
};

struct Held {
    QString path;
    QFuture<Scan> scan;
    QElapsedTimer age;
};

std::optional<Held>& held()
{
    static std::optional<Held> scan;
    return scan;
}

} // namespace

void start(const Platform::FileURL& folder)
{
    const Platform::FileURL standardized = folder.standardized();
    held().reset();
    if (::access(standardized.systemPath().constData(), R_OK) != 0)
        return;
    Held scan;
    scan.path = standardized.path();
    // The clock runs from before the task is queued, so time spent waiting for a pool thread
    // counts towards the age.
    scan.age.start();
    // Values only: nothing the task touches can go away before it ends.
    scan.scan = QtConcurrent::run(&Platform::Background::taskPool(), [standardized] {
        Scan made;
        made.order = WorkspaceOrder::load(standardized);
        made.tree = WorkspaceTree::build(standardized, WorkspaceTree::defaultMaxDepth, made.order, &made.metLinks);
        return made;
    });
    held() = std::move(scan);
}

std::optional<WorkspaceNode> take(const Platform::FileURL& folder, const WorkspaceOrder& order, bool* metLinks)
{
    std::optional<Held> scan = std::exchange(held(), std::nullopt);
    // Checked before `takeResult`, which blocks until the task ends: a scan for another folder or
    // an expired one costs no wait.
    if (!scan || scan->path != folder.path() || scan->age.hasExpired(lifetime))
        return std::nullopt;
    Scan made = scan->scan.takeResult();
    if (made.order != order)
        return std::nullopt;
    if (metLinks)
        *metLinks = made.metLinks;
    return std::move(made.tree);
}

} // namespace Editor::WorkspaceScanAhead
