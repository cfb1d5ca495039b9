#pragma once

#include <KelvoMath/TeXLayoutEngine.h>
#include <KelvoMath/TeXParser.h>

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <ostream>

namespace KelvoMathTest {

using namespace KelvoMath;

// A node tree as text: `x` is an italic ordinary atom, `=:rel` an italic relation, `R:bb`
// a blackboard atom; `[…]` a row; the rest is named.
QString dump(const TeXNodePtr& node);

// A fixed-metric font: every UTF-16 unit advances half the size; non-blank text has ink
// from 0.2 × size below the baseline to 0.7 × size above, as wide as the advance. Single
// glyphs can be given other metrics (in multiples of the size).
class FakeFontMetrics final : public TeXFontMetrics {
public:
    struct Glyph {
        qreal advance, minX, minY, maxX, maxY;
    };
    QHash<QString, Glyph> overrides;
    QStringList requestedFonts; // "role@size" for every font asked for

    TeXFont font(TeXFontRole role, qreal size, const QString& text) override;
    TeXTextMeasure measure(const QString& text, const TeXFont& font) override;
};

// The child boxes of a box's group items, with their offsets.
struct Placed {
    TeXBoxPtr box;
    qreal dx = 0, dy = 0;
};
std::vector<Placed> groups(const TeXBox& box);

} // namespace KelvoMathTest

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
