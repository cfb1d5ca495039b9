#pragma once

#include <array>
#include <span>

namespace KelvoMath::TeXSymbolData {

// One named symbol: the command name (without the backslash) and the text drawn for it.
struct Entry {
    const char* name;
    const char16_t* glyph;
};

extern const std::span<const Entry> greekLower;
extern const std::span<const Entry> greekUpper;
extern const std::span<const Entry> binaryOperators;
extern const std::span<const Entry> relations;
extern const std::span<const Entry> arrows;
extern const std::span<const Entry> delimiters;
extern const std::span<const Entry> misc;
extern const std::span<const Entry> accents;
extern const std::span<const Entry> integralOperators;
extern const std::span<const Entry> bigOperators;
extern const std::span<const Entry> namedOperatorsWithLimits;
extern const std::span<const Entry> functionNames;

// Names of the delimiters that close.
extern const std::span<const char* const> closingDelimiters;

// A glyph and the one Unicode has for it negated ("=" and "≠").
struct Negation {
    const char16_t* glyph;
    const char16_t* negated;
};
extern const std::span<const Negation> negations;

// Space in mu (eighteenths of an em) between a left atom class and a right one, indexed by
// TeXAtomClass in declaration order: ordinary, binary, relation, opening, closing,
// punctuation, largeOperator, inner.
extern const std::array<std::array<int, 8>, 8> spacingMu;

} // namespace KelvoMath::TeXSymbolData
