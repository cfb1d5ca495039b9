/*
 * Turns the argument text of a directive into labelled values, positional values and diagnostics,
 * and converts those values when they are asked for. One pass from left to right cuts the text
 * into tokens, splits off a label where there is one, and lets the matching declared parameter
 * decide which kind of value the text becomes. Defaults are filled in after the pass, so that a
 * written value wins over them. The lookups on the parsed arguments find a value and hand it to
 * its own conversion, giving no value both when it is absent and when it does not convert. Numbers
 * are all read by one strict reader, which parsing and later conversion share.
 */
#include "DirectiveArguments.h"

#include <QtCore/QByteArray>
#include <QtCore/QLocale>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include <Platform/Core/Strings.h>

namespace MarkdownEngine {

namespace {

bool isSpaceOrTab(QChar character)
{
    return character == u' ' || character == u'\t';
}

// Created on first use and kept for the rest of the run. It makes "." the decimal point whatever
// locale the process has set, so "1.5" reads the same everywhere.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

// The first differing unit decides. Comparing units is enough, because the two halves of a
// surrogate pair keep their order among themselves.
bool lessByCodePoint(QStringView left, QStringView right)
{
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype index = 0; index < common; ++index) {
        char16_t a = left[index].unicode();
        char16_t b = right[index].unicode();
        if (a == b)
            continue;
        // Moves surrogates above the rest of the 16-bit range: 0xD800–0xDFFF become 0xF800–0xFFFF,
        // and 0xE000–0xFFFF slide down to 0xD800–0xF7FF. The ranges do not overlap, so different
        // units keep different ranks. U+FF5E ranks 0xF75E, below 0xD83D, the first half of many
        // emoji, at 0xF83D.
        auto rank = [](char16_t unit) -> int {
            if (unit >= 0xD800 && unit <= 0xDFFF)
                return unit + 0x2000;
            if (unit >= 0xE000)
                return unit - 0x800;
            return unit;
        };
        return rank(a) < rank(b);
    }
    // One text is the start of the other, or they are equal: the shorter comes first.
    return left.size() < right.size();
}

namespace {

// Tests code points rather than UTF-16 units, so a letter written as a surrogate pair counts as
// one letter. Digits may come first, so "12" is an identifier too.
bool isIdentifier(QStringView text)
{
    if (text.isEmpty())
        return false;
    bool first = true;
    for (char32_t codePoint : text.toUcs4()) {
        const bool accepted
            = QChar::isLetterOrNumber(codePoint) || codePoint == U'-' || codePoint == U'_'
              || (!first && QChar::isMark(codePoint)); // a combining mark belongs to the character before it
        if (!accepted)
            return false;
        first = false;
    }
    return true;
}

// Needs a unit: a bare "14" gives nothing here, which leaves it to the caller to treat as a number
// or a text.
std::optional<DirectiveValue> parseLengthValue(QStringView text)
{
    const QStringView trimmed = Platform::trimmedWhitespace(text);
    struct Suffix {
        QStringView text;
        DirectiveUnit unit;
    };
    // "rem" must stand before "em". Otherwise "1.5rem" would match "em" first and leave "1.5r",
    // which is no number.
    static constexpr Suffix suffixes[] = {
        {u"px", DirectiveUnit::point}, {u"pt", DirectiveUnit::point},  {u"rem", DirectiveUnit::em},
        {u"em", DirectiveUnit::em},    {u"%", DirectiveUnit::percent},
    };
    for (const Suffix& suffix : suffixes) {
        if (!trimmed.endsWith(suffix.text))
            continue;
        if (auto number = readDirectiveDouble(trimmed.chopped(suffix.text.size())))
            return DirectiveValue::Length{*number, suffix.unit};
        // The first matching suffix settles it. "item" ends in "em", but "it" is no number, so the
        // word is no length; "10 px" fails as well, because the blank stays with the number.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> readFlagWord(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == u"true" || lower == u"yes" || lower == u"on" || lower == u"1")
        return true;
    if (lower == u"false" || lower == u"no" || lower == u"off" || lower == u"0")
        return false;
    return std::nullopt;
}

// Tries the narrowest reading first: "14" becomes a number, "14pt" a length, "wide" a text. A
// boolean is not inferred: "true" stays a text, which asBool() can read later.
DirectiveValue inferValue(const QString& text)
{
    if (text.startsWith(u'#') || text.contains(u'('))
        return DirectiveValue::String{text}; // colour codes and functions stay text
    if (auto number = readDirectiveDouble(text))
        return DirectiveValue::Number{*number};
    if (auto length = parseLengthValue(text))
        return *length;
    return DirectiveValue::String{text};
}

// Does not fail: text that does not fit the declared kind is kept as a text, and no diagnostic is
// made here. An undeclared label and a parameter of kind String both have their value inferred.
DirectiveValue resolveValue(const QString& text, const DirectiveParameter* parameter)
{
    if (!parameter)
        return inferValue(text);
    struct Resolver {
        const QString& text;
        DirectiveValue operator()(const DirectiveParameter::String&) const { return inferValue(text); }
        DirectiveValue operator()(const DirectiveParameter::Number&) const
        {
            if (auto number = readDirectiveDouble(text))
                return DirectiveValue::Number{*number};
            return DirectiveValue::String{text};
        }
        // A bare "14" stays a text here, yet resolvedLength() still reads it as 14 points, since
        // parseLength() accepts a number without a unit.
        DirectiveValue operator()(const DirectiveParameter::Length&) const
        {
            if (auto length = parseLengthValue(text))
                return *length;
            return DirectiveValue::String{text};
        }
        // The word is kept as written; asBool() interprets it when asked.
        DirectiveValue operator()(const DirectiveParameter::Boolean&) const { return DirectiveValue::String{text}; }
        DirectiveValue operator()(const DirectiveParameter::Keyword& keyword) const
        {
            // An unlisted word is kept as written rather than refused.
            for (const QString& word : keyword.words) {
                // The result takes the declared spelling, not the written one: with "wide"
                // declared, "WIDE" gives "wide". Callers can then compare exactly.
                if (word.compare(text, Qt::CaseInsensitive) == 0)
                    return DirectiveValue::Keyword{word};
            }
            // Tried only when no word matched above, for words whose lower-case forms agree
            // although the case-insensitive comparison did not.
            const QString lowerText = text.toLower();
            for (const QString& word : keyword.words) {
                if (word.toLower() == lowerText)
                    return DirectiveValue::Keyword{word};
            }
            return DirectiveValue::Keyword{text};
        }
    };
    return std::visit(Resolver{text}, parameter->kind);
}

// Good for one run() only, which moves the result out. It holds a view of the text and a reference
// to the syntax, so both must outlive it.
class Scanner {
public:
    Scanner(QStringView source, const DirectiveSyntax& syntax)
        : source(source)
        , syntax(syntax)
        , acceptsPositional(std::any_of(syntax.parameters.begin(), syntax.parameters.end(),
                                        [](const DirectiveParameter& parameter) { return !parameter.label; }))
    {
    }

    // For `width=50% "a b"` the first token has the label "width", a value at 6 to 9 and the range
    // 0 to 9. The second starts at 10, has no label, takes "a b" from between the quotes and
    // leaves the cursor at 15. Each round moves the cursor on, because a token starts at a
    // non-blank that becomes part of a label, a quote or a value.
    DirectiveArguments run()
    {
        const qsizetype length = source.size();
        while (cursor < length) {
            while (cursor < length && isSpaceOrTab(source[cursor]))
                ++cursor;
            // Only blanks were left; without this stop they would yield an empty positional value.
            if (cursor >= length)
                break;
            const qsizetype tokenStart = cursor;

            std::optional<QString> label;
            qsizetype valueStart = tokenStart;
            for (qsizetype index = tokenStart; index < length && !isSpaceOrTab(source[index]); ++index) {
                // Only the first "=" or ":" of a token can end a label. If what precedes it is no
                // identifier, the whole token is a value: in `"a=b"` the candidate begins with a
                // quote, so the quoted text stays together.
                if (source[index] == u'=' || source[index] == u':') {
                    const QStringView candidate = source.sliced(tokenStart, index - tokenStart);
                    if (index > tokenStart && isIdentifier(candidate)) {
                        label = candidate.toString();
                        valueStart = index + 1;
                    }
                    break;
                }
            }

            // A null character stands for "not quoted". A quote counts only as the first character
            // of the value; further on it is ordinary text.
            QChar quote;
            if (valueStart < length && (source[valueStart] == u'"' || source[valueStart] == u'\'')) {
                quote = source[valueStart];
                ++valueStart;
            }
            qsizetype valueEnd = valueStart;
            // Only the same quote character closes the value, so "it's" in double quotes keeps its
            // apostrophe. There is no escape for the quote itself.
            if (!quote.isNull()) {
                while (valueEnd < length && source[valueEnd] != quote)
                    ++valueEnd;
            } else {
                // The value may be empty: in "a= b" the label "a" gets an empty text, and "b"
                // becomes a value of its own.
                while (valueEnd < length && !isSpaceOrTab(source[valueEnd]))
                    ++valueEnd;
            }
            const QString valueText = source.sliced(valueStart, valueEnd - valueStart).toString();
            cursor = valueEnd;
            // Steps over the closing quote so that it does not open the next token. No blank is
            // needed after it: `"a"b` gives two values.
            if (!quote.isNull() && cursor < length && source[cursor] == quote)
                ++cursor; // an unclosed quote simply runs to the end

            const DirectiveParameter* parameter = parameterFor(label);
            record(label, resolveValue(valueText, parameter), Platform::TextRange::fromBounds(tokenStart, cursor));
        }
        // Must follow the scan, since it fills only labels that were not written.
        applyDefaults();
        return std::move(result);
    }

private:
    // An absent label equals an absent label, so a positional value gets the first unlabelled
    // parameter, whatever its place in the text. Later unlabelled parameters do not affect how
    // values are read.
    const DirectiveParameter* parameterFor(const std::optional<QString>& label) const
    {
        for (const DirectiveParameter& parameter : syntax.parameters) {
            if (parameter.label == label)
                return &parameter;
        }
        return nullptr;
    }

    // A surplus positional value is reported and dropped. An undeclared label is reported, but its
    // value is still stored and can be looked up.
    void record(const std::optional<QString>& label, DirectiveValue value, Platform::TextRange range)
    {
        if (!label) {
            if (acceptsPositional)
                result.positional.append(std::move(value));
            else
                result.diagnostics.append({DirectiveDiagnostic::TooManyPositional{}, range});
            return;
        }
        if (!parameterFor(label))
            result.diagnostics.append({DirectiveDiagnostic::UnknownLabel{*label}, range});
        // Must be asked before the insert below, or each label would count as repeated. The last
        // value and range written for a label replace the earlier ones.
        if (result.labeled.contains(*label))
            result.diagnostics.append({DirectiveDiagnostic::UnknownLabel{*label}, range});
        result.labeled.insert(*label, std::move(value));
        result.ranges.insert(*label, range);
    }

    // Unlabelled parameters are passed over, even when required.
    void applyDefaults()
    {
        for (const DirectiveParameter& parameter : syntax.parameters) {
            if (!parameter.label || result.labeled.contains(*parameter.label))
                continue;
            // A default also satisfies a required parameter, so only one without a default is
            // reported. Nothing was written for it, hence the empty range at 0.
            if (parameter.defaultValue)
                result.labeled.insert(*parameter.label, *parameter.defaultValue);
            else if (parameter.isRequired)
                result.diagnostics.append({DirectiveDiagnostic::MissingRequired{*parameter.label}, {0, 0}});
        }
    }

    QStringView source;
    const DirectiveSyntax& syntax;
    // A single unlabelled parameter is enough to admit any number of positional values.
    bool acceptsPositional;
    qsizetype cursor = 0;
    DirectiveArguments result;
};

} // namespace

// MARK: Units and forms

QString rawValue(DirectiveUnit unit)
{
    switch (unit) {
    case DirectiveUnit::none:
        return QString();
    case DirectiveUnit::point:
        return QStringLiteral("pt");
    case DirectiveUnit::em:
        return QStringLiteral("em");
    case DirectiveUnit::percent:
        return QStringLiteral("%");
    }
    return QString();
}

// Accepts more spellings than rawValue() writes: "px" comes back as "pt", and "rem" as "em".
DirectiveUnit directiveUnitFromRawValue(QStringView text)
{
    if (text == u"pt" || text == u"px")
        return DirectiveUnit::point;
    if (text == u"em" || text == u"rem")
        return DirectiveUnit::em;
    if (text == u"%")
        return DirectiveUnit::percent;
    return DirectiveUnit::none;
}

QList<DirectiveUnit> allDirectiveUnits()
{
    return {DirectiveUnit::none, DirectiveUnit::point, DirectiveUnit::em, DirectiveUnit::percent};
}

QString rawValue(DirectiveSyntax::Form form)
{
    switch (form) {
    case DirectiveSyntax::Form::inline_:
        return QStringLiteral("inline");
    case DirectiveSyntax::Form::leaf:
        return QStringLiteral("leaf");
    case DirectiveSyntax::Form::container:
        return QStringLiteral("container");
    }
    return QString();
}

std::optional<DirectiveSyntax::Form> directiveFormFromRawValue(QStringView text)
{
    if (text == u"inline")
        return DirectiveSyntax::Form::inline_;
    if (text == u"leaf")
        return DirectiveSyntax::Form::leaf;
    if (text == u"container")
        return DirectiveSyntax::Form::container;
    return std::nullopt;
}

// The one unlabelled parameter admits positional values and has their kind inferred. No label is
// declared, so labelled values are stored too, but each brings an UnknownLabel diagnostic.
DirectiveSyntax DirectiveSyntax::general(const QString& name, Form form)
{
    DirectiveParameter parameter;
    parameter.kind = DirectiveParameter::String{};
    return DirectiveSyntax{name, form, QChar(u':'), {parameter}, false};
}

// MARK: Numbers

std::optional<double> readDirectiveDouble(QStringView text)
{
    // Needed because the check at the end would pass: the conversion reads nothing, stops at the
    // end of an empty text and gives 0.
    if (text.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar character : text) {
        const char16_t unit = character.unicode();
        // strtod would skip leading blanks; the whole text must be the number.
        if (unit >= 0x80 || unit <= 0x20)
            return std::nullopt;
        // Only 0x21 to 0x7F get here, so the cast loses nothing, and no zero byte can end the text
        // early.
        bytes.append(char(unit));
    }
    char* end = nullptr;
    // A number too large for a double, such as "1e999", comes back as an infinity and counts as
    // read.
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    // Something was left unread: "14pt" stops at the "p". This refusal is what lets inferValue()
    // go on to try a length.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString DirectiveValue::format(double value)
{
    // Whole numbers beyond 64 bits, infinities and not-a-number fall through to the
    // shortest round-trip text ("1e+30", "inf", "nan").
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The range must be checked before the cast, which is undefined for a value that does not fit.
    // 14.0 passes and gives "14"; 1.5 differs from its rounded value and goes on below.
    if (std::isfinite(value) && value == std::nearbyint(value) && value > -limit && value < limit)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// MARK: Values

QString DirectiveValue::asString() const
{
    if (auto string = as<String>())
        return string->text;
    if (auto keyword = as<Keyword>())
        return keyword->text;
    if (auto number = as<Number>())
        return format(number->value);
    if (auto length = as<Length>())
        return format(length->value) + rawValue(length->unit);
    // The four other cases were ruled out above, so the pointer is not null. A case added to
    // Storage needs its own branch before this line.
    return as<Boolean>()->value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<double> DirectiveValue::asDouble() const
{
    if (auto number = as<Number>())
        return number->value;
    if (auto length = as<Length>())
        return length->value;
    // Only a text is read again; a keyword gives no number, even if its word is "12".
    if (auto string = as<String>())
        return readDirectiveDouble(string->text);
    return std::nullopt;
}

std::optional<bool> DirectiveValue::asBool() const
{
    // Any non-zero number is true, so an inferred 2 counts as true, whereas the text "2" is no
    // flag word and gives nothing.
    if (auto number = as<Number>())
        return number->value != 0;
    if (auto boolean = as<Boolean>())
        return boolean->value;
    // Values arrive inferred, so a flag written as a word is a text: read it like a keyword.
    if (auto keyword = as<Keyword>())
        return readFlagWord(keyword->text);
    if (auto string = as<String>())
        return readFlagWord(string->text);
    return std::nullopt;
}

// With a base of 16, 1.5em gives 24 and 120% gives 19.2. Keywords and booleans have no length.
std::optional<double> DirectiveValue::resolvedLength(double base) const
{
    if (auto string = as<String>())
        return parseLength(string->text, base);
    // A number without a unit is already in points, so the base does not touch it.
    if (auto number = as<Number>())
        return number->value;
    if (auto length = as<Length>()) {
        switch (length->unit) {
        case DirectiveUnit::none:
        case DirectiveUnit::point:
            return length->value;
        case DirectiveUnit::em:
            return length->value * base;
        case DirectiveUnit::percent:
            return length->value / 100 * base;
        }
    }
    return std::nullopt;
}

// Unlike parseLengthValue(), this accepts a number without a unit and takes it as points. The base
// matters only for "em" and "%".
std::optional<double> DirectiveValue::parseLength(QStringView text, double base)
{
    QStringView trimmed = Platform::trimmedWhitespace(text);
    DirectiveUnit unit = DirectiveUnit::none;
    if (trimmed.endsWith(u"px") || trimmed.endsWith(u"pt")) {
        unit = DirectiveUnit::point;
        trimmed.chop(2);
    } else if (trimmed.endsWith(u"em")) {
        unit = DirectiveUnit::em;
        trimmed.chop(2);
    } else if (trimmed.endsWith(u"%")) {
        unit = DirectiveUnit::percent;
        trimmed.chop(1);
    }
    // Blanks were trimmed from the ends only, so one left between number and unit, as in "50 %",
    // makes the reading fail.
    const std::optional<double> number = readDirectiveDouble(trimmed);
    if (!number)
        return std::nullopt;
    switch (unit) {
    case DirectiveUnit::none:
    case DirectiveUnit::point:
        return *number;
    case DirectiveUnit::em:
        return *number * base;
    case DirectiveUnit::percent:
        return *number / 100 * base;
    }
    return std::nullopt;
}

// MARK: Arguments

DirectiveArguments DirectiveArguments::parse(QStringView text, const DirectiveSyntax& syntax)
{
    return Scanner(text, syntax).run();
}

// One shared record that lasts until the program ends, so the reference may be kept.
const DirectiveArguments& DirectiveArguments::empty()
{
    static const DirectiveArguments record;
    return record;
}

std::optional<DirectiveValue> DirectiveArguments::operator[](const QString& label) const
{
    const auto found = labeled.constFind(label);
    if (found == labeled.constEnd())
        return std::nullopt;
    return *found;
}

// Each kind of value has a text, so no result here means just that the label is absent.
std::optional<QString> DirectiveArguments::string(const QString& label) const
{
    const auto found = labeled.constFind(label);
    if (found == labeled.constEnd())
        return std::nullopt;
    return found->asString();
}

// No result covers both a missing label and a value that is no number; operator[] tells the two
// apart.
std::optional<double> DirectiveArguments::number(const QString& label) const
{
    const auto found = labeled.constFind(label);
    return found == labeled.constEnd() ? std::nullopt : found->asDouble();
}

std::optional<bool> DirectiveArguments::bool_(const QString& label) const
{
    const auto found = labeled.constFind(label);
    return found == labeled.constEnd() ? std::nullopt : found->asBool();
}

std::optional<double> DirectiveArguments::length(const QString& label, double base) const
{
    const auto found = labeled.constFind(label);
    return found == labeled.constEnd() ? std::nullopt : found->resolvedLength(base);
}

std::optional<QString> DirectiveArguments::string() const
{
    if (positional.isEmpty())
        return std::nullopt;
    return positional.first().asString();
}

std::optional<double> DirectiveArguments::number() const
{
    return positional.isEmpty() ? std::nullopt : positional.first().asDouble();
}

std::optional<bool> DirectiveArguments::bool_() const
{
    return positional.isEmpty() ? std::nullopt : positional.first().asBool();
}

// With a base of 1 a relative length comes back as a factor: "120%" gives 1.2 and "1.5em" gives
// 1.5, while "14pt" gives 14. The result alone does not show which was written.
std::optional<double> DirectiveArguments::length() const
{
    return positional.isEmpty() ? std::nullopt : positional.first().resolvedLength(1.0);
}

// Defaults appear like written values. Values are not quoted, so one that contains blanks would
// not parse back as a single value.
QString DirectiveArguments::description() const
{
    QStringList pieces;
    for (const DirectiveValue& value : positional)
        pieces.append(value.asString());
    QStringList labels = labeled.keys();
    // A hash gives its keys in no fixed order; sorting makes equal arguments give equal text.
    std::sort(labels.begin(), labels.end(), [](const QString& a, const QString& b) { return lessByCodePoint(a, b); });
    for (const QString& label : labels)
        pieces.append(label + u'=' + labeled.value(label).asString());
    return pieces.join(u' ');
}

} // namespace MarkdownEngine
