/*
 * Finds tags in one pass over the UTF-16 units: jump to a hash sign, take the run of tag units
 * after it, trim trailing punctuation, then check the unit before the hash and the name as a
 * whole. Excluded ranges become a mask that is consulted both for the hash and for each unit of
 * the name.
 */
#include "MarkdownEngine/Styling/StylingTags.h"

#include <Platform/Core/Unicode.h>


#include <algorithm>

namespace MarkdownEngine::StylingTags {

namespace {

bool isTagUnit(char16_t unit)
{
    // Half of a surrogate pair ends a name, so an emoji right after "#a" leaves the tag "#a".
    if (QChar::isSurrogate(unit))
        return false;
    if (unit == u'-' || unit == u'/' || unit == u'_')
        return true;
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
    return Platform::Unicode::isAlphanumeric(unit);
}

// Length decides as much as the digits: "fade" has four and counts as a colour, "faced" has five
// and stays a tag name.
bool isHexColor(QStringView name)
{
    const qsizetype length = name.size();
    if (length != 3 && length != 4 && length != 6 && length != 8)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

bool isBodyTagName(QStringView name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.endsWith(u'/') || name.contains(u"//"))
        return false;
    // Digits alone are refused, but "2024-01" passes because of its hyphen.
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    if (isHexColor(name))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
        if (c != U'/' && c != U'_' && c != U'-' && !Platform::Unicode::isLetter(c) && !Platform::Unicode::isNumber(c))
            return false;
    }
    return true;
}

} // namespace

std::vector<Platform::TextRange> bodyTagRanges(QStringView text, const std::vector<Platform::TextRange>& excluded)
{
    std::vector<Platform::TextRange> tags;
    const qsizetype length = text.size();
    if (length == 0)
        return tags;
    std::vector<bool> mask;
    if (!excluded.empty()) {
        mask.assign(std::size_t(length), false);
        for (const Platform::TextRange& range : excluded) {
            // Clamped to the text, so a range reaching outside it cannot index past the mask.
            const qsizetype start = std::max<qsizetype>(0, range.location);
            const qsizetype stop = std::min(range.end(), length);
            for (qsizetype i = start; i < stop; ++i)
                mask[std::size_t(i)] = true;
        }
    }
    const auto masked = [&](qsizetype i) { return !mask.empty() && mask[std::size_t(i)]; };
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    while (i < length) {
        // Skip quickly to the next hash sign.
        const char16_t* found = std::find(units + i, units + length, u'#');
        i = found - units;
        if (i >= length)
            break;
        if (masked(i)) {
            ++i;
            continue;
        }
        const qsizetype s = i + 1;
        qsizetype e = s;
        while (e < length && !masked(e) && isTagUnit(units[e]))
            ++e;
        // "#work/-" becomes "#work"; "#/" shrinks to an empty name, which isBodyTagName refuses.
        while (e > s && (units[e - 1] == u'-' || units[e - 1] == u'/' || units[e - 1] == u'_'))
            --e;
        // At least one past the hash, so the loop moves on even when the name is empty.
        const qsizetype next = std::max(s, e);
        // The unit before the hash counts even when it is masked. In "##tag" the first hash has no
        // name and the second follows a hash, so neither opens a tag; "&#39" is refused for its
        // ampersand.
        const bool opens = i == 0 || (units[i - 1] != u'#' && units[i - 1] != u'&' && !isTagUnit(units[i - 1]));
        if (opens && isBodyTagName(text.sliced(s, e - s)))
            tags.push_back(Platform::TextRange::fromBounds(i, e));
        i = next;
    }
    return tags;
}

} // namespace MarkdownEngine::StylingTags
