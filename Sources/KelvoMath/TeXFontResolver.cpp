#include <KelvoMath/TeXFontResolver.h>

#include <KelvoMath/TeXFontFaces.h>

#include <QtCore/QLocale>
#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

namespace KelvoMath {

namespace {

QString firstAvailable(const QStringList& families)
{
    for (const QString& family : families)
        if (QFontDatabase::hasFamily(family))
            return family;
    return families.value(0);
}

struct AvailableFamilies {
    QString byRole[10];
    QStringList fallbacks;
};

// Looked up once: the font database answers the same for the whole run.
const AvailableFamilies& availableFamilies()
{
    static const AvailableFamilies families = [] {
        AvailableFamilies result;
        for (int role = 0; role < 10; ++role)
            result.byRole[role] = firstAvailable(TeXFontFaces::face(static_cast<TeXFontRole>(role)).families);
        for (const QString& family : TeXFontFaces::fallbackFamilies())
            if (QFontDatabase::hasFamily(family))
                result.fallbacks.append(family);
        return result;
    }();
    return families;
}

} // namespace

QString TeXFontResolver::family(TeXFontRole role)
{
    return availableFamilies().byRole[static_cast<size_t>(role)];
}

TeXFont TeXFontResolver::font(TeXFontRole role, qreal size, const QString& text)
{
    const QString key = rawValue(role) + QLatin1Char('|') + QString::number(size, 'g', QLocale::FloatingPointShortest);
    auto found = m_baseFonts.constFind(key);
    if (found == m_baseFonts.constEnd()) {
        const auto& face = TeXFontFaces::face(role);
        found = m_baseFonts.insert(key, TeXFont { family(role), face.bold, face.italic, size, false });
    }
    const TeXFont base = *found;
    if (text.isEmpty() || covers(base, text))
        return base;
    for (const QString& fallback : availableFamilies().fallbacks) {
        TeXFont candidate { fallback, base.bold, base.italic, size, false };
        if (covers(candidate, text))
            return candidate;
    }
    // No single font has every character: let Qt merge fonts for the rest.
    TeXFont merged = base;
    merged.merging = true;
    return merged;
}

bool TeXFontResolver::covers(const TeXFont& font, const QString& text)
{
    const QString key = font.family + QLatin1Char('|') + QLatin1Char(font.bold ? 'b' : '-')
                        + QLatin1Char(font.italic ? 'i' : '-');
    auto found = m_rawFonts.constFind(key);
    if (found == m_rawFonts.constEnd())
        found = m_rawFonts.insert(key, QRawFont::fromFont(font.referenceFont()));
    const QRawFont& raw = *found;
    if (!raw.isValid())
        return false;
    for (const char32_t character : text.toUcs4()) {
        if (character <= 0x20 || QChar::isSpace(character) || QChar::category(character) == QChar::Other_Format)
            continue;
        if (!raw.supportsCharacter(character))
            return false;
    }
    return true;
}

TeXTextMeasure TeXFontResolver::measure(const QString& text, const TeXFont& font)
{
    TeXTextMeasure result;
    if (text.isEmpty())
        return result;
    QTextLayout layout(text, font.referenceFont());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return result;
    }
    line.setPosition(QPointF(0, 0));
    layout.endLayout();

    const qreal scale = font.scale();
    result.advance = line.horizontalAdvance() * scale;
    const qreal baseline = line.ascent();
    QRectF ink; // y down, reference size
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const auto glyphs = run.glyphIndexes();
        const auto positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF bounds = raw.pathForGlyph(glyphs[i]).boundingRect();
            if (bounds.isEmpty())
                continue;
            ink = ink.isNull() ? bounds.translated(positions[i]) : ink.united(bounds.translated(positions[i]));
        }
    }
    if (!ink.isNull()) {
        result.ink.isEmpty = false;
        result.ink.minX = ink.left() * scale;
        result.ink.maxX = ink.right() * scale;
        result.ink.maxY = (baseline - ink.top()) * scale;
        result.ink.minY = (baseline - ink.bottom()) * scale;
    }
    return result;
}

} // namespace KelvoMath
