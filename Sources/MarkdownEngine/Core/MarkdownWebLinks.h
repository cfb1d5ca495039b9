#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace MarkdownEngine::MarkdownWebLinks {

// The web address a link destination names: an http or https URL with a
// non-empty host, from text trimmed of blanks and line breaks that holds no
// control or format character and parses strictly. Anything else is nothing.
std::optional<QUrl> url(const std::optional<QString>& text);

} // namespace MarkdownEngine::MarkdownWebLinks
