#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace MarkdownEngine {
struct MarkdownEditorConfiguration;
}

namespace Kelvo {

// The editor configuration in force, as dump lines: every stored field in
// declaration order, down to three levels below the configuration, so that a
// script can check any style value, mode or policy without the dump naming
// each one. C++ has no reflection: a visit per configuration type lists its
// fields, and the walk runs over what the visits give.
class ConfigurationDump {
public:
    ConfigurationDump() = delete;

    // A value as the walk sees it: the name of its dynamic type as the
    // design spells it (Array<String>, Optional<Double>, MarkerStyle), and
    // either its one-line text (a scalar) or its children in order. Colours,
    // fonts, functions and objects whose state is their own have neither.
    struct Value {
        struct Child;

        QString type;
        std::optional<QString> text;
        std::vector<Child> children;
    };

    // Every line of the walk of the configuration, named "configuration",
    // each followed by a line feed.
    static QString describe(const MarkdownEngine::MarkdownEditorConfiguration& configuration);

    // Appends the value's lines at two blanks of indent per depth: a scalar
    // as "name = text"; a value without children as "name = Type(…)"; any
    // other as "name: Type", then its children one level deeper (an element
    // without a label is named "?"), except below depth 2, where a composite
    // shows that header alone.
    static void walk(const Value& value, const QString& name, int depth, QStringList& lines);

    // The value's one-line text when it is a scalar: Int in decimal, Double
    // as "%.3g", Bool, String between double quotes (not escaped), "nil" for
    // an absent optional, "Optional(<text>)" around a present scalar, and an
    // enumeration's case name. None for anything else.
    static std::optional<QString> scalar(const Value& value);

    // The configuration as a value, through the visit of each of its types.
    static Value reflect(const MarkdownEngine::MarkdownEditorConfiguration& configuration);
};

struct ConfigurationDump::Value::Child {
    std::optional<QString> label; // none: an element of a collection
    Value value;
};

} // namespace Kelvo
