#pragma once

#include <QtCore/QList>

namespace Kelvo::GraphFrameBench {

// The outcome of a frame benchmark: order statistics of the timed frames
// and every time in drawing order (milliseconds).
struct Report {
    double median = 0;
    double p95 = 0;
    int frameCount = 0;
    QList<double> samples;

    // The median is the sorted time at n/2, the 95th percentile the one at
    // ⌈0.95 n⌉ − 1; with no times both are 0.
    static Report of(const QList<double>& samples);

    friend bool operator==(const Report&, const Report&) = default;
};

} // namespace Kelvo::GraphFrameBench
