/*
 * Supplies the default behaviour behind the host services: a fingerprint for a highlighter, the
 * stock bus names, a ready-made set of services and the reading of a diagram's fence language. The
 * default services are built from the do-nothing classes plus the plain highlighter, whose font
 * and background in turn feed the inherited fingerprint. Nothing is cached here, so each call
 * works its answer out again.
 */
#include "MarkdownEditorServices.h"
#include "MarkdownEngine/Core/KeyText.h"

#include <MarkdownEngine/Extensions/CodeFont.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>

#include <QtCore/QHashFunctions>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace MarkdownEngine {

namespace {

QString qualifiedTypeName(const std::type_info& type)
{
    // The demangler allocates its result with malloc, hence free rather than delete, and only
    // after QString has copied the text. On failure the raw type name is used and free gets a null
    // pointer, which it accepts.
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = status == 0 && demangled ? QString::fromUtf8(demangled) : QString::fromUtf8(type.name());
    std::free(demangled);
    return name;
}

using KeyText::decimalWithFraction;

} // namespace

QString SyntaxHighlighter::fingerprint() const
{
    const QFont font = codeFont();
    const QColor background = backgroundColor();
    // The seed is fixed at 0 so that equal colours hash alike. The spec is hashed too, which keeps
    // apart colours with the same RGBA held in different colour models.
    const size_t colorHash = qHashMulti(0, quint64(background.rgba64()), int(background.spec()));
    // Since the class is polymorphic, typeid(*this) gives the derived type, so two highlighters
    // with the same font and background still differ.
    return QStringList{qualifiedTypeName(typeid(*this)), font.family(), decimalWithFraction(font.pointSizeF()),
                       QString::number(colorHash)}
        .join(u'|');
}

QFont PlainTextSyntaxHighlighter::codeFont() const
{
    return regularCodeFont(12);
}

QColor PlainTextSyntaxHighlighter::backgroundColor() const
{
    return MarkdownEditorTheme::default_().codeBackground;
}

QString MarkdownEditorBus::name(const QString& suffix)
{
    return QString::fromUtf16(applicationIdentifierPrefix) + QStringLiteral(".bus.") + suffix;
}

MarkdownEditorBus MarkdownEditorBus::default_()
{
    // The values are matched to the struct's fields by position alone, and all have the same type:
    // a name added or moved here must move in the struct too, or later names land in the wrong
    // fields without a compile error.
    return MarkdownEditorBus{
        name(QStringLiteral("ApplyBold")),
        name(QStringLiteral("ApplyItalic")),
        name(QStringLiteral("ApplyHeading")),
        name(QStringLiteral("ApplyHighlight")),
        name(QStringLiteral("ApplyStrikethrough")),
        name(QStringLiteral("ApplyInlineCode")),
        name(QStringLiteral("ApplyBlockquote")),
        name(QStringLiteral("ApplyUnorderedList")),
        name(QStringLiteral("ApplyOrderedList")),
        name(QStringLiteral("ApplyLink")),
        name(QStringLiteral("ApplyCodeBlock")),
        name(QStringLiteral("ApplyHorizontalRule")),
        name(QStringLiteral("ApplyImage")),
        name(QStringLiteral("SelectionBoldDidChange")),
        name(QStringLiteral("SelectionItalicDidChange")),
        name(QStringLiteral("SelectionHighlightDidChange")),
        name(QStringLiteral("FindScrollToRange")),
        name(QStringLiteral("FindClearHighlights")),
        name(QStringLiteral("FindQuery")),
        name(QStringLiteral("FindResults")),
        name(QStringLiteral("ReplaceCurrent")),
        name(QStringLiteral("ReplaceAll")),
    };
}

MarkdownEditorServices MarkdownEditorServices::default_()
{
    // The resolver, spell checker and didEdit stay empty, so test them before use.
    MarkdownEditorServices services;
    services.images = std::make_shared<NoOpEmbeddedImageProvider>();
    services.syntaxHighlighter = std::make_shared<PlainTextSyntaxHighlighter>();
    services.latex = std::make_shared<NoOpLatexRenderer>();
    services.diagrams = std::make_shared<NoOpDiagramImageRenderer>();
    services.bus = MarkdownEditorBus::default_();
    return services;
}

std::optional<QString> MarkdownDiagramKind::kind(const std::optional<QString>& language)
{
    if (!language)
        return std::nullopt;
    const QString trimmed = language->trimmed();
    QString first;
    for (qsizetype index = 0; index < trimmed.size(); ++index) {
        if (trimmed[index] == u' ' || trimmed[index] == u'\t') {
            // Ends at the first space or tab after the word: "Mermaid dark" gives "Mermaid", which
            // is lowercased below and matches.
            if (!first.isEmpty())
                break;
            continue;
        }
        first += trimmed[index];
    }
    if (first.isEmpty())
        return std::nullopt;
    const QString lower = first.toLower();
    if (lower == u"mermaid" || lower == u"mmd")
        return QStringLiteral("mermaid");
    return std::nullopt;
}

} // namespace MarkdownEngine
