/*
 * Gives the inline styling tests a fixed environment and a text form for its results. Note::marked
 * splits a marked string into text and caret, InlineSetup turns both into a styler environment
 * with fake formula and image services, and its style() parses the note and collects the fragments
 * of its blocks. dump() then writes these as lines that a test can compare with a literal. Colours
 * are named by the light theme, which lightConfiguration() also sets, so the two have to stay in
 * step.
 */
#pragma once

#include <MarkdownEngine/MarkdownTextColor.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h>

#include <Platform/Core/Strings.h>

#include <Support/AttributeDump.h>

#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <optional>

// Shared by the inline styler's tests: a note written with its caret as "‸",
// an environment whose markers show on the caret's line only, and fragments
// dumped one line each.
namespace InlineTest {

using namespace MarkdownEngine;
using Platform::TextRange;

// The fill is needed because a QImage made from a size and a format starts with undefined pixels.
inline QImage blankImage(QSizeF size)
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// "bad" cannot be rendered; "tall" is 50 high; everything else 30 by 10.
struct FakeLatex : LatexRenderer {
    // Counts failed renders too, since it goes up before the source is looked at.
    int calls = 0;
    std::optional<LatexRenderResult> render(const QString& source, LatexRenderMode) override
    {
        ++calls;
        if (source == u"bad")
            return std::nullopt;
        // The picture and the reported size are the same, so the goldens can expect kern=30.00 for
        // an ordinary formula and kern=40.00 for "tall".
        const QSizeF size = source == u"tall" ? QSizeF(40, 50) : QSizeF(30, 10);
        return LatexRenderResult{blankImage(size), size, -2};
    }
};

// Only "pic.png" exists.
struct FakeImages : EmbeddedImageProvider {
    // Names in the order they were asked for, misses included.
    QStringList asked;
    std::optional<EmbeddedImageInfo> image(const EmbeddedImageRequest& request) override
    {
        asked.append(request.name);
        if (request.name != u"pic.png")
            return std::nullopt;
        return EmbeddedImageInfo{blankImage(QSizeF(100, 50)), QSizeF(100, 50), std::nullopt};
    }
};

// Sets the light theme explicitly, so the colour names in the dumps do not hang on the default
// configuration's theme.
inline MarkdownEditorConfiguration lightConfiguration()
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.theme = MarkdownEditorTheme::light();
    return config;
}

// A note written with "‸" where the caret stands (none: no caret).
struct Note {
    QString text;
    // Offset in UTF-16 units into the text after the caret sign is taken out, so it can be as
    // large as the text's length.
    std::optional<qsizetype> caret;

    // For "x $a‸+b$ y" the sign is found at 4, giving the text "x $a+b$ y" and caret 4, between
    // "a" and "+". Only the first sign is removed; a second one would stay in the text.
    static Note marked(QString text)
    {
        const qsizetype caret = text.indexOf(u'‸');
        if (caret < 0)
            return {text, std::nullopt};
        text.remove(caret, 1);
        return {text, caret};
    }
};

struct InlineSetup {
    MarkdownEditorConfiguration config = lightConfiguration();
    // Both fakes are held by shared pointer, so a test can read what they recorded after the
    // styler has used them.
    std::shared_ptr<FakeLatex> latex = std::make_shared<FakeLatex>();
    std::shared_ptr<FakeImages> images = std::make_shared<FakeImages>();
    // When false, the environment gets a null attachment factory, and formulas and images stay
    // text.
    bool withAttachments = true;

    // Markers show on the caret's line only; a formula shows its source only
    // with the caret strictly inside it.
    MarkdownInlineStyler::Environment environment(const Note& note) const
    {
        MarkdownEditorServices services = MarkdownEditorServices::default_();
        services.latex = latex;
        services.images = images;
        const QFont font = config.bodyFont();
        // The two predicates start out as answering no, which is the state of a note without a
        // caret: markers hidden and formulas drawn.
        MarkdownInlineStyler::Environment result{
            config,
            config.extensionRegistry(),
            font,
            Platform::TextAttributes{{Platform::TextAttribute::font, font},
                                     {Platform::TextAttribute::foregroundColor, config.theme.bodyText}},
            [](TextRange) { return false; },
            [](TextRange) { return false; },
            withAttachments ? std::make_shared<MarkdownEditorAttachmentFactory>(services) : nullptr,
            720};
        if (note.caret) {
            // The line and the caret are captured by value, because the environment is returned
            // and may be used after the note is gone.
            const TextRange line = Platform::lineRange(note.text, *note.caret);
            result.showsMarkers = [line](TextRange range) { return range.intersects(line); };
            const qsizetype caret = *note.caret;
            // Strict on both sides: for a formula at 2..7, carets 3 to 6 reveal it, while 2 and 7
            // do not.
            result.revealsFormula = [caret](TextRange range) { return range.location < caret && caret < range.end(); };
        }
        return result;
    }

