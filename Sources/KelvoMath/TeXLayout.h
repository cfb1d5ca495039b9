#pragma once

#include <KelvoMath/TeXModel.h>

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

namespace KelvoMath {

// A font as plain data, so that finished boxes can be drawn on any thread (a QFont's engine
// data belongs to the thread that used it). `size` is in points (logical pixels).
struct TeXFont {
    QString family;
    bool bold = false;
    bool italic = false;
    qreal size = 0;
    // Let Qt merge in other fonts: only when no single font has every character.
    bool merging = false;

    // Text is shaped and measured at one reference pixel size and scaled to `size`: with
    // hinting off, advances and outlines scale linearly, and QFont takes whole pixel sizes only.
    static constexpr int referencePixelSize = 128;
    QFont referenceFont() const;
    qreal scale() const { return size / referencePixelSize; }

    friend bool operator==(const TeXFont&, const TeXFont&) = default;
};

// The ink of a piece of text: y grows upward from the baseline, x from the text's start.
struct TeXInk {
    qreal minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool isEmpty = true;
    qreal width() const { return isEmpty ? 0 : maxX - minX; }
    qreal height() const { return isEmpty ? 0 : maxY - minY; }
};

struct TeXTextMeasure {
    qreal advance = 0; // typographic width
    TeXInk ink;
};

// Where layout gets its fonts and measurements: the real resolver measures Qt fonts, tests
// use a fixed-metric fake.
class TeXFontMetrics {
public:
    virtual ~TeXFontMetrics() = default;
    // The font of a role at a size; given text, the font that actually has its characters.
    virtual TeXFont font(TeXFontRole role, qreal size, const QString& text) = 0;
    virtual TeXTextMeasure measure(const QString& text, const TeXFont& font) = 0;
};

struct TeXBox;
using TeXBoxPtr = std::shared_ptr<const TeXBox>;

struct TeXItem {
    // Text drawn in one line with its baseline at the box's origin; no colour means the
    // renderer's colour.
    struct Glyph {
        QString text;
        TeXFont font;
        std::optional<QColor> color;
    };
    // A filled rectangle in the box's coordinates (y up, origin at its lower left corner).
    struct Rule {
        QRectF rect;
    };
    // A child box whose origin is placed at (dx, dy).
    struct Group {
        TeXBoxPtr box;
        qreal dx = 0, dy = 0;
    };
    // A child box drawn scaled about the origin.
    struct Scaled {
        TeXBoxPtr box;
        qreal scaleX = 1, scaleY = 1;
    };
    std::variant<Glyph, Rule, Group, Scaled> value;
};

// Origin on the baseline at the left edge; y grows upward. Sizes in points.
struct TeXBox {
    qreal width = 0;
    qreal height = 0; // above the baseline
    qreal depth = 0;  // below the baseline
    std::vector<TeXItem> items;

    static TeXBox empty() { return {}; }
    TeXBoxPtr shared() const& { return std::make_shared<const TeXBox>(*this); }
    TeXBoxPtr shared() && { return std::make_shared<const TeXBox>(std::move(*this)); }
};

TeXItem groupItem(TeXBox box, qreal dx, qreal dy);
TeXItem scaledItem(TeXBox box, qreal scaleX, qreal scaleY);
TeXItem ruleItem(qreal x, qreal y, qreal width, qreal height);

// Boxes of text.
namespace TeXMetrics {

// Advance width (widened to the ink's right edge so italic overhang is not cut off) with the
// ink's height and depth.
TeXBox box(const QString& text, const TeXFont& font, std::optional<QColor> color, TeXFontMetrics& metrics);

// A box tight to the drawn shape with the ink's lower left corner at the origin; used for
// the surd, stretched delimiters and accents.
TeXBox inkBox(const QString& text, const TeXFont& font, std::optional<QColor> color, TeXFontMetrics& metrics);

} // namespace TeXMetrics

} // namespace KelvoMath
