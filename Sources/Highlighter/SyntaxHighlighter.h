#pragma once

#include <Highlighter/SyntaxLanguage.h>
#include <Highlighter/SyntaxPalette.h>

#include <Platform/Text/AttributedText.h>

#include <QtGui/QFont>

#include <optional>

namespace Highlighter {

// Colours one piece of fenced code by the language its label names. A pure
// computation on the caller's thread.
class SyntaxHighlighter {
public:
    SyntaxHighlighter(SyntaxPalette palette, QFont font, int tabWidth);

    SyntaxPalette palette;
    QFont font;
    int tabWidth; // columns per tab stop; below 1 leaves tabs as they are

    // The code with its tabs expanded, all in `font`, each character in the
    // colour of its token kind (or plain). Nothing for empty code or a label
    // that resolves to plain text, so the caller keeps its own fallback.
    std::optional<Platform::AttributedText> attributedCode(const QString& code,
                                                           const std::optional<QString>& language) const;

    QColor color(SyntaxTokenKind kind) const { return palette.color(kind); }

    static const SyntaxLanguage& language(const std::optional<QString>& label);
    static QString displayName(const std::optional<QString>& label);

private:
    QString expanded(const QString& text) const;
};

} // namespace Highlighter
