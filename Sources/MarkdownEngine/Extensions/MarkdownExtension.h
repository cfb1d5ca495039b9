#pragma once

#include <Platform/Text/TextAttributes.h>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <memory>
#include <optional>

namespace MarkdownEngine {

struct MarkdownEditorTheme;

// How an inline extension is delimited. The flags state how a span scanner should
// treat the delimiters; the inline parser applies fixed rules of its own.
struct InlineSyntax {
    QString open;
    QString close;
    bool parsesContent = true;
    bool requiresNonEmptyContent = true;
    bool rejectsOpenerRun = true;
    bool rejectsCloserRun = true;

    friend bool operator==(const InlineSyntax&, const InlineSyntax&) = default;
};

// How a block extension is fenced.
struct BlockSyntax {
    QString fence;                  // the text a fence line begins with
    bool documentStartOnly = false; // may only open at the very start of the note

    friend bool operator==(const BlockSyntax&, const BlockSyntax&) = default;
};

// A named addition to the Markdown dialect that an editor can switch on or off.
class MarkdownExtension {
public:
    virtual ~MarkdownExtension() = default;

    virtual QString identifier() const = 0;
    virtual std::optional<InlineSyntax> inlineSyntax() const { return std::nullopt; }
    virtual std::optional<BlockSyntax> blockSyntax() const { return std::nullopt; }
    // The attributes the extension's content gets in the editor.
    virtual Platform::TextAttributes contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const;
    // The content's HTML form, given the content already made HTML.
    virtual QString html(const QString& content) const { return content; }
};

using MarkdownExtensionPointer = std::shared_ptr<const MarkdownExtension>;

class HighlightExtension final : public MarkdownExtension {
public:
    static QString staticIdentifier() { return QStringLiteral("highlight"); }
    QString identifier() const override { return staticIdentifier(); }
    std::optional<InlineSyntax> inlineSyntax() const override;
    Platform::TextAttributes contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const override;
    QString html(const QString& content) const override;
};

class StrikethroughExtension final : public MarkdownExtension {
public:
    static QString staticIdentifier() { return QStringLiteral("strikethrough"); }
    QString identifier() const override { return staticIdentifier(); }
    std::optional<InlineSyntax> inlineSyntax() const override;
    Platform::TextAttributes contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const override;
    QString html(const QString& content) const override;
};

class ContainerExtension final : public MarkdownExtension {
public:
    // Clear means: take the theme's note callout colour, else its code background.
    explicit ContainerExtension(QColor backgroundColor = QColor(Qt::transparent))
        : backgroundColor(backgroundColor)
    {
    }

    static QString staticIdentifier() { return QStringLiteral("container"); }
    QString identifier() const override { return staticIdentifier(); }
    std::optional<BlockSyntax> blockSyntax() const override;
    Platform::TextAttributes contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const override;
    QString html(const QString& content) const override;

    QColor backgroundColor;
};

class FootnoteExtension final : public MarkdownExtension {
public:
    static QString staticIdentifier() { return QStringLiteral("footnote"); }
    QString identifier() const override { return staticIdentifier(); }
    Platform::TextAttributes contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const override;
    QString html(const QString& content) const override;
};

class FrontMatterExtension final : public MarkdownExtension {
public:
    static QString staticIdentifier() { return QStringLiteral("frontMatter"); }
    QString identifier() const override { return staticIdentifier(); }
    std::optional<BlockSyntax> blockSyntax() const override;
    Platform::TextAttributes contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const override;
    QString html(const QString& content) const override;
};

namespace MarkdownExtensions {
// A new list of the five built-ins: highlight, strikethrough, container (clear
// background), footnote, front matter.
QList<MarkdownExtensionPointer> builtIn();
inline QList<MarkdownExtensionPointer> default_()
{
    return builtIn();
}
} // namespace MarkdownExtensions

} // namespace MarkdownEngine
