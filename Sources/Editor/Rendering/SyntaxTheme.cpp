/*
 * Turns a highlight.js style sheet into colours and font traits looked up by class name. The
 * constructor drives it all: rules cuts the text into selectors and bodies, style reads each body
 * once, and hljsClass decides which class a selector stands for. The "hljs" class sets the theme's
 * own foreground and background, while the "hljs-" classes fill the styles map. Parsing is
 * lenient: a selector or colour that is not understood is skipped, and the rest of the sheet still
 * counts.
 */
#include "Editor/Rendering/SyntaxTheme.h"

#include "Editor/Themes/ThemeFile.h"

#include <Platform/Appearance/SystemColors.h>

#include <algorithm>

namespace Editor {

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
}

// Takes a view so that callers can pass slices of a declaration without copying them first; text
// of blanks alone gives an empty string.
QString trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

std::optional<double> decimal(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads rgb(...) and rgba(...) alike, since what stands before the bracket is not looked at.
// Channels must be separated by commas: "rgba(255, 51, 0, 0.5)" gives 1, 0.2, 0 and alpha 0.5,
// while "rgb(255 51 0)" is a single piece and gives nothing.
std::optional<QColor> rgb(const QString& value)
{
    const qsizetype open = value.indexOf(u'(');
    const qsizetype close = value.lastIndexOf(u')');
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    QStringList pieces;
    for (const QString& piece : value.mid(open + 1, close - open - 1).split(u',', Qt::SkipEmptyParts))
        pieces << trimmed(piece);
    if (pieces.size() < 3)
        return std::nullopt;
    double channels[3];
    for (int index = 0; index < 3; ++index) {
        const std::optional<double> number = decimal(pieces[index]);
        if (!number)
            return std::nullopt; // percentages and other units do not parse
        channels[index] = *number;
    }
    double alpha = 1;
    // An alpha that does not parse, such as "50%", counts as opaque instead of rejecting the
    // colour. Out-of-range numbers are clamped below, so a channel of 300 becomes 1.
    if (pieces.size() >= 4)
        alpha = decimal(pieces[3]).value_or(1);
    return QColor::fromRgbF(float(std::clamp(channels[0] / 255, 0.0, 1.0)),
                            float(std::clamp(channels[1] / 255, 0.0, 1.0)),
                            float(std::clamp(channels[2] / 255, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)));
}

std::optional<QColor> namedColor(const QString& name)
{
    using Platform::SystemColor;
    // The table is built once but holds functions, so a system colour is asked for at each lookup
    // and not frozen at its first value. Keys are lower case and matched exactly; a name not
    // listed, such as "inherit", gives no colour.
    static const std::map<QString, std::function<QColor()>> table = {
        {QStringLiteral("black"), [] { return Platform::systemColor(SystemColor::black); }},
        {QStringLiteral("white"), [] { return Platform::systemColor(SystemColor::white); }},
        {QStringLiteral("red"), [] { return Platform::systemColor(SystemColor::systemRed); }},
        {QStringLiteral("green"), [] { return Platform::systemColor(SystemColor::systemGreen); }},
        {QStringLiteral("blue"), [] { return Platform::systemColor(SystemColor::systemBlue); }},
        {QStringLiteral("yellow"), [] { return Platform::systemColor(SystemColor::systemYellow); }},
        {QStringLiteral("orange"), [] { return Platform::systemColor(SystemColor::systemOrange); }},
        {QStringLiteral("purple"), [] { return Platform::systemColor(SystemColor::systemPurple); }},
        {QStringLiteral("gray"), [] { return Platform::systemColor(SystemColor::systemGray); }},
        {QStringLiteral("grey"), [] { return Platform::systemColor(SystemColor::systemGray); }},
        {QStringLiteral("silver"), [] { return QColor::fromRgbF(0.75f, 0.75f, 0.75f); }},
        {QStringLiteral("teal"), [] { return QColor::fromRgbF(0, 0.5f, 0.5f); }},
        {QStringLiteral("navy"), [] { return QColor::fromRgbF(0, 0, 0.5f); }},
        {QStringLiteral("maroon"), [] { return QColor::fromRgbF(0.5f, 0, 0); }},
        {QStringLiteral("olive"), [] { return QColor::fromRgbF(0.5f, 0.5f, 0); }},
        {QStringLiteral("aqua"), [] { return QColor::fromRgbF(0, 1, 1); }},
        {QStringLiteral("fuchsia"), [] { return QColor::fromRgbF(1, 0, 1); }},
        {QStringLiteral("lime"), [] { return QColor::fromRgbF(0, 1, 0); }},
    };
    const auto found = table.find(name);
    if (found == table.end())
        return std::nullopt;
    return found->second();
}

// One leading sign is allowed, but at least one ASCII digit must follow, so "+" and the empty
// string both fail.
bool isSignedInteger(const QString& text)
{
    QStringView digits(text);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    return !digits.isEmpty()
           && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// The foreground starts as the system label colour, so a sheet without a usable "hljs" colour
// still has one; the background stays unset in that case.
SyntaxTheme::SyntaxTheme(QString themeName, const QString& css)
    : name(std::move(themeName))
    , foreground(Platform::systemColor(Platform::SystemColor::label))
{
    for (const Rule& rule : rules(css)) {
        const Style parsed = style(rule.body);
        for (const QString& selector : rule.selectors) {
            const std::optional<QString> className = hljsClass(selector);
            if (!className)
                continue;
            // Base colours merge one by one: a later "hljs" rule with just a background keeps the
            // foreground set earlier. Its font traits are not used.
            if (*className == u"hljs") {
                if (parsed.color)
                    foreground = *parsed.color;
                if (parsed.background)
                    background = parsed.background;
            } else {
                styles[*className] = parsed; // later rules replace earlier ones whole
            }
        }
    }
}

std::vector<SyntaxTheme::Rule> SyntaxTheme::rules(const QString& css)
{
    // Comments are not removed and at-rules are not entered: a media query's
    // first inner rule is lost and the rest runs on, which the themes tolerate.
    std::vector<Rule> result;
    qsizetype position = 0;
    while (true) {
        const qsizetype open = css.indexOf(u'{', position);
        if (open < 0)
            break;
        // The first closing brace ends the body, as nesting is not tracked. A rule without one
        // ends the scan, and the rules found before it are kept.
        const qsizetype close = css.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        QStringList selectors;
        for (const QString& piece : css.mid(position, open - position).split(u',', Qt::SkipEmptyParts)) {
            const QString selector = trimmed(piece);
            if (!selector.isEmpty() && !selector.startsWith(u'@'))
                selectors << selector;
        }
        if (!selectors.isEmpty())
            result.push_back({selectors, css.mid(open + 1, close - open - 1)});
        position = close + 1;
    }
    return result;
}

// For ".hljs-meta .hljs-string" the answer is "hljs-string". A compound piece stays whole, so
// ".hljs-title.function_" gives "hljs-title.function_", and "code.hljs" gives nothing because its
// piece does not start with a dot.
std::optional<QString> SyntaxTheme::hljsClass(const QString& selector)
{
    // The last class of the selector's last simple selector: pieces between
    // blanks, combinators, pseudo-classes and attribute brackets.
    const auto separates = [](QChar c) { return QStringView(u" \t\n>+~,:[]").contains(c); };
    std::optional<QString> last;
    for (qsizetype start = 0; start < selector.size();) {
        qsizetype end = start;
        while (end < selector.size() && !separates(selector[end]))
            ++end;
        if (end > start && selector[start] == u'.')
            last = selector.sliced(start + 1, end - start - 1);
        start = end + 1;
    }
    // The test applies to the last class alone: ".hljs-tag .other" is dropped, although an earlier
    // class would have matched.
    if (!last || !(*last == u"hljs" || last->startsWith(u"hljs-")))
        return std::nullopt;
    return last;
}

SyntaxTheme::Style SyntaxTheme::style(const QString& body)
{
    // Comments go first: highlight.js's own themes put one before a
    // declaration ("/* prettylights-syntax-keyword */ color: …"), which would
    // otherwise hide the colour inside the declaration's name.
    QString declarations = body;
    // Each search resumes where the last comment was cut out. A comment that is never closed takes
    // the rest of the body with it.
    for (qsizetype open = declarations.indexOf(u"/*"); open >= 0; open = declarations.indexOf(u"/*", open)) {
        const qsizetype close = declarations.indexOf(u"*/", open + 2);
        declarations.remove(open, close < 0 ? declarations.size() - open : close + 2 - open);
    }
    Style result;
    for (const QString& declaration : declarations.split(u';', Qt::SkipEmptyParts)) {
        // The first colon splits the declaration, so further colons stay in the value.
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0 || colon == declaration.size() - 1)
            continue; // a name and a value are both needed
        const QString property = trimmed(QStringView(declaration).first(colon)).toLower();
        const QString value = trimmed(QStringView(declaration).sliced(colon + 1)).toLower();
        if (property == u"color") {
            // A value that does not parse leaves the earlier one in place: "color: red; color:
            // inherit" stays red.
            if (const auto parsed = color(value))
                result.color = parsed;
        } else if (property == u"background-color" || property == u"background") {
            if (const auto parsed = color(value))
                result.background = parsed;
        } else if (property == u"font-style") {
            // Assigned either way, so a later "normal" in the same body undoes an earlier
            // "italic".
            result.italic = value.contains(u"italic") || value.contains(u"oblique");
        } else if (property == u"font-weight") {
            // "bolder" matches here too. Otherwise the weight must be a whole number of 600 or
            // more: "600" is bold, "500" and "normal" are not. A number too large for an int reads
            // as 0 and is not bold.
            if (value.contains(u"bold"))
                result.bold = true;
            else
                result.bold = !value.isEmpty() && isSignedInteger(value) && value.toInt() >= 600;
        } else if (property == u"text-decoration" || property == u"text-decoration-line") {
            result.underline = value.contains(u"underline");
        }
    }
    return result;
}

// The prefix picks the parser, and "rgb" covers "rgba" as well. The prefix and the names are
// matched in lower case, which style ensures by lowering the value before it calls this.
std::optional<QColor> SyntaxTheme::color(const QString& text)
{
    const QString value = trimmed(text);
    if (value.startsWith(u'#'))
        return ThemeFile::color(value);
    if (value.startsWith(u"rgb"))
        return rgb(value);
    return namedColor(value);
}

} // namespace Editor
