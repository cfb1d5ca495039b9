#pragma once

#include <Highlighter/SyntaxToken.h>

#include <QtGui/QColor>
#include <QtGui/QPalette>

#include <optional>

namespace Highlighter {

// The colour of plain code and of each token kind.
struct SyntaxPalette {
    QColor plain;
    QColor keyword;
    QColor type;
    QColor function;
    QColor string;
    QColor number;
    QColor comment;
    QColor attribute;
    QColor constant;
    QColor operatorSign;
    QColor tag;
    QColor insertion;
    QColor deletion;

    QColor color(SyntaxTokenKind kind) const;

    // Shared palettes, made once on first use.
    static const SyntaxPalette& light();
    static const SyntaxPalette& dark();

    // No appearance gives light; a palette whose window colour is dark gives dark.
    static const SyntaxPalette& forAppearance(const std::optional<QPalette>& appearance);

    friend bool operator==(const SyntaxPalette&, const SyntaxPalette&) = default;
};

} // namespace Highlighter
