// The status bar's statistics under a long burst of edits, on the manual
// clock: at most one text per 120 ms interval, the last value always shown.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Panels/StatusItems.h>

#include <Editor/Interface/NoteStatisticsSummary.h>

#include <QtTest/QSignalSpy>

namespace {

using namespace KelvoStateTest;

TEST_F(AppStateTest, StatisticsThrottleHoldsThroughALongBurst)
{
    Kelvo::OpenDocument* note = openNote("Burst.md", "text");
    Kelvo::StatusStatisticsPresentation presentation(*note, *clock);
    QSignalSpy texts(&presentation, &Kelvo::StatusStatisticsPresentation::textChanged);

    // Every 30 ms for 600 ms, a new count: each interval publishes once.
    MarkdownEngine::MarkdownTextStatistics statistics;
    QList<double> published;
    double now = 0;
    QObject::connect(&presentation, &Kelvo::StatusStatisticsPresentation::textChanged, [&] { published << now; });
    for (int step = 1; step <= 20; ++step) {
        statistics.words = step;
        note->setStatistics(statistics);
        advance(0.03);
        now += 0.03;
    }
    advance(0.2);
    ASSERT_FALSE(published.isEmpty());
    for (qsizetype i = 1; i < published.size(); ++i)
        EXPECT_GE(published[i] - published[i - 1], Kelvo::StatusStatisticsPresentation::interval - 1e-9)
            << "two texts within one interval";
    EXPECT_LE(texts.size(), 6);
    EXPECT_GE(texts.size(), 4) << "a long burst still shows progress";
    EXPECT_EQ(presentation.line(), Editor::NoteStatisticsSummary::line(statistics)) << "the last value is shown";

    // A quiet note: one change is shown within one interval.
    const qsizetype before = texts.size();
    statistics.words = 1000;
    note->setStatistics(statistics);
    advance(Kelvo::StatusStatisticsPresentation::interval);
    EXPECT_EQ(texts.size(), before + 1);
    EXPECT_TRUE(presentation.line().contains("1,000") || presentation.line().contains("1000"));
}

} // namespace
