#pragma once

#include <QtCore/QObject>

#include <functional>

// "Later on the main queue": work posted to the main (GUI) thread's event
// loop, run after the events already waiting.
namespace Platform::MainQueue {

// Runs the work later on the main thread, unless the context object is
// destroyed first: the context is the weak reference of the design's
// delayed work. The context must live on the main thread. Callable from
// any thread.
void async(const QObject* context, std::function<void()> work);

// Without a context: runs as long as the application object exists.
void async(std::function<void()> work);

bool isMainThread();

} // namespace Platform::MainQueue
