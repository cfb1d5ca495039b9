#pragma once

#include <KelvoMath/TeXModel.h>

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace KelvoMath {

// The named symbols, the closing delimiter names and the spacing between atom classes.
// Each table is built once on first use (thread-safe static initialization) and never
// changes afterwards, so any thread may read it.
namespace TeXSymbolTable {

const QHash<QString, TeXSymbol>& symbols();
const QSet<QString>& closingDelimiters();

// The glyph negated as "\not" draws it: the precomposed character where
// Unicode has one ("≠", "∉"), else the glyph struck through by a long
// solidus overlay (U+0338).
QString negated(const QString& glyph);

// Space in mu (eighteenths of an em) between an atom of class `left` and a following atom
// of class `right`; the same in every style.
int spacing(TeXAtomClass left, TeXAtomClass right);

} // namespace TeXSymbolTable

} // namespace KelvoMath
