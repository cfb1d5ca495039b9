/*
 * Writes attributed text as an HTML fragment and as an RTF document. Both writers walk the text's
 * runs, reduce each run's attributes to a RunStyle and put the escaped text behind the matching
 * formatting. HTML goes out in one pass with inline styles. RTF builds its body first, because the
 * font and colour tables stand before the body but are complete only after the last run.
 */
#include "MarkdownEngine/Pasteboard/RichTextWriter.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <cmath>

namespace MarkdownEngine::RichTextWriter {

using Platform::AttributeRun;
namespace TextAttribute = Platform::TextAttribute;

namespace {

// What both writers take from a run. An unset member writes nothing, which leaves that property to
// the reading program.
struct RunStyle {
    std::optional<QFont> font;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    bool underline = false;
    bool strikethrough = false;
};

RunStyle styleOf(const Platform::TextAttributes& attributes)
{
    RunStyle style;
    style.font = attributes.get<QFont>(TextAttribute::font);
    style.foreground = attributes.get<QColor>(TextAttribute::foregroundColor);
    style.background = attributes.get<QColor>(TextAttribute::backgroundColor);
    // A missing value and 0 both mean no line; any other line style becomes an ordinary single
    // underline or strikethrough in the output.
    style.underline = attributes.get<qint64>(TextAttribute::underlineStyle).value_or(0) != 0;
    style.strikethrough = attributes.get<qint64>(TextAttribute::strikethroughStyle).value_or(0) != 0;
    return style;
}

QString htmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        // Quotes are escaped because html() also passes the CSS through here, and that lands
        // inside a double-quoted style attribute.
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\n':
            out += QLatin1String("<br>");
            break;
        // Dropped so that a CR LF pair gives one <br>, from its LF.
        case u'\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString html(const Platform::AttributedText& text)
{
    // Names the encoding, so that a reader does not decode non-ASCII text as something else.
    QString out = QStringLiteral("<meta charset=\"utf-8\"><div>");
    for (const AttributeRun& run : text.runs()) {
        const RunStyle style = styleOf(run.attributes);
        QStringList css;
        if (style.font) {
            // A QFont is sized in points or in pixels, and the unit not in use reports -1; hence
            // the tests for a positive size below.
            css << QStringLiteral("font-family: '%1'").arg(style.font->family());
            if (style.font->pointSizeF() > 0)
                css << QStringLiteral("font-size: %1pt").arg(style.font->pointSizeF());
            else if (style.font->pixelSize() > 0)
                css << QStringLiteral("font-size: %1px").arg(style.font->pixelSize());
            if (style.font->weight() >= QFont::DemiBold)
                css << QStringLiteral("font-weight: bold");
            if (style.font->italic())
                css << QStringLiteral("font-style: italic");
        }
        if (style.foreground)
            css << QStringLiteral("color: %1").arg(style.foreground->name(QColor::HexRgb));
        // HexRgb leaves out the alpha, so a fully transparent background would otherwise be
        // written as a solid colour.
        if (style.background && style.background->alpha() > 0)
            css << QStringLiteral("background-color: %1").arg(style.background->name(QColor::HexRgb));
        QStringList decorations;
        if (style.underline)
            decorations << QStringLiteral("underline");
        if (style.strikethrough)
            decorations << QStringLiteral("line-through");
        // Both lines go into one declaration, as a second text-decoration would override the
        // first.
        if (!decorations.isEmpty())
            css << QStringLiteral("text-decoration: ") + decorations.join(QLatin1Char(' '));
        const QString content = htmlEscaped(QStringView(text.string()).mid(run.range.location, run.range.length));
        if (css.isEmpty())
            out += content;
        else
            out += QStringLiteral("<span style=\"") + htmlEscaped(css.join(QStringLiteral("; ")))
                   + QStringLiteral("\">") + content + QStringLiteral("</span>");
    }
    return out + QStringLiteral("</div>");
}

QByteArray rtf(const Platform::AttributedText& text)
{
    if (text.isEmpty())
        return {};
    QStringList fonts;
    QList<QRgb> colors;
    // Gives a family's place in the font table, adding it on first use. The place is also the
    // number written after \f, so entries must not be reordered or removed later.
    auto fontIndex = [&](const QString& family) {
        qsizetype index = fonts.indexOf(family);
        if (index < 0) {
            fonts.append(family);
            index = fonts.size() - 1;
        }
        return index;
    };
    // Colour 0 is "auto" in RTF; ours start at 1.
    auto colorIndex = [&](const QColor& color) {
        // rgb() ignores alpha, so colours that differ only in opacity share one entry.
        qsizetype index = colors.indexOf(color.rgb());
        if (index < 0) {
            colors.append(color.rgb());
            index = colors.size() - 1;
        }
        return index + 1;
    };
    // Taken first so that it gets index 0, the font \deff0 names for runs that carry none.
    fontIndex(QStringLiteral("Helvetica"));

    QByteArray body;
    for (const AttributeRun& run : text.runs()) {
        const RunStyle style = styleOf(run.attributes);
        // Each run is a group of its own, so its formatting ends at the closing brace and nothing
        // has to be switched off.
        body += "{";
        if (style.font) {
            body += "\\f" + QByteArray::number(fontIndex(style.font->family()));
            // Pixels become points at 96 to the inch, and \fs counts half points: 16 px gives 12
            // pt and \fs24. A font with neither size gives a negative number here and writes no
            // \fs.
            const qreal points
                = style.font->pointSizeF() > 0 ? style.font->pointSizeF() : style.font->pixelSize() * 0.75;
            if (points > 0)
                body += "\\fs" + QByteArray::number(qRound(points * 2));
            if (style.font->weight() >= QFont::DemiBold)
                body += "\\b";
            if (style.font->italic())
                body += "\\i";
        }
        if (style.foreground)
            body += "\\cf" + QByteArray::number(colorIndex(*style.foreground));
        if (style.background && style.background->alpha() > 0)
            body += "\\highlight" + QByteArray::number(colorIndex(*style.background));
        if (style.underline)
            body += "\\ul";
        if (style.strikethrough)
            body += "\\strike";
        body += ' ';
        const QStringView content = QStringView(text.string()).mid(run.range.location, run.range.length);
        for (qsizetype index = 0; index < content.size(); ++index) {
            const char16_t unit = content[index].unicode();
            if (unit == u'\\' || unit == u'{' || unit == u'}') {
                body += '\\';
                body += char(unit);
            } else if (unit == u'\n') {
                body += "\\par\n";
            } else if (unit == u'\r') {
                // A CR right before an LF is skipped, since the LF writes the paragraph break; a
                // lone CR writes its own.
                if (index + 1 >= content.size() || content[index + 1] != u'\n')
                    body += "\\par\n";
            } else if (unit == u'\t') {
                // The space ends the control word; without it a following letter would be read as
                // part of its name.
                body += "\\tab ";
            } else if (unit < 0x80) {
                body += char(unit);
            } else {
                // \uN takes a signed 16-bit number; "?" is the fallback for old readers.
                body += "\\u" + QByteArray::number(qint16(unit)) + '?';
            }
        }
        body += "}";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype index = 0; index < fonts.size(); ++index) {
        QByteArray name;
        // A semicolon ends a font entry, and a backslash or brace would be read as RTF syntax, so
        // such characters are left out of the name.
        for (QChar c : fonts[index])
            if (c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}' && c != u';')
                name += char(c.unicode());
        out += "{\\f" + QByteArray::number(index) + "\\fnil " + name + ";}";
    }
    // The first semicolon closes an empty entry 0, the automatic colour, which puts the first
    // colour of the list at 1 as colorIndex counts.
    out += "}\n{\\colortbl;";
    for (QRgb rgb : colors)
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue"
               + QByteArray::number(qBlue(rgb)) + ";";
    out += "}\n";
    out += body;
    out += "}";
    return out;
}

} // namespace MarkdownEngine::RichTextWriter
