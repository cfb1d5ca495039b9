// The live editor's text layout against Qt's own text document on a 1 MB note:
// laying out everything, relaying out after one keystroke, and the first
// painted screen.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QFile>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qreal width = 700;
const QSize screen(800, 1000);

constexpr qsizetype noteSize = 1 << 20;

// A 1 MB note: the corpus repeated, cut at a line end (the corpus alone is larger).
const QString& note()
{
    static const QString text = KelvoBench::corpusNote(noteSize);
    return text;
}

void nameSize(benchmark::State& state)
{
    state.SetLabel(KelvoBench::noteLabel(noteSize));
    state.counters["noteKB"] = double(note().size()) / 1024.0;
}

QFont bodyFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(15);
    return font;
}

struct KelvoNote {
    Platform::TextStorage storage;
    Platform::LayoutManager layout;
    KelvoNote()
        : storage(Platform::AttributedText(note(), {{Platform::TextAttribute::font, bodyFont()}}))
    {
        layout.setDefaultFont(bodyFont());
        layout.setContainerWidth(width);
        layout.setTextStorage(&storage);
    }
};

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// From the note's text to its first painted screen in the live editor's
// layout manager: storage, paragraphs, estimated heights, the screen laid out and drawn.
void KelvoFirstPaintedScreen(benchmark::State& state)
{
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    long heldKilobytes = -1;
    for (auto _ : state) {
        const long before = residentKilobytes();
        auto storage = std::make_unique<Platform::TextStorage>(
            Platform::AttributedText(note(), {{Platform::TextAttribute::font, bodyFont()}}));
        auto layout = std::make_unique<MarkdownEngine::MarkdownTextViewLayoutManager>();
        layout->setContainerWidth(width);
        layout->setTextStorage(storage.get());
        QPainter painter(&image);
        layout->draw(&painter, QRectF(QPointF(0, 0), QSizeF(screen)), QPointF(0, 0));
        painter.end();
        state.PauseTiming();
        // Only the first run measures: later ones reuse memory the allocator kept.
        if (heldKilobytes < 0)
            heldKilobytes = residentKilobytes() - before;
        layout.reset();
        storage.reset();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = double(heldKilobytes) / 1024.0;
    nameSize(state);
}
BENCHMARK(KelvoFirstPaintedScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void KelvoLayoutWholeNote(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto kelvo = std::make_unique<KelvoNote>();
        state.ResumeTiming();
        kelvo->layout.ensureLayoutOfAll();
        benchmark::DoNotOptimize(kelvo->layout.documentHeight());
        state.PauseTiming();
        kelvo.reset();
        state.ResumeTiming();
    }
    state.counters["paragraphs"] = double(KelvoNote().layout.paragraphCount());
    nameSize(state);
}
BENCHMARK(KelvoLayoutWholeNote)->Unit(benchmark::kMillisecond)->Iterations(3);

void QtLayoutWholeNote(benchmark::State& state)
{
    for (auto _ : state) {
        QTextDocument document;
        document.setDefaultFont(bodyFont());
        document.setTextWidth(width);
        document.setPlainText(note());
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
        state.PauseTiming();
        document.clear();
        state.ResumeTiming();
    }
    nameSize(state);
}
BENCHMARK(QtLayoutWholeNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// Typing one character in the middle and laying out the screen around it
// again; every other iteration deletes it, so the note stays the same.
void KelvoRelayoutAfterKeystroke(benchmark::State& state)
{
    KelvoNote kelvo;
    const qsizetype middle = note().size() / 2;
    const qreal top = kelvo.layout.paragraphTop(kelvo.layout.paragraphIndex(middle));
    const QRectF visible(0, top - 400, width, 1000);
    kelvo.layout.ensureLayout(visible);
    bool inserted = false;
    for (auto _ : state) {
        if (inserted)
            kelvo.storage.replaceCharacters(Platform::TextRange{middle, 1}, QString());
        else
            kelvo.storage.replaceCharacters(Platform::TextRange{middle, 0}, QStringLiteral("x"));
        inserted = !inserted;
        kelvo.layout.ensureLayout(visible);
        benchmark::DoNotOptimize(kelvo.layout.documentHeight());
    }
    nameSize(state);
}
BENCHMARK(KelvoRelayoutAfterKeystroke)->Unit(benchmark::kMicrosecond);

void QtRelayoutAfterKeystroke(benchmark::State& state)
{
    QTextEdit edit;
    edit.document()->setDefaultFont(bodyFont());
    edit.document()->setTextWidth(width);
    edit.setPlainText(note());
    benchmark::DoNotOptimize(edit.document()->documentLayout()->documentSize());
    const int middle = int(note().size() / 2);
    bool inserted = false;
    for (auto _ : state) {
        QTextCursor cursor(edit.document());
        cursor.setPosition(middle);
        if (inserted)
            cursor.deleteChar();
        else
            cursor.insertText(QStringLiteral("x"));
        inserted = !inserted;
        benchmark::DoNotOptimize(edit.document()->documentLayout()->documentSize());
    }
    nameSize(state);
}
BENCHMARK(QtRelayoutAfterKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The corpus is read before anything is measured.
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, [] { note(); });
}