    // The fragments of every block's inline spans, block after block.
    MarkdownInlineStyler::Fragments style(const Note& note) const
    {
        const MarkdownDocument document = MarkdownDocument::parse(note.text, config.parseOptions());
        const MarkdownInlineStyler::Environment env = environment(note);
        MarkdownInlineStyler::Fragments result;
        for (const auto& block : document.blocks()) {
            // One environment serves all blocks, so the caret's line is worked out once for the
            // whole note.
            auto made = MarkdownInlineStyler().fragments(block->inlines(), env);
            result.insert(result.end(), made.begin(), made.end());
        }
        return result;
    }
};

inline QString colorName(const QColor& color)
{
    // Comes first because the loops below would otherwise look for a name by the colour channels
    // of something that cannot be seen.
    if (color.alpha() == 0)
        return QStringLiteral("clear");
    const MarkdownEditorTheme& theme = MarkdownEditorTheme::light();
    const std::pair<const char*, QColor> named[] = {{"bodyText", theme.bodyText},
                                                    {"disabledText", theme.disabledText},
                                                    {"marker", theme.marker},
                                                    {"link", theme.link},
                                                    {"incompleteLink", theme.incompleteLink},
                                                    {"codeBackground", theme.codeBackground},
                                                    {"highlight", theme.highlightColor},
                                                    {"strike", theme.strikethroughColor},
                                                    {"latexInk", theme.latexLightModeText},
                                                    {"darkLatexInk", MarkdownEditorTheme::dark().latexDarkModeText}};
    // The text colours need an exact match, alpha included, and take precedence over the theme's
    // names.
    for (const MarkdownTextColor textColor : MarkdownTextColors::allCases)
        if (MarkdownTextColors::color(textColor) == color)
            return MarkdownTextColors::rawValue(textColor);
    // The first match wins, so theme colours with equal channels share the earlier name. This is
    // why the goldens show a revealed formula's ink as bodyText and not as latexInk.
    for (const auto& [name, value] : named) {
        if (value.rgb() != color.rgb())
            continue;
        QString result = QString::fromLatin1(name);
        if (color.alpha() != value.alpha())
            result += u'@' + QString::number(color.alphaF(), 'f', 2);
        return result;
    }
    return color.name(QColor::HexArgb);
}

inline QString fontName(const QFont& font)
{
    QStringList parts;
    // Only the monospaced family is named. Any other family is left out of the dump, so a test
    // that cares about it has to read the QFont itself.
    if (font.family() == MarkdownFont::monospaced(12).family())
        parts.append(QStringLiteral("mono"));
    parts.append(QString::number(font.pointSizeF(), 'f', 2));
    if (font.bold())
        parts.append(QStringLiteral("bold"));
    if (font.italic())
        parts.append(QStringLiteral("italic"));
    return parts.join(u' ');
}

// "fg=marker@0.45, font=mono 13.80, Kelvo.role=wikiLink"…
inline QString describe(const Platform::TextAttributes& attributes)
{
    KelvoTest::AttributeNames names;
    names.color = colorName;
    names.font = fontName;
    return KelvoTest::describe(attributes, names);
}

// One line per fragment, in the order made: role, range, priority, hidden,
// the text covered (line breaks as ⏎) and the attributes.
inline QString dump(const MarkdownInlineStyler::Fragments& fragments, const QString& text)
{
    QStringList lines;
    // A hidden star at unit 6 becomes: emphasisMarker 6+1 p30 hidden "*" {}. The second number is
    // the length, not the end.
    for (const MarkdownEditorFragment& fragment : fragments)
        lines.append(QStringLiteral("%1 %2+%3 p%4%5 \"%6\" {%7}")
                         .arg(MarkdownEditorFragmentRoles::rawValue(fragment.role))
                         .arg(fragment.range.location)
                         .arg(fragment.range.length)
                         .arg(fragment.priority)
                         .arg(fragment.isHidden ? QStringLiteral(" hidden") : QString())
                         .arg(text.mid(fragment.range.location, fragment.range.length).replace(u'\n', QChar(0x23CE)))
                         .arg(describe(fragment.attributes)));
    return lines.join(u'\n');
}

} // namespace InlineTest
