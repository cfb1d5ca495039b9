#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

namespace MarkdownEngine {

// The kinds of callout a block quote can carry ("> [!NOTE]"), in the order of
// menus and theme files.
enum class MarkdownCallout { note, tip, important, warning, caution };

namespace MarkdownCallouts {

inline constexpr MarkdownCallout allCases[] = {MarkdownCallout::note, MarkdownCallout::tip, MarkdownCallout::important,
                                               MarkdownCallout::warning, MarkdownCallout::caution};

QString rawValue(MarkdownCallout callout);   // "NOTE"
QString title(MarkdownCallout callout);      // "Note"
QString symbolName(MarkdownCallout callout); // "info.circle.fill"
QString cssColor(MarkdownCallout callout);   // "#4493f8", lower case as stored
QString marker(MarkdownCallout callout);     // "[!NOTE]"
// The built-in colour; theme-aware colours come from MarkdownEditorTheme::color(for:).
QColor color(MarkdownCallout callout);

// Reads a kind word with its aliases, lower-casing but not trimming; never
// fails: an unknown word is a note.
MarkdownCallout fromRawValue(QStringView word);

// The kind named by the first bracket pair of the text ("[!TIP]", "[! warn ]"),
// or nothing; an unknown word in a well-formed marker is nothing here.
std::optional<MarkdownCallout> detect(QStringView text);

// The fold sign written right after a marker ("[!TIP]- Folded" starts folded,
// "[!TIP]+" open): 1 when the text after the marker begins with "-" or "+"
// followed by a blank, a line break or nothing, else 0. It belongs to the
// marker, never to the title; Kelvo shows every callout open.
qsizetype foldSignLength(QStringView afterMarker);

} // namespace MarkdownCallouts

} // namespace MarkdownEngine
