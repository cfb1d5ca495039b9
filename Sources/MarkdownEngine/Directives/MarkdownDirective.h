#pragma once

#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/Parser/DirectiveArguments.h>

#include <Platform/Core/TextRange.h>
#include <Platform/Text/TextAttributes.h>

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace MarkdownEngine {

// What a directive is styled in.
class DirectiveContext {
public:
    DirectiveContext(MarkdownEditorTheme theme, QFont inheritedFont, bool isActive, QChar marker)
        : m_theme(std::move(theme))
        , m_inheritedFont(std::move(inheritedFont))
        , m_isActive(isActive)
        , m_marker(marker)
    {
    }

    const MarkdownEditorTheme& theme() const { return m_theme; }
    // The font before the directive acts; relative sizes are measured against it.
    const QFont& inheritedFont() const { return m_inheritedFont; }
    bool isActive() const { return m_isActive; }
    QChar marker() const { return m_marker; }

private:
    MarkdownEditorTheme m_theme;
    QFont m_inheritedFont;
    bool m_isActive;
    QChar m_marker;
};

// Font traits a directive converts its text to, as one mask.
namespace DirectiveFontTraits {
inline constexpr int italic = 0x1;
inline constexpr int bold = 0x2;
inline constexpr int unbold = 0x4;
} // namespace DirectiveFontTraits

// How a directive changes the font of its text.
struct DirectiveFontTransform {
    struct Absolute {
        double points = 0;
        friend bool operator==(const Absolute&, const Absolute&) = default;
    };
    struct Scale {
        double factor = 1; // of the starting font's point size
        friend bool operator==(const Scale&, const Scale&) = default;
    };
    using Size = std::variant<Absolute, Scale>;

    // A size outside these bounds, or not finite, is never applied: it comes from a note.
    static constexpr double minimumPointSize = 1;
    static constexpr double maximumPointSize = 1000;
    static bool isUsablePointSize(double points);

    std::optional<Size> size;
    std::optional<int> traits; // DirectiveFontTraits
    std::optional<QString> familyName;
    // When set, replaces everything above.
    std::function<QFont(const QFont&)> custom;

    static DirectiveFontTransform inherit() { return {}; }

    QFont apply(const QFont& font) const;
};

// The look a directive asks for.
struct DirectiveStyle {
    DirectiveFontTransform font;
    Platform::TextAttributes attributes;

    static DirectiveStyle inherit() { return {}; }
};

// How a directive's marker may be shown.
struct DirectivePresentation {
    struct Symbol {
        QString name;
        std::optional<QColor> tint;
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };
    struct Text {
        QString text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        QString name;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Literal {
        friend bool operator==(const Literal&, const Literal&) = default;
    };

    std::variant<Symbol, Text, Image, Literal> value;

    friend bool operator==(const DirectivePresentation&, const DirectivePresentation&) = default;
};

// Where a directive's parts lie. Nothing in the engine builds or reads it.
struct DirectiveMatch {
    QString nodeID;
    Platform::TextRange range;
    Platform::TextRange nameRange;
    Platform::TextRange argumentsRange;
    Platform::TextRange bodyRange;
    QList<Platform::TextRange> markers;
    Platform::TextRange contentRange;
    bool parsesContent = false;

    friend bool operator==(const DirectiveMatch&, const DirectiveMatch&) = default;
};

// A directive: a named piece of note text that changes its own look.
class MarkdownDirective {
public:
    virtual ~MarkdownDirective() = default;

    virtual QString identifier() const = 0;
    virtual DirectiveSyntax syntax() const = 0;
    virtual DirectiveStyle style(const DirectiveContext& context, const DirectiveArguments& arguments) const = 0;
    virtual std::optional<DirectivePresentation> presentation(const DirectiveContext&, const DirectiveArguments&) const
    {
        return std::nullopt;
    }
    // The directive's HTML around HTML already made from its body.
    virtual QString html(const DirectiveArguments&, const QString& body) const { return body; }

    // Named after the identifier, inline, marker ":", no parameters, body not parsed.
    static DirectiveSyntax defaultSyntax(const QString& identifier);
};

using MarkdownDirectivePointer = std::shared_ptr<const MarkdownDirective>;

// Base for a directive type that names itself with `static QString typeIdentifier()`:
// the instance identifier and the default syntax follow from it.
template <typename Derived> class MarkdownDirectiveType : public MarkdownDirective {
public:
    QString identifier() const override { return Derived::typeIdentifier(); }
    DirectiveSyntax syntax() const override { return defaultSyntax(Derived::typeIdentifier()); }
};

} // namespace MarkdownEngine
