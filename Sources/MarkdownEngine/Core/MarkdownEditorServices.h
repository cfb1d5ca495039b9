#pragma once

#include <Platform/Core/TextRange.h>
#include <Platform/Text/AttributedText.h>

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class SpellChecker;
}

// What the editor engine asks of its host: wiki links, images, code colouring, maths,
// diagrams and spell checking. The engine calls every service on the main thread; a service that
// works in the background answers at once and announces a finished picture under
// markdownAttachmentReady.

namespace MarkdownEngine {

// What a wiki link points to.
struct MarkdownLinkResolution {
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QUrl> url;
    std::optional<QString> anchor; // the heading inside the target
    std::optional<QString> badge;
    bool exists = false;

    static MarkdownLinkResolution missing() { return {}; }
    friend bool operator==(const MarkdownLinkResolution&, const MarkdownLinkResolution&) = default;
};

struct EmbeddedImageRequest {
    QString name; // the image's name or path as the note gives it
    std::optional<QString> id;
    std::optional<double> requestedWidth;

    friend bool operator==(const EmbeddedImageRequest&, const EmbeddedImageRequest&) = default;
};

struct EmbeddedImageInfo {
    QImage image;
    QSizeF size; // the size to show it at
    std::optional<QString> error;
};

struct LatexRenderResult {
    QImage image;
    QSizeF size;
    double baselineOffset = 0; // from the text baseline, when placed inline
};

enum class LatexRenderMode { inline_, display };

class WikiLinkResolver {
public:
    virtual ~WikiLinkResolver() = default;
    virtual MarkdownLinkResolution resolve(const QString&) const { return MarkdownLinkResolution::missing(); }
    // Stays equal as long as resolve would answer the same. The engine reads only this.
    virtual QString fingerprint() const { return QStringLiteral("none"); }
};

class EmbeddedImageProvider {
public:
    virtual ~EmbeddedImageProvider() = default;
    // An answer with an error counts as no image.
    virtual std::optional<EmbeddedImageInfo> image(const EmbeddedImageRequest&) { return std::nullopt; }
    virtual void invalidate(const EmbeddedImageRequest&) { }
};

// The code-colouring service (the colouring module has a scanner of the same name).
class SyntaxHighlighter {
public:
    virtual ~SyntaxHighlighter() = default;
    virtual QFont codeFont() const { return QFont(); }
    virtual QColor backgroundColor() const { return QColor(); }
    virtual std::optional<Platform::AttributedText> highlightedCode(const QString& /*code*/,
                                                                    const std::optional<QString>& /*language*/) const
    {
        return std::nullopt;
    }
    // By default: the type's qualified name, "|", the code font's family, "|", its point
    // size with a fraction, "|", and a hash of the background colour.
    virtual QString fingerprint() const;
    // False while the first colouring would have to load something slow (a
    // script engine): the editor then shows the code plain and colours it
    // after the first paint.
    virtual bool isReady() const { return true; }
};

class LatexRenderer {
public:
    virtual ~LatexRenderer() = default;
    virtual std::optional<LatexRenderResult> render(const QString&, LatexRenderMode) { return std::nullopt; }
};

class DiagramImageRenderer {
public:
    virtual ~DiagramImageRenderer() = default;
    // The image is used even when an error is given.
    virtual std::optional<EmbeddedImageInfo> render(const QString&, const QString& /*kind*/) { return std::nullopt; }
};

// The do-nothing versions.
class NoOpWikiLinkResolver final : public WikiLinkResolver { };
class NoOpEmbeddedImageProvider final : public EmbeddedImageProvider { };
class NoOpLatexRenderer final : public LatexRenderer { };
class NoOpDiagramImageRenderer final : public DiagramImageRenderer { };

// Colours nothing.
class PlainTextSyntaxHighlighter final : public SyntaxHighlighter {
public:
    QFont codeFont() const override;         // the regular code font at 12 points
    QColor backgroundColor() const override; // the default theme's code background, now
    std::optional<Platform::AttributedText> highlightedCode(const QString&,
                                                            const std::optional<QString>&) const override
    {
        return std::nullopt;
    }
};

// Notification names carried with the services; nothing posts or observes them.
struct MarkdownEditorBus {
    std::optional<QString> applyBoldRequest;
    std::optional<QString> applyItalicRequest;
    std::optional<QString> applyHeadingRequest;
    std::optional<QString> applyHighlightRequest;
    std::optional<QString> applyStrikethroughRequest;
    std::optional<QString> applyInlineCodeRequest;
    std::optional<QString> applyBlockquoteRequest;
    std::optional<QString> applyUnorderedListRequest;
    std::optional<QString> applyOrderedListRequest;
    std::optional<QString> applyLinkRequest;
    std::optional<QString> applyCodeBlockRequest;
    std::optional<QString> applyHorizontalRuleRequest;
    std::optional<QString> applyImageRequest;
    std::optional<QString> selectionBoldDidChange;
    std::optional<QString> selectionItalicDidChange;
    std::optional<QString> selectionHighlightDidChange;
    std::optional<QString> findScrollToRange;
    std::optional<QString> findClearHighlights;
    std::optional<QString> findQuery;
    std::optional<QString> findResults;
    std::optional<QString> replaceCurrent;
    std::optional<QString> replaceAll;

    static MarkdownEditorBus default_();
    // The application's identifier prefix, ".bus." and the suffix.
    static QString name(const QString& suffix);

    friend bool operator==(const MarkdownEditorBus&, const MarkdownEditorBus&) = default;
};

// The application's identifier prefix, which names its queues and bus notifications.
inline constexpr char16_t applicationIdentifierPrefix[] = u"org.kelvo.Kelvo";

// Posted by a renderer when a picture it draws in the background is ready.
inline constexpr char16_t markdownAttachmentReady[] = u"KelvoMarkdownAttachmentReady";

struct MarkdownEditorServices {
    std::shared_ptr<WikiLinkResolver> wikiLinks; // none by default
    std::shared_ptr<EmbeddedImageProvider> images;
    std::shared_ptr<SyntaxHighlighter> syntaxHighlighter;
    std::shared_ptr<LatexRenderer> latex;
    std::shared_ptr<DiagramImageRenderer> diagrams;
    // Shared by every editor of the process; none checks nothing.
    std::shared_ptr<Platform::SpellChecker> spellChecker;
    MarkdownEditorBus bus;
    // Kept, never called by the engine: (text view, edited range, change in length).
    std::function<void(QObject*, Platform::TextRange, int)> didEdit;

    // No resolver, the do-nothing image, maths and diagram services, and a
    // highlighter that colours nothing. Made afresh on each call.
    static MarkdownEditorServices default_();
};

namespace MarkdownDiagramKind {
// "mermaid" when the fence language's first word is "mermaid" or "mmd" (any case); else nothing.
std::optional<QString> kind(const std::optional<QString>& language);
} // namespace MarkdownDiagramKind

} // namespace MarkdownEngine
