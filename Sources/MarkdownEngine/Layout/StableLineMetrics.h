#pragma once

#include <QtGui/QFont>

namespace MarkdownEngine {

// Line heights that do not change when a line holds CJK characters.
struct StableLineMetrics {
    qreal height = 0;
    qreal descent = 0;
};

// A font's stable line metrics: its own, raised to those of the font Qt
// falls back to for Chinese text in it. The fallback faces (several MB of
// tables for a CJK font) are loaded on Platform::FontMeasuringThread, which
// lets them go once measuring pauses. Answers are kept for the whole process.
StableLineMetrics measureStableLineMetrics(const QFont& font);

} // namespace MarkdownEngine
