#pragma once

#include <Kelvo/Automation/UIDriver.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace Editor {
struct GraphPoint;
}

namespace Kelvo {

class AppState;

namespace GraphFrameBench {
struct Report;
}

// The automation words of the benchmark build: pointer runs on the live
// graph ("graphdrag", "graphpanrun") and frame timings ("graphbench"). They
// live beside the benchmarks, outside the program: kelvo-bench and the tests
// link them, and install() makes them the driver's benchmark group.
namespace GraphBenchCommands {

// Makes these words the driver's benchmark group (UIDriver::benchmarkCommands).
void install();
// The group: a reply for its words, none for every other.
std::optional<QString> command(const QString& word, const QString& argument, const QStringList& parts,
                               AppState& state, EditorHandle& handle);

// Pointer runs: they reply at once and move on the scheduler's timers as
// the step's pending work. The pieces are the arguments cut at ":".
QString dragFrames(const QStringList& pieces, AppState& state);
QString panFrames(const QStringList& pieces, AppState& state);
// Milliseconds between synthesised moves: "KELVO_UI_FRAME_MS" when it is
// a finite number, else 8; never below 0.5.
double pointerInterval();
// Where the node is drawn: its drag point, else its position; none
// outside the positions.
std::optional<Editor::GraphPoint> drawnPosition(int index, AppState& state);
// Benchmarks, drawn off screen at scale 1 on the main thread.
QString renderBenchmark(AppState& state);
QString frameBenchmark(const QString& argument, AppState& state);
// The report file: a "# " header line, then one time per line. Never
// fails towards its caller.
void write(const GraphFrameBench::Report& report, const QString& mode, const QString& path);

} // namespace GraphBenchCommands

} // namespace Kelvo
