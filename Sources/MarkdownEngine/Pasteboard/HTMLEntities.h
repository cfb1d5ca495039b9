#pragma once

#include <QtCore/QStringView>

#include <span>

namespace MarkdownEngine {

struct HTMLEntity {
    QStringView name; // "&amp;", semicolon included
    QStringView text;
};

// Every named character reference of HTML that ends with ";", sorted by name
// in UTF-16 code-unit order (generated: scripts/generate-html-entities.py).
std::span<const HTMLEntity> htmlEntities();

} // namespace MarkdownEngine
