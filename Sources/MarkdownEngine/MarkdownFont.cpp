#include "MarkdownEngine/MarkdownFont.h"

#include <QtGui/QFontDatabase>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <array>
#include <cmath>

namespace MarkdownEngine::MarkdownFont {

namespace {

// The one table of font families: the design's names first, then the Debian
// packages' families (fonts-dejavu, fonts-noto, fonts-stix).
const QStringList& familyTable(FamilyRole role)
{
    static const QStringList serifFamilies{
        u"Charter"_qs,         u"New York"_qs,    u"Iowan Old Style"_qs, u"Palatino"_qs,     u"Georgia"_qs,
        u"Times New Roman"_qs, u"Baskerville"_qs, u"Apple Garamond"_qs,  u"DejaVu Serif"_qs, u"Noto Serif"_qs,
    };
    static const QStringList sansFamilies{u"SF Pro Text"_qs, u"Noto Sans"_qs, u"DejaVu Sans"_qs};
    static const QStringList monospaceFamilies{u"SF Mono"_qs, u"DejaVu Sans Mono"_qs};
    static const QStringList mathsFamilies{u"STIX Two Math"_qs, u"STIXGeneral"_qs, u"STIX"_qs};
    static const QStringList cjkFamilies{u"Noto Sans CJK SC"_qs, u"Noto Sans CJK JP"_qs, u"Noto Sans CJK TC"_qs,
                                         u"Noto Sans CJK KR"_qs};
    static const QStringList emojiFamilies{u"Noto Color Emoji"_qs};
    switch (role) {
    case FamilyRole::serif:
        return serifFamilies;
    case FamilyRole::sans:
        return sansFamilies;
    case FamilyRole::monospace:
        return monospaceFamilies;
    case FamilyRole::maths:
        return mathsFamilies;
    case FamilyRole::cjk:
        return cjkFamilies;
    case FamilyRole::emoji:
        return emojiFamilies;
    }
    return sansFamilies;
}

// Rows of the same table for single named families (the settings' font choices).
const QHash<QString, QString>& standInTable()
{
    static const QHash<QString, QString> table{
        {u"pingfang sc"_qs, u"Noto Sans CJK SC"_qs},   {u"songti sc"_qs, u"Noto Serif CJK SC"_qs},
        {u"kaiti sc"_qs, u"Noto Serif CJK SC"_qs},     {u"heiti sc"_qs, u"Noto Sans CJK SC"_qs},
        {u"hiragino sans"_qs, u"Noto Sans CJK JP"_qs}, {u"georgia"_qs, u"DejaVu Serif"_qs},
        {u"iowan old style"_qs, u"DejaVu Serif"_qs},   {u"menlo"_qs, u"DejaVu Sans Mono"_qs},
    };
    return table;
}

// The installed families, lower-cased, read once: the font database builds a
// fresh list of several hundred names on every call, and fonts are made on
// every styling pass.
const QSet<QString>& installedFamilies()
{
    static const QSet<QString> families = [] {
        QSet<QString> result;
        for (const QString& family : QFontDatabase::families())
            result.insert(family.toLower());
        return result;
    }();
    return families;
}

bool usableSize(qreal size)
{
    return std::isfinite(size) && size > 0;
}

// A font of exactly this family, with the CJK and emoji families behind it so
// that such characters never depend on the machine's substitution rules.
QFont makeFont(const QString& family, qreal size)
{
    QFont font;
    QStringList families{family};
    for (const FamilyRole fallback : {FamilyRole::cjk, FamilyRole::emoji})
        if (const auto installed = installedFamily(fallback); installed && *installed != family)
            families << *installed;
    font.setFamilies(families);
    if (usableSize(size))
        font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Worked out once per process: fonts installed later are not seen.
const std::optional<QString>& preferredSerif()
{
    static const std::optional<QString> family = installedFamily(FamilyRole::serif);
    return family;
}

} // namespace

std::optional<Design> designFromRawValue(QStringView text)
{
    for (const Design design : allDesigns)
        if (text == rawValue(design))
            return design;
    return std::nullopt;
}

QString rawValue(Design design)
{
    switch (design) {
    case Design::system:
        return u"system"_qs;
    case Design::serif:
        return u"serif"_qs;
    case Design::rounded:
        return u"rounded"_qs;
    case Design::monospaced:
        return u"monospaced"_qs;
    }
    return u"system"_qs;
}

const QStringList& candidateFamilies(FamilyRole role)
{
    return familyTable(role);
}

bool isInstalled(const QString& family)
{
    return !family.isEmpty() && installedFamilies().contains(family.toLower());
}

std::optional<QString> standInFamily(const QString& family)
{
    const auto found = standInTable().constFind(family.toLower());
    if (found == standInTable().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> resolvedFamily(const QString& family)
{
    if (isInstalled(family))
        return family;
    if (const auto standIn = standInFamily(family); standIn && isInstalled(*standIn))
        return standIn;
    return std::nullopt;
}

std::optional<QString> installedFamily(FamilyRole role)
{
    // Asked for every font a pass makes: worked out once, as the installed
    // families are.
    static const auto found = [] {
        std::array<std::optional<QString>, std::size_t(FamilyRole::emoji) + 1> first;
        for (std::size_t index = 0; index < first.size(); ++index)
            for (const QString& candidate : familyTable(FamilyRole(index)))
                if (!first[index] && isInstalled(candidate))
                    first[index] = candidate;
        return first;
    }();
    return found[std::size_t(role)];
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    const auto family = installedFamily(FamilyRole::sans);
    QFont font = makeFont(family ? *family : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), size);
    font.setWeight(weight);
    return font;
}

QFont monospacedSystemFont(qreal size, QFont::Weight weight)
{
    const auto family = installedFamily(FamilyRole::monospace);
    QFont font = makeFont(family ? *family : QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), size);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(weight);
    return font;
}

QFont applying(QFont::Weight weight, const QFont& font)
{
    if (weight >= QFont::DemiBold) {
        QFont bold = font;
        bold.setBold(true);
        return bold;
    }
    if (weight <= QFont::Light && font.bold()) {
        QFont regular = font;
        regular.setBold(false);
        return regular;
    }
    return font;
}

QFont applyingTraits(int traits, const QFont& font)
{
    QFont result = font;
    if (traits & bold)
        result.setBold(true);
    if (traits & italic)
        result.setItalic(true);
    return result;
}

QFont removingTraits(int traits, const QFont& font)
{
    QFont result = font;
    if (traits & bold)
        result.setBold(false);
    if (traits & italic)
        result.setItalic(false);
    return result;
}

QFont font(Design design, qreal size, QFont::Weight weight)
{
    switch (design) {
    case Design::system:
        return systemFont(size, weight);
    case Design::serif: {
        const QString family = systemSerif();
        if (isInstalled(family))
            return applying(weight, makeFont(family, size));
        return systemFont(size, weight);
    }
    case Design::rounded:
        // Linux has no rounded design of the system font: the system font it is.
        return systemFont(size, weight);
    case Design::monospaced: {
        const QString family = systemMonospaced();
        if (isInstalled(family)) {
            QFont result = applying(weight, makeFont(family, size));
            result.setStyleHint(QFont::Monospace);
            return result;
        }
        return monospacedSystemFont(size, weight);
    }
    }
    return systemFont(size, weight);
}

QFont serif(qreal size, QFont::Weight weight)
{
    return font(Design::serif, size, weight);
}
QFont rounded(qreal size, QFont::Weight weight)
{
    return font(Design::rounded, size, weight);
}
QFont monospaced(qreal size, QFont::Weight weight)
{
    return font(Design::monospaced, size, weight);
}

QFont named(const std::optional<QString>& family, qreal size, QFont::Weight weight)
{
    if (family && !family->isEmpty())
        if (const auto installed = resolvedFamily(*family))
            return applying(weight, makeFont(*installed, size));
    return font(Design::serif, size, weight);
}

QFont tabularDigits(const QFont& font)
{
    // Qt 6.4 cannot ask for OpenType features on a QFont (QFont::setFeature
    // arrives in 6.6), so the font is given back unchanged, as when no font can
    // be made. The Debian families Kelvo uses draw tabular digits by default.
    return font;
}

QFont withSize(qreal size, const QFont& font)
{
    if (!usableSize(size))
        return font;
    QFont result = font;
    result.setPointSizeF(size);
    return result;
}

QString systemSerif()
{
    if (const auto& preferred = preferredSerif())
        return *preferred;
    const QString family = systemFont(12).family();
    return family.isEmpty() ? u"Charter"_qs : family;
}

QString systemRounded()
{
    const QString family = systemFont(12).family();
    return family.isEmpty() ? u"SF Pro Text"_qs : family;
}

QString systemMonospaced()
{
    const QString family = monospacedSystemFont(12).family();
    return family.isEmpty() ? u"SF Mono"_qs : family;
}

} // namespace MarkdownEngine::MarkdownFont
