#pragma once

#include <QtCore/QtGlobal>

// The pace of the work a pass leaves for idle turns of the main queue
// (styling the blocks an opening left plain, colouring fences): one rule for
// both, so that neither holds a key longer than the other.
namespace MarkdownEngine::IdleSlices {

// One slice: short enough that a key pressed meanwhile is still answered
// within a frame.
constexpr qint64 sliceNanoseconds = 8'000'000;
// Between slices: time for input and paint to go first.
constexpr int sliceGapMilliseconds = 1;
// After a pass that opened a note: its first paint goes first.
constexpr int afterFirstPaintMilliseconds = 30;
// While the user types, the work waits for a pause.
constexpr int typingPauseMilliseconds = 300;
// After the view moved: a frame, so a fling works where it slows down rather
// than at every screen it passes.
constexpr int viewMovedMilliseconds = 16;

} // namespace MarkdownEngine::IdleSlices
