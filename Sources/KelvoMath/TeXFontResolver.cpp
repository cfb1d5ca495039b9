/*
 * Chooses an installed font for a role and a piece of text, and measures text in it. Choosing
 * starts from the role's face and walks the fallback list until a font covers the text; measuring
 * shapes the text at the reference pixel size and scales the answer to the font's size. Coverage
 * and measurements go into tables shared by all threads under one lock. The font hashes inside a
 * resolver are used without a lock, so one resolver must stay on one thread.
 */
#include <KelvoMath/TeXFontResolver.h>

#include <KelvoMath/TeXFontFaces.h>

#include <QtCore/QLocale>
#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <mutex>

namespace KelvoMath {

// The returned line refers to the layout's own data, so the layout must outlive it. endLayout runs
// for an invalid line too, to match beginLayout.
QTextLine singleShapedLine(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return line;
}

namespace {

// When no family is installed the first name is returned all the same, and an empty list gives an
// empty string, so the result is no proof that the family exists.
QString firstAvailable(const QStringList& families)
{
    for (const QString& family : families)
        if (QFontDatabase::hasFamily(family))
            return family;
    return families.value(0);
}

struct AvailableFamilies {
    // Indexed by the numeric value of TeXFontRole. The size has to agree with the loop below and
    // with the table behind TeXFontFaces::face, so a new role means changing all three.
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

// Measurements are taken at the reference size, so one answer serves every size. Shared by
// all threads (plain data only; fonts themselves stay with their thread) and bounded: when
// full it starts again.
struct SharedAnswers {
    static constexpr qsizetype limit = 50000;
    std::mutex lock;
    QHash<QString, TeXTextMeasure> measures;
    QHash<QString, bool> coverage;
};

SharedAnswers& sharedAnswers()
{
    static SharedAnswers answers;
    return answers;
}

// Size is left out because the answers hold at the reference size. Bold italic Liberation Serif
// without merging gives "Liberation Serif|bi-|"; the last bar keeps the style apart from any text
// appended to it.
QString styleKey(const TeXFont& font)
{
    return font.family + QLatin1Char('|') + QLatin1Char(font.bold ? 'b' : '-') + QLatin1Char(font.italic ? 'i' : '-')
           + QLatin1Char(font.merging ? 'm' : '-') + QLatin1Char('|');
}

TeXTextMeasure measureAtReferenceSize(const QString& text, const TeXFont& font)
{
    TeXTextMeasure result;
    QTextLayout layout(text, font.referenceFont());
    const QTextLine line = singleShapedLine(layout);
    if (!line.isValid())
        return result;

    result.advance = line.horizontalAdvance();
    // The line sits at y 0, so its ascent is the baseline's y, and subtracting from it turns y
    // down into y up: with ascent 100, ink from 40 to 110 becomes maxY 60 and minY -10.
    const qreal baseline = line.ascent();
    QRectF ink; // y down
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const auto glyphs = run.glyphIndexes();
        const auto positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF bounds = raw.pathForGlyph(glyphs[i]).boundingRect();
            // A glyph without an outline, such as a space, counts in the advance but not in the
            // ink.
            if (bounds.isEmpty())
                continue;
            ink = ink.isNull() ? bounds.translated(positions[i]) : ink.united(bounds.translated(positions[i]));
        }
    }
    if (!ink.isNull())
        result.ink = TeXInk{ink.left(), baseline - ink.bottom(), ink.right(), baseline - ink.top(), false};
    return result;
}

} // namespace

QString TeXFontResolver::family(TeXFontRole role)
{
    return availableFamilies().byRole[static_cast<size_t>(role)];
}

TeXFont TeXFontResolver::font(TeXFontRole role, qreal size, const QString& text)
{
    // The shortest exact form of the size keeps nearly equal sizes from sharing an entry.
    const QString key = rawValue(role) + QLatin1Char('|') + QString::number(size, 'g', QLocale::FloatingPointShortest);
    auto found = m_baseFonts.constFind(key);
    if (found == m_baseFonts.constEnd()) {
        const auto& face = TeXFontFaces::face(role);
        found = m_baseFonts.insert(key, TeXFont{family(role), face.bold, face.italic, size, false});
    }
    const TeXFont base = *found;
    if (text.isEmpty() || covers(base, text))
        return base;
    for (const QString& fallback : availableFamilies().fallbacks) {
        TeXFont candidate{fallback, base.bold, base.italic, size, false};
        if (covers(candidate, text))
            return candidate;
    }
    // No single font has every character: let Qt merge fonts for the rest.
    TeXFont merged = base;
    merged.merging = true;
    return merged;
}

// Spaces, controls and format characters are passed over, as a font need not have a glyph for
// them; an invalid raw font covers nothing. The lock is released while the font is examined, so
// two threads may both work out and store the same answer.
bool TeXFontResolver::covers(const TeXFont& font, const QString& text)
{
    const QString key = styleKey(font) + text;
    auto& answers = sharedAnswers();
    {
        std::lock_guard guard(answers.lock);
        if (const auto found = answers.coverage.constFind(key); found != answers.coverage.constEnd())
            return *found;
    }
    const QString rawKey = styleKey(font);
    auto found = m_rawFonts.constFind(rawKey);
    if (found == m_rawFonts.constEnd())
        found = m_rawFonts.insert(rawKey, QRawFont::fromFont(font.referenceFont()));
    const QRawFont& raw = *found;
    bool covered = raw.isValid();
    for (const char32_t character : text.toUcs4()) {
        if (!covered)
            break;
        if (character <= 0x20 || QChar::isSpace(character) || QChar::category(character) == QChar::Other_Format)
            continue;
        covered = raw.supportsCharacter(character);
    }
    std::lock_guard guard(answers.lock);
    if (answers.coverage.size() >= SharedAnswers::limit)
        answers.coverage.clear();
    answers.coverage.insert(key, covered);
    return covered;
}

TeXTextMeasure TeXFontResolver::measure(const QString& text, const TeXFont& font)
{
    if (text.isEmpty())
        return {};
    const QString key = styleKey(font) + text;
    auto& answers = sharedAnswers();
    TeXTextMeasure reference;
    bool known = false;
    {
        std::lock_guard guard(answers.lock);
        if (const auto found = answers.measures.constFind(key); found != answers.measures.constEnd()) {
            reference = *found;
            known = true;
        }
    }
    if (!known) {
        reference = measureAtReferenceSize(text, font);
        std::lock_guard guard(answers.lock);
        if (answers.measures.size() >= SharedAnswers::limit)
            answers.measures.clear();
        answers.measures.insert(key, reference);
    }
    // At size 16 the scale is 16 / 128 = 0.125, so an advance of 80 becomes 10.
    const qreal scale = font.scale();
    TeXTextMeasure result{reference.advance * scale, reference.ink};
    if (!result.ink.isEmpty) {
        result.ink.minX *= scale;
        result.ink.minY *= scale;
        result.ink.maxX *= scale;
        result.ink.maxY *= scale;
    }
    return result;
}

} // namespace KelvoMath
