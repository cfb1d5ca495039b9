#pragma once

#include <QtCore/QThreadPool>

#include <functional>

// Where work off the main thread runs: scans, probes, builds and sweeps. Not
// on Qt's global pool: the GUI thread itself waits on that pool while it
// paints (raster fills are split over it), so a scan pinning its threads
// freezes the window.
//
// The rule that keeps a one-CPU machine alive: no task waits for other work
// of its own pool. A task may split its work over `fanOutPool()` and wait for
// it there; fan-out work never waits for anything.
namespace Platform::Background {

// Tasks: each runs to its end on its own, waiting only on fan-out work.
QThreadPool& taskPool();

// Leaf work split off by a task (a batch of notes to parse), waited for by
// that task; it never waits in turn.
QThreadPool& fanOutPool();

// Starts the job on the task pool; a higher priority runs sooner.
void start(std::function<void()> job, int priority = 0);

// Waits until both pools are idle; false when the time ran out. For tests and
// the application's end.
bool waitForIdle(int milliseconds = -1);

} // namespace Platform::Background
