#include "MarkdownEngine/Core/MarkdownWebLinks.h"

#include <algorithm>

namespace MarkdownEngine::MarkdownWebLinks {

namespace {
bool isControl(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}
} // namespace

std::optional<QUrl> url(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || std::any_of(trimmed.cbegin(), trimmed.cend(), isControl))
        return std::nullopt;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    const QString host = parsed.host(QUrl::FullyEncoded);
    if (host.isEmpty() || std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return parsed;
}

} // namespace MarkdownEngine::MarkdownWebLinks
