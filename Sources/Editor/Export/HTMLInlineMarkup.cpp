/*
 * Turns parsed inline spans of a note into HTML text, with the helpers for escaping, heading
 * anchors, PNG data URIs and the page's language tag. The central walk goes through the span tree
 * recursively, appending markup for each kind; span ranges are offsets into the one text passed
 * along unchanged, so spans and text must come from the same parse. Leaf text is cut out of that
 * text without the hidden markers and then escaped, while wrapping kinds put tags around their
 * children's markup. The functions share no mutable state, and missing or unusable input gives an
 * empty string or a plainer text form.
 */
#include "Editor/Export/HTMLExport.h"
#include "Editor/Export/HTMLMarkupParts.h"

#include "Editor/Links/UriReference.h"
#include "Editor/Links/WikiLinks.h"
#include "Editor/Localized.h"

#include <MarkdownEngine/Parser/HTMLEntities.h>

#include <Platform/Core/Unicode.h>

#include <QtCore/QBuffer>
#include <QtCore/QLocale>
#include <QtCore/QUrl>
#include <QtGui/QImageWriter>

#include <algorithm>

namespace Editor {

using namespace MarkdownEngine;
namespace Kinds = MarkdownInlineKinds;

QString HTMLMarkupParts::rawText(const QString& text, Platform::TextRange range)
{
    // QString::sliced requires a range inside the string, so a bad range has to be caught here. A
    // range ending exactly at text.size() is still valid.
    if (range.isNotFound() || range.location < 0 || range.length < 0 || range.end() > text.size())
        return {};
    return text.sliced(range.location, range.length);
}

// Copies the range while leaving out the hidden markers. The markers must be in ascending order:
// one that ends before the copying position is skipped, so its characters would already have been
// copied. With "ab> cd", the range 0 to 6 and a marker at 2 of length 2, the pieces "ab" and "cd"
// give "abcd".
QString HTMLMarkupParts::shownText(const QString& text, Platform::TextRange range,
                                   const MarkdownEngine::TextRangeList& hidden)
{
    if (range.isNotFound() || range.location < 0 || range.length < 0 || range.end() > text.size())
        return {};
    QString shown;
    qsizetype from = range.location;
    for (const Platform::TextRange& marker : hidden) {
        // Clamping trims markers that overlap each other or stick out of the range, so neither
        // slice length can become negative. A marker wholly past the range copies the rest and
        // leaves nothing for the final append.
        const qsizetype start = std::clamp(marker.location, from, range.end());
        const qsizetype end = std::clamp(marker.end(), start, range.end());
        if (end <= from)
            continue;
        shown += QStringView(text).sliced(from, start - from);
        from = end;
    }
    shown += QStringView(text).sliced(from, range.end() - from);
    return shown;
}

QString KelvoHTMLExporter::escapedString(const QString& text)
{
    QString result = text;
    // The ampersand has to go first. Done later, it would hit the entities written by the other
    // replacements and turn "&lt;" into "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    return result;
}

// Heading ids and the links to them must both come from this function, or anchors stop matching.
// "C++ & Qt 6" gives "c--qt-6": the signs vanish, but the spaces on either side of "&" each leave
// a hyphen.
QString KelvoHTMLExporter::slug(const QString& text)
{
    const QString lower = Platform::Unicode::lowercased(text);
    QString result;
    result.reserve(lower.size());
    for (qsizetype index = 0; index < lower.size();) {
        const char32_t c = Platform::Unicode::codePointAt(lower, index);
        // Steps by whole code points, so a letter stored as a surrogate pair is tested and copied
        // as one unit.
        const qsizetype length = Platform::Unicode::utf16Length(c);
        if (c == U' ' || c == U'-')
            result += u'-';
        else if (Platform::Unicode::isLetter(c) || Platform::Unicode::isNumber(c))
            result += QStringView(lower).sliced(index, length);
        index += length;
    }
    return result;
}

QString KelvoHTMLExporter::pngDataURI(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString KelvoHTMLExporter::pageLanguage(const QStringList& wanted)
{
    // Taken by value because the underscore is replaced in place: "en_US" is returned as "en-US",
    // the whole tag and not just its primary part.
    for (QString language : wanted) {
        language.replace(u'_', u'-');
        // The C and POSIX locales name no language ("C", "C.UTF-8", "POSIX").
        const QStringView primary = QStringView(language).left(language.indexOf(u'-'));
        const bool letters = std::all_of(primary.begin(), primary.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        });
        // The length test drops "C" and the empty string, for which the letter test holds.
        // "C.UTF-8" fails on the dot in "C.UTF", and "POSIX" needs its own comparison since five
        // letters would pass. Without a hyphen, left(-1) yields the whole string.
        if (letters && primary.size() >= 2 && primary.size() <= 8 && primary.compare(u"posix", Qt::CaseInsensitive) != 0)
            return language;
    }
    return QStringLiteral("en");
}

namespace {

QString mathMarkup(const Kinds::Latex& latex, const ExportMath& math)
{
    // Without a hook, or when the hook gives no picture, the escaped TeX source is written in a
    // span instead, so the formula stays readable.
    if (math)
        if (const std::optional<QImage> image
            = math(latex.source, latex.isBlock ? LatexRenderMode::display : LatexRenderMode::inline_))
            return QStringLiteral("<img class=\"math-image\" src=\"") + KelvoHTMLExporter::pngDataURI(*image)
                   + QStringLiteral("\" alt=\"") + KelvoHTMLExporter::escapedString(latex.source)
                   + QStringLiteral("\">");
    return QStringLiteral("<span class=\"math\">") + KelvoHTMLExporter::escapedString(latex.source)
           + QStringLiteral("</span>");
}

// Where a wiki link leads in an exported page: the exported page of the note
// it names ("Other Note" to "Other%20Note.html", a heading as its anchor), or
// a heading of this page ("#Heading"). None for a target that names neither,
// which is written as text: a link must not lead nowhere.
std::optional<QString> wikiLinkHref(const QString& target)
{
    if (target.startsWith(u'#')) {
        const QString anchor = KelvoHTMLExporter::slug(target.sliced(1).trimmed());
        // A heading made only of signs, such as "#!!!", has an empty slug and therefore no anchor
        // to point at.
        if (anchor.isEmpty())
            return std::nullopt;
        return u'#' + anchor;
    }
    const std::optional<WikiLinks::Target> parsed = WikiLinks::target(target);
    if (!parsed)
        return std::nullopt;
    QString name = parsed->name;
    // "Note" and "Note.md" must lead to the same page, "Note.html", so the suffix is dropped in
    // any letter case.
    if (name.endsWith(QStringLiteral(".md"), Qt::CaseInsensitive))
        name.chop(3);
    // The slash is exempt from encoding so that folders in the name stay path separators; a "#" or
    // "?" in the name is encoded and cannot start a fragment or query.
    QString href = QString::fromLatin1(QUrl::toPercentEncoding(name, "/")) + QStringLiteral(".html");
    if (parsed->heading)
        href += u'#' + KelvoHTMLExporter::slug(*parsed->heading);
    return href;
}

// A link's destination as a page's address: what may not stand in one
// (white space, quotes, backslashes, brackets, letters outside ASCII) is
// percent-encoded as UTF-8; an escape already there ("foo%20bar") stays,
// and a "%" that starts none is encoded.
QString encodedHref(const QString& destination)
{
    return WorkspaceLinks::percentEncoded(destination, "!#$&'()*+,-./:;=?@_~", true);
}

} // namespace

QString HTMLMarkupParts::inlineMarkup(const MarkdownInlineList& spans, const QString& text, const ExportMath& math,
                                      const TextRangeList& hidden)
{
    using KelvoHTMLExporter::escapedString;
    QString markup;
    for (const MarkdownInline& span : spans) {
        // Evaluated only by the kinds that wrap others. Text, hook and hidden markers pass down
        // unchanged, because the children's ranges also count from the start of the full text.
        const auto children = [&] { return inlineMarkup(span.children, text, math, hidden); };
        const MarkdownInlineKind& kind = span.kind;
        if (const auto* escape = kind.as<Kinds::Escape>()) {
            markup += escapedString(QString(escape->character));
        } else if (kind.is<Kinds::Code>()) {
            // A line feed inside a code span reads as a space.
            markup += QStringLiteral("<code>")
                      + escapedString(shownText(text, span.contentRange, hidden)).replace(u'\n', u' ')
                      + QStringLiteral("</code>");
        } else if (const auto* emphasis = kind.as<Kinds::Emphasis>()) {
            switch (emphasis->emphasis) {
            case MarkdownEmphasis::italic:
                markup += QStringLiteral("<em>") + children() + QStringLiteral("</em>");
                break;
            case MarkdownEmphasis::bold:
                markup += QStringLiteral("<strong>") + children() + QStringLiteral("</strong>");
                break;
            case MarkdownEmphasis::boldItalic:
                markup += QStringLiteral("<em><strong>") + children() + QStringLiteral("</strong></em>");
                break;
            }
        } else if (const auto* link = kind.as<Kinds::Link>()) {
            // Percent-encoding comes first and leaves "&" alone, then escaping makes the result
            // fit the attribute: "a b?x=1&y=2" becomes "a%20b?x=1&amp;y=2". A link without a
            // destination gets "#".
            markup += QStringLiteral("<a href=\"")
                      + (link->destination ? escapedString(encodedHref(*link->destination)) : QStringLiteral("#"))
                      + u'"';
            if (link->title)
                markup += QStringLiteral(" title=\"") + escapedString(*link->title) + u'"';
            markup += u'>' + children() + QStringLiteral("</a>");
        } else if (const auto* wikiLink = kind.as<Kinds::WikiLink>()) {
            const std::optional<QString> href = wikiLinkHref(wikiLink->target);
            if (href)
                markup += QStringLiteral("<a href=\"") + escapedString(*href) + QStringLiteral("\" class=\"wikilink\">")
                          + escapedString(wikiLink->display) + QStringLiteral("</a>");
            else
                markup += escapedString(wikiLink->display);
        } else if (const auto* image = kind.as<Kinds::Image>()) {
            // The source is escaped but not percent-encoded. The lower-case tag with a
            // double-quoted src is the form embeddingLocalImages looks for, so a change here must
            // be matched there.
            markup += QStringLiteral("<img src=\"") + escapedString(image->source) + QStringLiteral("\" alt=\"")
                      + escapedString(image->alt) + u'"';
            if (image->title)
                markup += QStringLiteral(" title=\"") + escapedString(*image->title) + u'"';
            markup += u'>';
        } else if (const auto* latex = kind.as<Kinds::Latex>()) {
            markup += mathMarkup(*latex, math);
        } else if (const auto* footnote = kind.as<Kinds::FootnoteReference>()) {
            markup += QStringLiteral("<sup class=\"footnote-ref\">") + escapedString(footnote->label)
                      + QStringLiteral("</sup>");
        } else if (kind.is<Kinds::Html>()) {
            // Takes the span's whole range, since the tag itself is the content, and passes it
            // through the filter instead of escaping it.
            markup += HTMLMarkupParts::filteredRawHTML(shownText(text, span.range, hidden));
        } else if (kind.is<Kinds::ExtensionSpan>()) {
            markup += children();
        } else if (kind.is<Kinds::Text>()) {
            // References are decoded before escaping, so "&copy;" becomes the sign itself and
            // "&lt;" ends up as "&lt;" again, not "&amp;lt;". Code spans skip the decoding and
            // show a reference as typed.
            markup += escapedString(decodedCharacterReferences(shownText(text, span.contentRange, hidden)))
                          .replace(u'\n', u' ');
        } else if (kind.is<Kinds::Strikethrough>()) {
            markup += QStringLiteral("<del>") + children() + QStringLiteral("</del>");
        } else if (kind.is<Kinds::Highlight>()) {
            markup += QStringLiteral("<mark>") + children() + QStringLiteral("</mark>");
        } else if (kind.is<Kinds::SoftBreak>()) {
            markup += u'\n';
        } else if (kind.is<Kinds::HardBreak>()) {
            markup += QStringLiteral("<br>\n");
        }
    }
    // A kind that matches no branch above adds nothing, and its children are not visited either,
    // so a new kind needs its own branch to appear in the page.
    return markup;
}

QString KelvoHTMLExporter::inlineMarkup(const MarkdownInlineList& spans, const MarkdownDocument& document,
                                        const ExportMath& math)
{
    // Passes no hidden markers, and takes the text from the document because the spans' ranges
    // index it.
    return HTMLMarkupParts::inlineMarkup(spans, document.text(), math);
}

} // namespace Editor
