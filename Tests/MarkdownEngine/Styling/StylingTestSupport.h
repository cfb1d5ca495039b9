#pragma once

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <QtCore/QStringList>
#include <QtGui/QImage>

namespace StylingTest {

using namespace MarkdownEngine;

inline QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Renders every formula except "bad"; draws every diagram.
struct FakeLatex : LatexRenderer {
    std::optional<LatexRenderResult> render(const QString& source, LatexRenderMode) override
    {
        if (source == u"bad")
            return std::nullopt;
        return LatexRenderResult{whiteImage(30, 10), QSizeF(30, 10), -2};
    }
};

struct FakeDiagrams : DiagramImageRenderer {
    int calls = 0;
    std::optional<EmbeddedImageInfo> render(const QString&, const QString&) override
    {
        ++calls;
        return EmbeddedImageInfo{whiteImage(400, 200), QSizeF(400, 200), std::nullopt};
    }
};

inline std::shared_ptr<MarkdownEditorAttachmentFactory> makeFactory(std::shared_ptr<FakeDiagrams> diagrams = nullptr)
{
    MarkdownEditorServices services = MarkdownEditorServices::default_();
    services.latex = std::make_shared<FakeLatex>();
    services.diagrams = diagrams ? diagrams : std::make_shared<FakeDiagrams>();
    return std::make_shared<MarkdownEditorAttachmentFactory>(services);
}

inline MarkdownEditorConfiguration testConfiguration()
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.theme = MarkdownEditorTheme::light();
    return config;
}

inline MarkdownASTStyler::Request request(const QString& text, MarkdownSourceEditorState selection,
                                          MarkdownEditorConfiguration config = testConfiguration(),
                                          std::shared_ptr<MarkdownEditorAttachmentFactory> factory = makeFactory())
{
    return MarkdownASTStyler::Request(MarkdownDocument::parse(text), std::move(selection),
                                      std::move(config), std::move(factory));
}

inline QString colorName(const QColor& color)
{
    if (color.alpha() == 0)
        return QStringLiteral("clear");
    const MarkdownEditorTheme& theme = MarkdownEditorTheme::light();
    const std::pair<const char*, QColor> named[] = {
        {"bodyText", theme.bodyText}, {"mutedText", theme.mutedText}, {"disabledText", theme.disabledText},
        {"headingMarker", theme.headingMarker}, {"marker", theme.marker}, {"tag", theme.tag},
        {"quoteBar", theme.quoteBar}, {"latexInk", theme.latexLightModeText}};
    for (const auto& [name, value] : named)
        if (value == color)
            return QString::fromLatin1(name);
    return color.name(QColor::HexArgb);
}

// "font(15 b i)", "fg=marker", "para(indent 24/0)", "Kelvo.role=fence"…
inline QString describe(const Platform::TextAttributes& attributes)
{
    QStringList parts;
    for (const auto& [key, value] : attributes) {
        const QString name = key.name();
        QString shown = std::visit(
            [](const auto& v) -> QString {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, bool>)
                    return v ? QStringLiteral("true") : QStringLiteral("false");
                else if constexpr (std::is_same_v<V, qint64>)
                    return QString::number(v);
                else if constexpr (std::is_same_v<V, double>)
                    return QString::number(v, 'f', 1);
                else if constexpr (std::is_same_v<V, QString>)
                    return v;
                else if constexpr (std::is_same_v<V, QColor>)
                    return colorName(v);
                else if constexpr (std::is_same_v<V, QFont>)
                    return QString::number(v.pointSizeF(), 'f', 2) + QString(v.bold() ? " bold" : "")
                        + QString(v.italic() ? " italic" : "");
                else if constexpr (std::is_same_v<V, Platform::TextParagraphStyle>)
                    return QStringLiteral("indent %1/%2").arg(v.firstLineHeadIndent()).arg(v.headIndent());
                else if constexpr (std::is_same_v<V, Platform::TextAttachmentPointer>)
                    return QStringLiteral("picture");
                else
                    return QStringLiteral("…");
            },
            value);
        parts.append(name + u'=' + shown);
    }
    return parts.join(u", ");
}

// One line per fragment, in store order: "heading 0+8 p5 {…}", hidden ones marked.
inline QString dump(const std::vector<MarkdownEditorFragment>& fragments, const QString& text)
{
    QStringList lines;
    for (const MarkdownEditorFragment& fragment : fragments) {
        const QString covered = text.mid(fragment.range.location, fragment.range.length).replace(QChar(u'\n'), QStringLiteral("⏎"));
        lines.append(QStringLiteral("%1 %2+%3 p%4%5 \"%6\" {%7}")
                         .arg(MarkdownEditorFragmentRoles::rawValue(fragment.role))
                         .arg(fragment.range.location)
                         .arg(fragment.range.length)
                         .arg(fragment.priority)
                         .arg(fragment.isHidden ? QStringLiteral(" hidden") : QString())
                         .arg(covered.left(24))
                         .arg(describe(fragment.attributes)));
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace StylingTest
