/*
 * Builds boxes for pieces of text from their measured advance and ink, and wraps finished boxes
 * and rules as items that a parent box can hold.
 */
#include <KelvoMath/TeXLayout.h>

namespace KelvoMath {

QFont TeXFont::referenceFont() const
{
    QFont qfont(family);
    qfont.setPixelSize(referencePixelSize);
    qfont.setBold(bold);
    qfont.setItalic(italic);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setKerning(true);
    // Without this Qt would quietly take missing glyphs from another font, and the font chosen
    // would not be the one drawn.
    if (!merging)
        qfont.setStyleStrategy(QFont::NoFontMerging);
    return qfont;
}

TeXItem groupItem(TeXBox box, qreal dx, qreal dy)
{
    return {TeXItem::Group{std::move(box).shared(), dx, dy}};
}

TeXItem scaledItem(TeXBox box, qreal scaleX, qreal scaleY)
{
    return {TeXItem::Scaled{std::move(box).shared(), scaleX, scaleY}};
}

TeXItem ruleItem(qreal x, qreal y, qreal width, qreal height)
{
    return {TeXItem::Rule{QRectF(x, y, width, height)}};
}

namespace TeXMetrics {

TeXBox box(const QString& text, const TeXFont& font, std::optional<QColor> color, TeXFontMetrics& metrics)
{
    const TeXTextMeasure measure = metrics.measure(text, font);
    const TeXInk& ink = measure.ink;
    const bool hasVisibleCharacter = std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
    TeXBox result;
    result.width = measure.advance;
    // Advance 10 with ink reaching 11 gives width 11; blank text keeps its advance.
    if (hasVisibleCharacter && !ink.isEmpty)
        result.width = std::max(result.width, ink.maxX);
    result.height = ink.isEmpty ? 0 : std::max<qreal>(ink.maxY, 0);
    result.depth = (!ink.isEmpty && ink.minY <= 0) ? -ink.minY : 0;
    result.items.push_back({TeXItem::Glyph{text, font, std::move(color)}});
    return result;
}

TeXBox inkBox(const QString& text, const TeXFont& font, std::optional<QColor> color, TeXFontMetrics& metrics)
{
    const TeXInk ink = metrics.measure(text, font).ink;
    if (ink.isEmpty || ink.width() <= 0 || ink.height() <= 0)
        return box(text, font, std::move(color), metrics);
    TeXBox glyph;
    glyph.items.push_back({TeXItem::Glyph{text, font, std::move(color)}});
    TeXBox result;
    result.width = ink.width();
    result.height = ink.height();
    // Ink from (2, -3) to (12, 7) is moved by (-2, 3), giving a box 10 by 10 with no depth. The
    // inner box's own size stays zero because only its items are needed.
    result.items.push_back(groupItem(std::move(glyph), -ink.minX, -ink.minY));
    return result;
}

} // namespace TeXMetrics

} // namespace KelvoMath
