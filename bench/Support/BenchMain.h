#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <benchmark/benchmark.h>

#include <functional>

namespace KelvoBench {

// The main of a benchmark program: a Qt application of the given kind (fonts
// need a GUI one), offscreen unless a platform is chosen, then `prepare` (read
// the corpus, measure a peer, register benchmarks) before anything is timed.
template <typename Application> int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace KelvoBench
