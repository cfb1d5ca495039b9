/*
 * Builds a probe around one ASCII literal search and reduces each hit to "no" or "maybe" for the
 * caller.
 */
#include <Editor/Search/LiteralProbe.h>

#include <Platform/Core/Unicode.h>

namespace Editor::WorkspaceSearch {

std::optional<LiteralProbe> LiteralProbe::make(QStringView term, bool caseSensitive)
{
    auto search = Platform::Ascii::LiteralSearch::make(term, caseSensitive);
    if (!search)
        return std::nullopt;
    return LiteralProbe(std::move(*search));
}

bool LiteralProbe::mayMatch(QByteArrayView bytes) const
{
    const auto hit = m_search.find(bytes);
    // Bytes beyond ASCII have no known encoding at this point, so they count as a maybe even when
    // case matters.
    return hit.position >= 0 || !hit.scannedOnlyASCII;
}

bool LiteralProbe::mayMatch(QStringView text) const
{
    const auto hit = m_search.find(text);
    if (hit.position >= 0)
        return true;
    if (m_search.isCaseSensitive() || hit.scannedOnlyASCII)
        return false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index].unicode() < 0x80)
            continue;
        const char32_t c = Platform::Unicode::codePointAt(text, index);
        if (Platform::Unicode::caselesslyMatchesASCII(c))
            return true;
        // A code point above U+FFFF takes two UTF-16 units; this skips the second.
        if (c > 0xFFFF)
            ++index;
    }
    return false;
}

} // namespace Editor::WorkspaceSearch
