// The one table from the design's font faces to the Debian fonts that stand in for them.
// Families are named explicitly so that fontconfig's substitution never decides.
#include <KelvoMath/TeXFontFaces.h>

namespace KelvoMath::TeXFontFaces {

namespace {

const QStringList serif
    = {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif")};
// Liberation Sans has Helvetica's metrics.
const QStringList sans
    = {QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
const QStringList mono = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")};

} // namespace

const Face& face(TeXFontRole role)
{
    static const Face faces[] = {
        /* italic       */ {QStringLiteral("TimesNewRomanPS-ItalicMT"), serif, false, true},
        /* roman        */ {QStringLiteral("TimesNewRomanPSMT"), serif, false, false},
        /* bold         */ {QStringLiteral("TimesNewRomanPS-BoldMT"), serif, true, false},
        /* boldItalic   */ {QStringLiteral("TimesNewRomanPS-BoldItalicMT"), serif, true, true},
        /* blackboard   */ {QStringLiteral("TimesNewRomanPS-BoldMT"), serif, true, false},
        /* calligraphic */ {QStringLiteral("TimesNewRomanPS-ItalicMT"), serif, false, true},
        /* fraktur      */ {QStringLiteral("TimesNewRomanPS-BoldItalicMT"), serif, true, true},
        /* sansSerif    */ {QStringLiteral("HelveticaNeue"), sans, false, false},
        /* monospace    */ {QStringLiteral("Menlo-Regular"), mono, false, false},
        /* symbol       */ {QStringLiteral("TimesNewRomanPSMT"), serif, false, false},
    };
    return faces[static_cast<size_t>(role)];
}

const QStringList& fallbackFamilies()
{
    static const QStringList families = {
        QStringLiteral("STIX Two Math"), QStringLiteral("STIX Math"),        QStringLiteral("STIX Two Text"),
        QStringLiteral("STIX"),          QStringLiteral("STIXGeneral"),      QStringLiteral("DejaVu Serif"),
        QStringLiteral("DejaVu Sans"),   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji"),
    };
    return families;
}

} // namespace KelvoMath::TeXFontFaces
