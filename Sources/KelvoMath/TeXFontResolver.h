#pragma once

#include <KelvoMath/TeXLayout.h>

#include <QtCore/QHash>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

namespace KelvoMath {

// Lays the layout's text out as one unwrapped line at the origin, with design
// metrics, the way every glyph is both measured and drawn. The line is invalid
// when the text makes none.
QTextLine singleShapedLine(QTextLayout& layout);

// Fonts by role from the face table, with an explicit fallback for characters a face
// lacks, measured through QTextLayout with hinting off. One per formula and thread: it
// caches the fonts of one formula.
class TeXFontResolver final : public TeXFontMetrics {
public:
    TeXFont font(TeXFontRole role, qreal size, const QString& text) override;
    TeXTextMeasure measure(const QString& text, const TeXFont& font) override;

    // The family that stands for a role's face on this machine.
    static QString family(TeXFontRole role);

private:
    bool covers(const TeXFont& font, const QString& text);

    QHash<QString, TeXFont> m_baseFonts; // by role and size
    QHash<QString, QRawFont> m_rawFonts; // by family and style, for coverage
};

} // namespace KelvoMath
