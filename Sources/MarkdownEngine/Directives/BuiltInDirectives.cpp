/*
 * Turns the arguments of the two built-in directives, "font" and "color", into a style for the
 * editor and into HTML. In both, syntax() names the parameters, and style() and html() read them
 * back under the same labels, so a label changed in one place must change in the others. style()
 * resolves values into points, trait bits and colours and leaves unset what it cannot read. html()
 * passes the argument text on as CSS, escaped, inside one span. The helpers at the top serve both
 * classes, and directiveColor tries each colour notation in turn.
 */
#include "BuiltInDirectives.h"

#include "DirectiveColorNames.h"

#include <MarkdownEngine/Extensions/CodeFont.h>

#include <QtCore/QStringList>

#include <memory>

namespace MarkdownEngine {

namespace {

// The kind comes in by value so that a keyword list built at the call can be moved into the
// parameter.
DirectiveParameter labelled(const QString& label, DirectiveParameter::Kind kind, const QString& documentation)
{
    DirectiveParameter parameter;
    parameter.label = label;
    parameter.kind = std::move(kind);
    parameter.documentation = documentation;
    return parameter;
}

// Joins the declarations with ";" and adds nothing else: "font-size:14pt" and "font-style:italic"
// give style="font-size:14pt;font-style:italic". Both arguments go in as they are, so callers
// escape values first, and the body must already be HTML.
QString spanAround(const QStringList& declarations, const QString& body)
{
    return QStringLiteral("<span style=\"") + declarations.join(u';') + QStringLiteral("\">") + body
           + QStringLiteral("</span>");
}

// Narrows the view from both ends without copying, so the result points into the caller's text and
// lives no longer than it. Other white space, such as a line break, stays.
QStringView trimmedSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

// "rgb(r, g, b)" with each component from 0 to 255, fractions allowed; the text is
// already trimmed and lower-cased.
std::optional<QColor> colorFromRGBFunction(QStringView text)
{
    // The prefix takes four characters and the bracket one, so a length of at least 5 keeps the
    // slice below from getting a negative length.
    if (!text.startsWith(u"rgb(") || !text.endsWith(u')') || text.size() < 5)
        return std::nullopt;
    // For "rgb(1,2,3)", ten characters long, this takes five from position 4: "1,2,3".
    const QStringView inner = text.sliced(4, text.size() - 5);
    QList<QStringView> pieces;
    // Empty parts are dropped before the count, while a part of blanks alone stays and is trimmed
    // to an empty piece.
    for (QStringView piece : inner.split(u',', Qt::SkipEmptyParts))
        pieces.append(trimmedSpacesAndTabs(piece));
    if (pieces.size() != 3)
        return std::nullopt;
    QList<double> components;
    // A piece that is no number adds nothing here, so the count after the loop is what refuses the
    // whole text.
    for (QStringView piece : pieces) {
        if (const auto number = readDirectiveDouble(piece))
            components.append(*number / 255);
    }
    if (components.size() != 3)
        return std::nullopt;
    // Out-of-range components are refused, not clamped: 255 becomes 1 and passes, 256 becomes
    // slightly more than 1 and fails.
    for (double component : components) {
        if (!(component >= 0 && component <= 1)) // also refuses not-a-number
            return std::nullopt;
    }
    return QColor::fromRgbF(float(components[0]), float(components[1]), float(components[2]), 1.0f);
}

// The argument labelled "value" wins; the one read without a label is used only when that is
// missing. style() and html() both go through here, so they pick the same text.
std::optional<QString> colorText(const DirectiveArguments& arguments)
{
    if (auto value = arguments.string(QStringLiteral("value")))
        return value;
    return arguments.string();
}

} // namespace

// Works character by character in a single pass, so the "&" of an entity just written is never
// escaped again: a"b becomes a&quot;b. The reserve covers only the unescaped length, and the
// string grows when entities are added.
QString escapedForHtmlAttribute(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar character : text) {
        switch (character.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        case u'\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

// Tries hexadecimal digits, then "rgb(...)", then the name table, and the first that reads wins.
// Lower-casing up front is what lets "RGB(" match the prefix test and "Red" match a table key.
// Missing, blank and unreadable text all give no colour.
std::optional<QColor> directiveColor(const std::optional<QString>& spec)
{
    if (!spec)
        return std::nullopt;
    const QString text = spec->trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    if (auto color = colorFromKelvoHex(text))
        return color;
    if (auto color = colorFromRGBFunction(text))
        return color;
    // The table holds hexadecimal texts, so a name takes one more step through the hex reader:
    // "red" gives "#e5484d", which is then parsed.
    const auto& names = directiveColorNames();
    const auto found = names.constFind(text);
    if (found != names.constEnd())
        return colorFromKelvoHex(*found);
    return std::nullopt;
}

// MARK: font

DirectiveSyntax FontDirective::syntax() const
{
    // These labels are the keys that style() and html() look up. The keyword lists are in lower
    // case, and style() lower-cases weight and style before comparing them.
    const QList<DirectiveParameter> parameters{
        labelled(QStringLiteral("size"), DirectiveParameter::Length{},
                 QStringLiteral("Absolute (14pt) or relative (1.2em, 120%).")),
        labelled(QStringLiteral("family"), DirectiveParameter::String{},
                 QStringLiteral("Font family name, e.g. \u201CNew York\u201D.")),
        labelled(QStringLiteral("weight"),
                 DirectiveParameter::Keyword{{QStringLiteral("bold"), QStringLiteral("semibold"),
                                              QStringLiteral("regular"), QStringLiteral("light")}},
                 QStringLiteral("Font weight keyword.")),
        labelled(QStringLiteral("style"),
                 DirectiveParameter::Keyword{{QStringLiteral("italic"), QStringLiteral("normal")}},
                 QStringLiteral("Italic or upright.")),
        labelled(QStringLiteral("monospaced"), DirectiveParameter::Boolean{}, QStringLiteral("Use the code font.")),
    };
    // The final true asks for the body to be parsed, unlike defaultSyntax, which passes false.
    return DirectiveSyntax{typeIdentifier(), DirectiveSyntax::Form::inline_, QChar(u':'), parameters, true};
}

// Only the point size of the given font carries over; its family, weight and slant do not. The
// signature fits DirectiveFontTransform::custom, which style() points here.
QFont FontDirective::monospacedFont(const QFont& font)
{
    return regularCodeFont(font.pointSizeF());
}

// Fills in only what the arguments ask for. Whatever stays unset is skipped by
// DirectiveFontTransform::apply, so the text keeps that side of its inherited font.
DirectiveStyle FontDirective::style(const DirectiveContext& context, const DirectiveArguments& arguments) const
{
    DirectiveStyle style;
    DirectiveFontTransform& transform = style.font;

    // A size from a note is used only when it is a sane number of points.
    const auto size = arguments.length(QStringLiteral("size"), context.inheritedFont().pointSizeF());
    // The length was already worked out against the inherited size, so it is stored as Absolute
    // and never as Scale. A size out of bounds is dropped, not clamped.
    if (size && DirectiveFontTransform::isUsablePointSize(*size))
        transform.size = DirectiveFontTransform::Absolute{*size};

    // The name is stored unchecked; apply() ignores a family that is not installed.
    transform.familyName = arguments.string(QStringLiteral("family"));

    // Once custom is set, apply() returns its result at once, so size, family and traits given
    // beside it have no effect on the styled font.
    if (arguments.bool_(QStringLiteral("monospaced")).value_or(false))
        transform.custom = &FontDirective::monospacedFont;

    // Bold and semibold share one bit, and light asks for bold to be removed. Regular or an
    // unknown word sets no bit, so the inherited weight stays.
    int traits = 0;
    const QString weight = arguments.string(QStringLiteral("weight")).value_or(QString()).toLower();
    if (weight == u"bold" || weight == u"semibold")
        traits |= DirectiveFontTraits::bold;
    else if (weight == u"light")
        traits |= DirectiveFontTraits::unbold;
    if (arguments.string(QStringLiteral("style")).value_or(QString()).toLower() == u"italic")
        traits |= DirectiveFontTraits::italic;
    // With no bit set the mask stays empty, so apply() skips its traits step.
    if (traits)
        transform.traits = traits;
    return style;
}

QString FontDirective::html(const DirectiveArguments& arguments, const QString& body) const
{
    QStringList declarations;
    // Adds a declaration only when the argument is present, and escapes the value because
    // spanAround does not.
    auto declare = [&](const char* property, const QString& label) {
        if (const auto value = arguments.string(label))
            declarations.append(QLatin1String(property) + escapedForHtmlAttribute(*value));
    };
    declare("font-size:", QStringLiteral("size"));
    declare("font-family:", QStringLiteral("family"));
    declare("font-weight:", QStringLiteral("weight"));
    if (arguments.string(QStringLiteral("style")).value_or(QString()).toLower() == u"italic")
        declarations.append(QStringLiteral("font-style:italic"));
    // Comes after any family declared above, because in CSS the later of two equal properties
    // wins; this matches style(), where monospaced also overrides the family.
    if (arguments.bool_(QStringLiteral("monospaced")).value_or(false))
        declarations.append(QStringLiteral("font-family:ui-monospace,monospace"));
    // Without declarations the body goes back untouched, with no empty span around it.
    return declarations.isEmpty() ? body : spanAround(declarations, body);
}

// MARK: color

DirectiveSyntax ColorDirective::syntax() const
{
    const QList<DirectiveParameter> parameters{
        labelled(QStringLiteral("value"), DirectiveParameter::String{},
                 QStringLiteral("Text colour: `#rrggbb`, `rgb(\u2026)` or a name.")),
        labelled(QStringLiteral("background"), DirectiveParameter::Boolean{},
                 QStringLiteral("Paint `value` behind the text instead.")),
    };
    return DirectiveSyntax{typeIdentifier(), DirectiveSyntax::Form::inline_, QChar(u':'), parameters, true};
}

// An unreadable or missing colour leaves the attributes empty, so the text keeps its look. The
// flag chooses between background and foreground; one directive never sets both.
DirectiveStyle ColorDirective::style(const DirectiveContext&, const DirectiveArguments& arguments) const
{
    DirectiveStyle style;
    if (const auto color = directiveColor(colorText(arguments))) {
        const bool background = arguments.bool_(QStringLiteral("background")).value_or(false);
        style.attributes.set(
            background ? Platform::TextAttribute::backgroundColor : Platform::TextAttribute::foregroundColor, *color);
    }
    return style;
}

QString ColorDirective::html(const DirectiveArguments& arguments, const QString& body) const
{
    const QString property = arguments.bool_(QStringLiteral("background")).value_or(false)
                                 ? QStringLiteral("background-color:")
                                 : QStringLiteral("color:");
    // With no colour text the span is still written, and "inherit" keeps the surrounding colour.
    const QString text = colorText(arguments).value_or(QStringLiteral("inherit"));
    return spanAround({property + escapedForHtmlAttribute(text)}, body);
}

// Each call makes new instances.
QList<MarkdownDirectivePointer> BuiltInDirectives::all()
{
    return {std::make_shared<FontDirective>(), std::make_shared<ColorDirective>()};
}

} // namespace MarkdownEngine
