#pragma once

#include "Support/CpuClock.h"
#include "Support/PaintCounter.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace KelvoBench {

// Paced typing as a user types: a key every 100 ms, the event loop running in
// between (timers, deferred passes, caret blinks). The figure is the CPU the
// process spent per key, all threads counted.
constexpr int pacedKeys = 40;
constexpr int paceMilliseconds = 100;

// Runs the event loop until the process has been idle (under 2% of a core)
// for half a second, as a user starts typing into a note that has settled:
// work deferred past opening (colouring the fences off screen) is not the
// keys'. Bounded at a minute.
inline void waitUntilIdle()
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 60000) {
        const double before = processCPUms();
        runUntil([] { return false; }, 500);
        if (processCPUms() - before < 10)
            return;
    }
}

// The keys alone, not inlined: a profile can collect from this function
// without the settling before it (valgrind --toggle-collect='KelvoBench::typePacedKeys*').
[[gnu::noinline]] inline void typePacedKeys(QWidget& target)
{
    const QString letters = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    for (int key = 0; key < pacedKeys; ++key) {
        QTest::keyClick(&target, letters[key % letters.size()].toLatin1());
        runUntil([] { return false; }, paceMilliseconds);
    }
}

inline void typePaced(benchmark::State& state, QWidget& target)
{
    double cpu = 0;
    waitUntilIdle();
    for (auto _ : state) {
        const double before = processCPUms();
        typePacedKeys(target);
        cpu = processCPUms() - before;
        state.SetIterationTime(cpu / 1000 / pacedKeys);
    }
    state.counters["CPU ms per key"] = cpu / pacedKeys;
}

// Where paced typing goes: the end of the first line of prose from the
// middle of the text on, outside code fences (typing into a fence's info
// string colours the fence again on every key, which is not typing prose),
// before the line's break, as the End key puts it. The corpus has CRLF
// lines: a caret between CR and LF would type every key into a new line of
// its own.
inline qsizetype middleLineEnd(const QString& text)
{
    bool inFence = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start).trimmed();
        if (line.startsWith(u"```") || line.startsWith(u"~~~"))
            inFence = !inFence;
        else if (!inFence && start >= text.size() / 2 && !line.isEmpty() && line.front().isLetter())
            return end > start && text[end - 1] == QLatin1Char('\r') ? end - 1 : end;
        start = end + 1;
    }
    return text.size();
}

// The peer: the same paced typing into a QPlainTextEdit of the given size
// holding the text.
inline void typePacedIntoPlainTextEdit(benchmark::State& state, const QString& text, QSize size)
{
    QPlainTextEdit edit;
    edit.setPlainText(text);
    edit.resize(size);
    edit.show();
    edit.setFocus();
    QTextCursor cursor(edit.document());
    cursor.setPosition(int(std::min<qsizetype>(middleLineEnd(text), edit.document()->characterCount() - 1)));
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    runUntil([] { return false; }, 1000);
    typePaced(state, edit);
}

} // namespace KelvoBench
