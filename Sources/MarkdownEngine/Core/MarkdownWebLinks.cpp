#include "MarkdownEngine/Core/MarkdownWebLinks.h"

#include <algorithm>

namespace MarkdownEngine::MarkdownWebLinks {

namespace {
bool isControl(QChar c)
{
    // Printable ASCII is neither, and is nearly every character of a link.
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
        return false;
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Whether the text starts with "http:" or "https:" in any letter case. A URL
// whose scheme is one of the two starts so; anything else (a relative path,
// an anchor, another scheme) is refused without being parsed.
bool startsWithWebScheme(QStringView text)
{
    const auto startsWith = [&](QStringView scheme) { return text.startsWith(scheme, Qt::CaseInsensitive); };
    return startsWith(u"http:") || startsWith(u"https:");
}
} // namespace

std::optional<QUrl> url(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || !startsWithWebScheme(trimmed) || std::any_of(trimmed.cbegin(), trimmed.cend(), isControl))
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
