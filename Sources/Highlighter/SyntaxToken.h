#pragma once

#include <Platform/Core/TextRange.h>

namespace Highlighter {

// What a piece of code is, for its colour. No scanning rule makes
// operatorSign, but palettes still carry a colour for it.
enum class SyntaxTokenKind {
    keyword,
    type,
    function,
    string,
    number,
    comment,
    attribute,
    constant,
    operatorSign,
    tag,
    insertion,
    deletion,
};

// A coloured piece of the scanned text; the range is in UTF-16 units.
struct SyntaxToken {
    Platform::TextRange range;
    SyntaxTokenKind kind = SyntaxTokenKind::keyword;

    friend bool operator==(const SyntaxToken&, const SyntaxToken&) = default;
};

} // namespace Highlighter
