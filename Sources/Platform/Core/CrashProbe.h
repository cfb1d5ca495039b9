#pragma once

// Crash probes for the tests of what a restart recovers: at each point where
// a durable write or link maintenance has done part of its work, a probe can
// kill the process (SIGKILL, as a power cut would) so that a child process
// shows what is left on disk. They exist only in builds with
// KELVO_CRASH_PROBES and fire only when the environment variable
// KELVO_CRASH_PROBE names the point: "pass.written" fires the first time,
// "pass.written:3" the third time it is reached.
namespace Platform::CrashProbe {

// Kills the process when armed for this point. Any thread.
void reach(const char* point);
// Whether the next append to the checkpoint log is to be torn: the probe
// "log.torn" writes half the line, then kills.
bool tearsNextAppend();
[[noreturn]] void kill();

} // namespace Platform::CrashProbe

#ifdef KELVO_CRASH_PROBES
#define KELVO_CRASH_PROBE(point) ::Platform::CrashProbe::reach(point)
#else
#define KELVO_CRASH_PROBE(point) ((void)0)
#endif
