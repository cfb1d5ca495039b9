#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QStringView>

#include <vector>

namespace MarkdownEngine::StylingTags {

// The ranges (hash sign and name) of the body tags of a text, skipping the
// excluded ranges, in text order: the body scan of the tag rules ("#tag",
// never "##tag", "a#b", "#123" or a hexadecimal colour).
std::vector<Platform::TextRange> bodyTagRanges(QStringView text, const std::vector<Platform::TextRange>& excluded);

} // namespace MarkdownEngine::StylingTags
