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

// A forgiving HTML reader for pasted rich text and dropped pages: it never
// fails. Elements are closed as a browser closes them: an end tag closes the
// elements opened inside the one it ends, a block start closes an open
// paragraph, and "li", "dt", "dd", "tr", "td", "th" and "option" close their
// open siblings; stray end tags are ignored. Comments, declarations,
// processing instructions, CDATA sections, scripts and styles are dropped; a
// "<" that starts no tag is text.
namespace HTMLReader {

// Elements nest at most this deep; a tag opened deeper adds no element of
// its own and its content goes to the element that is open. A hostile page
// thus cannot exhaust the stack of the reader or of the renderers.
inline constexpr int maximumDepth = 256;

std::unique_ptr<HTMLNode> parse(const QString& html);
// Replaces every named character reference written with its ";" and every
// numeric reference to a Unicode scalar value.
QString decodeEntities(const QString& text);
// Whether the element starts a block of its own (a paragraph, list, table,
// section, …) rather than running inside a line of text.
bool isBlockElement(const QString& name);

} // namespace HTMLReader

} // namespace MarkdownEngine
