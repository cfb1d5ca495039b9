#pragma once

#include <QtCore/QStringView>

#include <vector>

namespace MarkdownEngine {

struct HTMLEntity {
    QStringView name; // "&amp;", semicolon included
    QStringView text;
};

// The named character references pasted HTML may use, in table order.
const std::vector<HTMLEntity>& htmlEntities();

} // namespace MarkdownEngine
