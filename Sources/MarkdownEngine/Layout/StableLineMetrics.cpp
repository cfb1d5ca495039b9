#include "MarkdownEngine/Layout/StableLineMetrics.h"

#include <Platform/Text/FontMeasuringThread.h>

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <mutex>
#include <optional>

namespace MarkdownEngine {

namespace {

// The fallback's line height and descent, or none when the probe shows no
// fallback glyphs.
struct FallbackMetrics {
    qreal height = 0;
    qreal descent = 0;
};

FallbackMetrics measureFallback(const QFont& font)
{
    FallbackMetrics answer;
    QTextLayout probe(QStringLiteral("中文"), font);
    probe.beginLayout();
    probe.createLine();
    probe.endLayout();
    for (const QGlyphRun& run : probe.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (!raw.isValid())
            continue;
        const qreal height = raw.ascent() + raw.descent() + std::max<qreal>(raw.leading(), 0);
        answer.height = std::max(answer.height, height);
        answer.descent = std::max(answer.descent, height - raw.ascent());
    }
    return answer;
}

std::mutex answersMutex;
QHash<QString, StableLineMetrics>& answers()
{
    static QHash<QString, StableLineMetrics> kept;
    return kept;
}

StableLineMetrics measureOnce(const QFont& font)
{
    const QString key = font.family() + u'|' + font.styleName() + u'|' + QString::number(font.weight()) + u'|'
                        + QString::number(font.italic()) + u'|' + QString::number(font.pointSizeF());
    {
        std::lock_guard lock(answersMutex);
        if (auto found = answers().constFind(key); found != answers().constEnd())
            return *found;
    }
    FallbackMetrics fallback;
    Platform::FontMeasuringThread::shared().run([&] { fallback = measureFallback(font); });
    // The font's own metrics as the layout takes them, from this thread's engine.
    const QFontMetricsF metrics(font);
    const StableLineMetrics answer{std::max(metrics.lineSpacing(), fallback.height),
                                   std::max(metrics.lineSpacing() - metrics.ascent(), fallback.descent)};
    std::lock_guard lock(answersMutex);
    if (answers().size() > 128)
        answers().clear();
    answers().insert(key, answer);
    return answer;
}

} // namespace

StableLineMetrics measureStableLineMetrics(const QFont& font)
{
    // Asked for every line laid out, mostly about the font asked last: that
    // one is answered without building the key. Its fields are kept, not
    // the font, which would outlive the application's fonts.
    struct Last {
        QString family;
        QString styleName;
        int weight;
        bool italic;
        qreal pointSize;
        StableLineMetrics answer;
    };
    thread_local std::optional<Last> last;
    if (last && last->pointSize == font.pointSizeF() && last->weight == font.weight() && last->italic == font.italic()
        && last->family == font.family() && last->styleName == font.styleName())
        return last->answer;
    const StableLineMetrics answer = measureOnce(font);
    last = Last{font.family(), font.styleName(), font.weight(), font.italic(), font.pointSizeF(), answer};
    return answer;
}

} // namespace MarkdownEngine
