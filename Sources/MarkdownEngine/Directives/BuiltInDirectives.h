#pragma once

#include <MarkdownEngine/Directives/MarkdownDirective.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

namespace MarkdownEngine {

// "font": changes the size, family, weight, slant or monospacing of its text.
class FontDirective final : public MarkdownDirectiveType<FontDirective> {
public:
    static QString typeIdentifier() { return QStringLiteral("font"); }

    DirectiveSyntax syntax() const override;
    DirectiveStyle style(const DirectiveContext& context, const DirectiveArguments& arguments) const override;
    QString html(const DirectiveArguments& arguments, const QString& body) const override;

    // The code font at the size of the font given.
    static QFont monospacedFont(const QFont& font);
};

// "color": colours its text, or paints behind it.
class ColorDirective final : public MarkdownDirectiveType<ColorDirective> {
public:
    static QString typeIdentifier() { return QStringLiteral("color"); }

    DirectiveSyntax syntax() const override;
    DirectiveStyle style(const DirectiveContext& context, const DirectiveArguments& arguments) const override;
    QString html(const DirectiveArguments& arguments, const QString& body) const override;
};

namespace BuiltInDirectives {
// A new list: FontDirective, then ColorDirective.
QList<MarkdownDirectivePointer> all();
} // namespace BuiltInDirectives

// The colour reader of the "color" directive: six or eight hexadecimal digits ("#"
// optional), "rgb(r, g, b)" with components 0 to 255, or a colour name of its own
// table (not the text-colour table). Blanks around and letter case are ignored.
std::optional<QColor> directiveColor(const std::optional<QString>& spec);

// Escapes & < > " ' so a value cannot leave an HTML attribute.
QString escapedForHtmlAttribute(const QString& text);

} // namespace MarkdownEngine
