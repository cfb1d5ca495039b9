#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <optional>

namespace MarkdownEngine {

// The engine's font factory. Every operation gives a usable font: a missing
// family falls back step by step to one the system always has. Sizes are
// points; weights are QFont weights (semibold is QFont::DemiBold).
namespace MarkdownFont {

enum class Design { system, serif, rounded, monospaced };

// Exactly "system", "serif", "rounded", "monospaced" (case matters).
std::optional<Design> designFromRawValue(QStringView text);
QString rawValue(Design design);
inline constexpr Design allDesigns[] = {Design::system, Design::serif, Design::rounded, Design::monospaced};

QFont font(Design design, qreal size, QFont::Weight weight = QFont::Normal);
QFont serif(qreal size, QFont::Weight weight = QFont::Normal);
QFont rounded(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospaced(qreal size, QFont::Weight weight = QFont::Normal);

// The named family (or its Debian stand-in), else the serif design's font (an unknown family falls back
// to serif first, to the system font only after that).
QFont named(const std::optional<QString>& family, qreal size, QFont::Weight weight = QFont::Normal);

// Switches only the bold trait: semibold and heavier make the font bold; light
// and lighter make a bold font regular; other weights leave it unchanged.
QFont applying(QFont::Weight weight, const QFont& font);

// Font traits that can be added or removed as a whole.
enum Trait { bold = 0x1, italic = 0x2 };
QFont applyingTraits(int traits, const QFont& font);
QFont removingTraits(int traits, const QFont& font);

// The same font with fixed-width (tabular) digits.
QFont tabularDigits(const QFont& font);
// The same font at another size; the font unchanged when the size is unusable.
QFont withSize(qreal size, const QFont& font);

// The system font (sans) and the system monospaced font at a size and weight.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospacedSystemFont(qreal size, QFont::Weight weight = QFont::Normal);

// Family names for the settings and for export.
QString systemSerif();
QString systemRounded();
QString systemMonospaced();

// Families tried, in order, for each kind of text: the design's own names first,
// then the Debian fonts Kelvo depends on.
enum class FamilyRole { serif, sans, monospace, maths, cjk, emoji };
const QStringList& candidateFamilies(FamilyRole role);
// The first installed family of the role, or nothing.
std::optional<QString> installedFamily(FamilyRole role);
// Exact (case-insensitive) membership in the installed families, read once per
// process: never the font system's substitution, which answers for any name.
bool isInstalled(const QString& family);

// The design's named families that Debian lacks each have a Debian stand-in
// (Georgia: DejaVu Serif, Menlo: DejaVu Sans Mono, the CJK families: Noto CJK).
std::optional<QString> standInFamily(const QString& family);
// The family when installed, else its stand-in when that is installed, else nothing.
std::optional<QString> resolvedFamily(const QString& family);

} // namespace MarkdownFont

} // namespace MarkdownEngine
