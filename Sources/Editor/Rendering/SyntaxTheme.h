#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <map>
#include <optional>
#include <vector>

namespace Editor {

// A highlight.js CSS theme, read with a deliberately small subset of CSS: the
// colour and background of the hljs rule, and per hljs class a colour,
// background, italic, bold and underline. Anything that does not parse is
// skipped; parsing never fails.
struct SyntaxTheme {
    struct Style {
        std::optional<QColor> color;
        std::optional<QColor> background; // kept, never drawn
        bool italic = false;
        bool bold = false;
        bool underline = false;
        friend bool operator==(const Style&, const Style&) = default;
    };
    struct Rule {
        QStringList selectors;
        QString body;
        friend bool operator==(const Rule&, const Rule&) = default;
    };

    QString name;
    QColor foreground; // the hljs rule's colour; the label colour when it sets none
    std::optional<QColor> background;
    std::map<QString, Style> styles; // by class name as the span attribute gives it

    SyntaxTheme(QString name, const QString& css);

    static std::vector<Rule> rules(const QString& css);
    static std::optional<QString> hljsClass(const QString& selector);
    static Style style(const QString& body);
    static std::optional<QColor> color(const QString& value);
};

} // namespace Editor
