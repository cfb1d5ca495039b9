#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace MarkdownEngine {

// One node of pasted HTML: an element with its lower-case name and decoded
// attributes, or a text node ("#text"). The root is named "root".
struct HTMLNode {
    QString name;
    std::map<QString, QString> attributes;
    std::optional<QString> text;
    std::vector<std::unique_ptr<HTMLNode>> children;

    bool isText() const { return text.has_value(); }
    const QString* attribute(const QString& key) const
    {
        const auto found = attributes.find(key);
        return found == attributes.end() ? nullptr : &found->second;
    }
    // Every node below this one whose name is listed, depth first in document order.
    std::vector<const HTMLNode*> descendants(const QStringList& names) const;
};

// A forgiving HTML reader for pasted rich text: it never fails. Unclosed
// elements run to the end, stray end tags are ignored, comments, scripts and
// styles are dropped, and a few elements ("p", "li", "td", …) close an open
// sibling of the same name.
namespace HTMLReader {

// Elements nest at most this deep; a tag opened deeper adds no element of
// its own and its content goes to the element that is open. A hostile page
// thus cannot exhaust the stack of the reader or of the renderers.
inline constexpr int maximumDepth = 256;

std::unique_ptr<HTMLNode> parse(const QString& html);
// Replaces the named and numeric character references of the table.
QString decodeEntities(const QString& text);

} // namespace HTMLReader

} // namespace MarkdownEngine
