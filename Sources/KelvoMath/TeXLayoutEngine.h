#pragma once

#include <KelvoMath/TeXLayout.h>

namespace KelvoMath {

// Turns a node tree into boxes. Made per formula and used on one thread. All sizes are fixed
// fractions of the font size; there is no font maths table.
class TeXLayoutEngine {
public:
    TeXLayoutEngine(TeXFontMetrics& metrics, qreal fontSize, std::optional<QColor> color, QColor missingColor);

    TeXBox layout(const TeXNode& node, TeXStyle style);

    static qreal styleFactor(TeXStyle style);

private:
    qreal sizeOf(TeXStyle style) const { return m_fontSize * styleFactor(style); }
    TeXFont font(TeXFontRole role, qreal size, const QString& text) { return m_metrics.font(role, size, text); }

    TeXBox layoutRow(const std::vector<TeXNodePtr>& children, TeXStyle style);
    TeXBox layoutLargeOperator(const QString& glyph, TeXStyle style);
    TeXBox layoutFraction(const TeXNode& numerator, const TeXNode& denominator, TeXStyle style,
                          TeXFractionStyle fractionStyle);
    TeXBox layoutStack(const TeXNode& top, const TeXNode& bottom, TeXStyle style);
    TeXBox layoutRadical(const TeXNode& body, const TeXNode* index, TeXStyle style);
    TeXBox layoutScripts(const TeXNode& base, const TeXNode* superscript, const TeXNode* subscriptNode, bool limits,
                         TeXStyle style);
    TeXBox layoutDelimited(const QString& open, const QString& close, const TeXNode& body, TeXStyle style);
    TeXBox layoutAccent(const TeXNode& node, TeXAccent accent, TeXStyle style);
    TeXBox layoutBar(const TeXNode& node, bool above, TeXStyle style);
    TeXBox stretched(const QString& glyph, qreal targetHeight, TeXStyle style);
    // Sets delimiters stretched to a body with the given padding between them and the body.
    TeXBox delimit(const QString& open, const QString& close, TeXBox body, qreal padding, qreal size, TeXStyle style);
    static std::vector<TeXAtomClass> resolvedClasses(const std::vector<TeXNodePtr>& children);

    // Matrices and environments (TeXMatrixLayout.cpp).
    TeXBox layoutMatrix(TeXMatrixKind kind, const std::vector<std::vector<TeXNodePtr>>& rows, TeXStyle style);
    static std::vector<qreal> columnWidths(const std::vector<std::vector<TeXBox>>& grid);
    static std::vector<qreal> rowBaselines(const std::vector<qreal>& heights, const std::vector<qreal>& depths,
                                           qreal gap);
    static TeXBox gridBody(std::vector<std::vector<TeXBox>> grid, const std::vector<qreal>& columnWidths,
                           qreal columnGap, qreal rowGap, TeXMatrixKind kind);
    TeXBox wrap(TeXBox body, TeXMatrixKind kind, TeXStyle style, qreal size);

    TeXFontMetrics& m_metrics;
    qreal m_fontSize;
    std::optional<QColor> m_color;
    QColor m_missingColor;
};

} // namespace KelvoMath
