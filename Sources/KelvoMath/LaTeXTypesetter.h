#pragma once

#include <KelvoMath/TeXRenderer.h>

#include <QtGui/QColor>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace KelvoMath {

class TeXFontMetrics;

// Turns one TeX maths formula into a picture with its size and baseline. A plain value; safe
// to use from any thread.
struct LaTeXTypesetter {
    qreal fontSize = 15;          // points of text-style maths
    QColor textColor = Qt::black; // glyphs and rules
    QColor errorColor = Qt::red;  // unknown commands
    qreal padding = 0;            // empty margin on each side, in points

    struct Rendered {
        // Draws on demand; shared and immutable, so a cached rendering costs nothing until shown.
        std::shared_ptr<const TeXRenderer> renderer;
        QSizeF size;
        qreal baselineOffset = 0; // from the bottom edge up to the baseline: depth + padding
        bool isError = false;     // the formula holds an unknown command

        QImage image(qreal devicePixelRatio = 1.0) const { return renderer->image(devicePixelRatio); }
        bool paint(QPainter* painter, QPointF topLeft = {}) const { return renderer->paint(painter, topLeft); }
    };

    // Nothing for blank text, a formula that lays out to nothing, or one
    // larger on a side than a raster can hold (largestSide), or whose text
    // is longer than longestSource.
    std::optional<Rendered> render(const QString& latex, bool display) const;
    // The same, measuring with the given metrics.
    std::optional<Rendered> render(const QString& latex, bool display, TeXFontMetrics& metrics) const;

    // Points on a side of the largest formula that can be drawn: the raster
    // painter addresses no more pixels than this on a side.
    static constexpr qreal largestSide = 32767;
    // Characters of the longest formula typeset. Longer text between maths
    // delimiters is prose (a stray "$$" or "\[" pairs with one pages on), whose
    // box would exceed largestSide anyway: laying it out took hundreds of
    // megabytes and seconds per formula only to be dropped.
    static constexpr qsizetype longestSource = 100000;
};

// Rendered formulas for the whole run, first in first out. Safe from any thread: the lock is
// held only while the tables are read or changed, never while rendering, so two threads that
// miss the same key both render it. A formula with nothing to show is remembered too (it takes
// a place in the order): a page of prose between maths delimiters is typeset once, not on
// every pass over the note.
class LaTeXCache {
public:
    explicit LaTeXCache(int limit);

    std::optional<LaTeXTypesetter::Rendered> rendered(const QString& latex, bool display,
                                                      const LaTeXTypesetter& typesetter);
    // Whether the outcome for the key is stored (a rendering or nothing to
    // show); not counted as a hit.
    bool contains(const QString& latex, bool display, const LaTeXTypesetter& typesetter) const;
    void clear(); // keeps the hit count
    int count() const; // stored renderings; remembered failures are not counted
    int hitCount() const;

private:
    // Error colour and padding are not part of the key.
    struct Key {
        QString latex; // as given, not trimmed
        bool display = false;
        qreal fontSize = 0;
        QString colorKey;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    mutable std::mutex m_lock;
    static Key key(const QString& latex, bool display, const LaTeXTypesetter& typesetter);

    // None for a formula with nothing to show.
    std::unordered_map<Key, std::optional<LaTeXTypesetter::Rendered>, KeyHash> m_storage;
    std::deque<Key> m_order; // keys in the order they were stored
    int m_failures = 0;      // entries of m_storage holding none
    int m_hits = 0;
    const int m_limit;
};

} // namespace KelvoMath
