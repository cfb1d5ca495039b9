#pragma once

#include <QtCore/QString>

#include <optional>

namespace MarkdownEngine {

// The key of a fence's coloured code in the coordinator's cache: its language
// and its code, not its place. Colouring depends on nothing else, and a key
// naming the place missed for every fence below a typed character, running
// the highlighter (a script engine) again on a key typed in prose.
inline QString codeCacheKey(const std::optional<QString>& language, const QString& code)
{
    return language.value_or(QString()) + QChar(0x0002) + code;
}

} // namespace MarkdownEngine
