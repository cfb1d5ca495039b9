#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QChar>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

namespace MarkdownEngine {

// The unit written after a length. Raw values: "", "pt", "em", "%".
enum class DirectiveUnit { none, point, em, percent };

QString rawValue(DirectiveUnit unit);
// Never fails: "pt"/"px" give point, "em"/"rem" give em, "%" percent, any other text none.
// Case-sensitive.
DirectiveUnit directiveUnitFromRawValue(QStringView text);
QList<DirectiveUnit> allDirectiveUnits();

// A value read from a directive's arguments.
class DirectiveValue {
public:
    struct String {
        QString text;
        friend bool operator==(const String&, const String&) = default;
    };
    struct Number {
        double value = 0;
        friend bool operator==(const Number&, const Number&) = default;
    };
    struct Length {
        double value = 0;
        DirectiveUnit unit = DirectiveUnit::none;
        friend bool operator==(const Length&, const Length&) = default;
    };
    struct Boolean {
        bool value = false;
        friend bool operator==(const Boolean&, const Boolean&) = default;
    };
    struct Keyword {
        QString text;
        friend bool operator==(const Keyword&, const Keyword&) = default;
    };
    using Storage = std::variant<String, Number, Length, Boolean, Keyword>;

    DirectiveValue() = default; // the empty text
    DirectiveValue(String value)
        : storage(std::move(value))
    {
    }
    DirectiveValue(Number value)
        : storage(value)
    {
    }
    DirectiveValue(Length value)
        : storage(value)
    {
    }
    DirectiveValue(Boolean value)
        : storage(value)
    {
    }
    DirectiveValue(Keyword value)
        : storage(std::move(value))
    {
    }

    bool isString() const { return std::holds_alternative<String>(storage); }
    bool isNumber() const { return std::holds_alternative<Number>(storage); }
    bool isLength() const { return std::holds_alternative<Length>(storage); }
    bool isBoolean() const { return std::holds_alternative<Boolean>(storage); }
    bool isKeyword() const { return std::holds_alternative<Keyword>(storage); }

    // The payload of one case, or null for any other case.
    template <typename Case> const Case* as() const { return std::get_if<Case>(&storage); }

    // Every case gives a text: numbers without a needless fraction ("14", "1.5"),
    // lengths with their unit ("14pt", "120%"), booleans as "true"/"false".
    QString asString() const;
    // Numbers and lengths (unit ignored), and texts that read whole as a number.
    std::optional<double> asDouble() const;
    // Numbers (non-zero), booleans, and keywords or texts among
    // true/yes/on/1 and false/no/off/0 (ignoring case).
    std::optional<bool> asBool() const;
    // In points: em is a multiple of base, percent a share of it.
    std::optional<double> resolvedLength(double base) const;

    // Reads "12", "12pt", "12px", "1.5em", "120%" (no "rem") into points.
    static std::optional<double> parseLength(QStringView text, double base);
    // 14 gives "14", 1.5 gives "1.5".
    static QString format(double value);

    Storage storage;

    friend bool operator==(const DirectiveValue&, const DirectiveValue&) = default;
};

// A parameter a directive declares.
struct DirectiveParameter {
    struct Keyword {
        QStringList words;
        friend bool operator==(const Keyword&, const Keyword&) = default;
    };
    struct String {
        friend bool operator==(const String&, const String&) = default;
    };
    struct Number {
        friend bool operator==(const Number&, const Number&) = default;
    };
    struct Length {
        friend bool operator==(const Length&, const Length&) = default;
    };
    struct Boolean {
        friend bool operator==(const Boolean&, const Boolean&) = default;
    };
    using Kind = std::variant<Keyword, String, Number, Length, Boolean>;

    std::optional<QString> label; // none makes the parameter positional
    Kind kind = String{};
    bool isRequired = false;
    std::optional<DirectiveValue> defaultValue;
    QString documentation;

    friend bool operator==(const DirectiveParameter&, const DirectiveParameter&) = default;
};

// How a directive is written and what it takes.
struct DirectiveSyntax {
    enum class Form { inline_, leaf, container };

    QString name;
    Form form = Form::inline_;
    std::optional<QChar> marker;
    QList<DirectiveParameter> parameters;
    bool parsesBody = false;

    // The number of colons that open the directive.
    int markerCount() const { return form == Form::container ? 3 : 2; }

    // The syntax the block tokenizer parses every directive line with: marker ":",
    // one unlabelled text parameter, so every value is taken and its kind inferred.
    static DirectiveSyntax general(const QString& name, Form form);

    friend bool operator==(const DirectiveSyntax&, const DirectiveSyntax&) = default;
};

// Raw values "inline", "leaf", "container".
QString rawValue(DirectiveSyntax::Form form);
std::optional<DirectiveSyntax::Form> directiveFormFromRawValue(QStringView text);

// A problem met while parsing arguments. Carries no message: whoever shows it words it.
struct DirectiveDiagnostic {
    struct UnknownLabel {
        QString label;
        friend bool operator==(const UnknownLabel&, const UnknownLabel&) = default;
    };
    struct TypeMismatch {
        QString label;
        QString expected;
        friend bool operator==(const TypeMismatch&, const TypeMismatch&) = default;
    };
    struct MissingRequired {
        QString label;
        friend bool operator==(const MissingRequired&, const MissingRequired&) = default;
    };
    struct TooManyPositional {
        friend bool operator==(const TooManyPositional&, const TooManyPositional&) = default;
    };
    using Kind = std::variant<UnknownLabel, TypeMismatch, MissingRequired, TooManyPositional>;

    Kind kind;
    Platform::TextRange range; // UTF-16 units of the argument text, not of the note

    friend bool operator==(const DirectiveDiagnostic&, const DirectiveDiagnostic&) = default;
};

// A directive's parsed arguments.
struct DirectiveArguments {
    QHash<QString, DirectiveValue> labeled; // labels are case-sensitive
    QList<DirectiveValue> positional;
    QList<DirectiveDiagnostic> diagnostics;
    // From a written label's first character to the end of its value (closing quote included).
    // Defaults have no range.
    QHash<QString, Platform::TextRange> ranges;

    // Never fails: what does not fit the syntax becomes a diagnostic.
    // Positions are UTF-16 units of `text`.
    static DirectiveArguments parse(QStringView text, const DirectiveSyntax& syntax);
    static const DirectiveArguments& empty();

    std::optional<DirectiveValue> operator[](const QString& label) const;
    std::optional<QString> string(const QString& label) const;
    std::optional<double> number(const QString& label) const;
    std::optional<bool> bool_(const QString& label) const;
    std::optional<double> length(const QString& label, double base) const;

    // The first positional value's.
    std::optional<QString> string() const;
    std::optional<double> number() const;
    std::optional<bool> bool_() const;
    std::optional<double> length() const; // base 1

    bool isEmpty() const { return labeled.isEmpty() && positional.isEmpty(); }
    bool isValid() const { return diagnostics.isEmpty(); }
    // Positional values, then label=value pairs in code-point order of their labels.
    QString description() const;

    friend bool operator==(const DirectiveArguments&, const DirectiveArguments&) = default;
};

// Orders texts by Unicode code point (UTF-16 order differs where surrogates meet U+E000–U+FFFF).
bool lessByCodePoint(QStringView left, QStringView right);

// Reads the whole text as a floating-point number the way the standard text-to-double
// conversion does: optional sign, decimal or hexadecimal digits, "inf", "nan";
// no surrounding blanks. May give an infinity or a not-a-number.
std::optional<double> readDirectiveDouble(QStringView text);

} // namespace MarkdownEngine
