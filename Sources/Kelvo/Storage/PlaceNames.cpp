#include "Kelvo/Storage/PlaceNames.h"

#include <Editor/Localized.h>

#include <array>
#include <utility>

namespace Kelvo {

namespace {

// Longer names first, so "This Mac" is not taken for "Mac". Whole words only.
// (Texts about the Dock have no Linux counterpart: their callers leave them out.)
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 5> placeNames{{
    {u"This Mac", u"This Computer"},
    {u"this Mac", u"this computer"},
    {u"Macs", u"computers"},
    {u"Mac", u"computer"},
    {u"Finder", u"File Manager"},
}};

bool isWordCharacter(QChar character)
{
    return character.isLetterOrNumber();
}

} // namespace

QString withLinuxPlaceNames(const QString& text)
{
    QString result = text;
    for (const auto& [platformName, linuxName] : placeNames) {
        const QString name = QString::fromUtf16(platformName);
        const QString replacement = QString::fromUtf16(linuxName);
        for (qsizetype at = result.indexOf(name); at >= 0; at = result.indexOf(name, at)) {
            const qsizetype end = at + name.size();
            const bool whole = (at == 0 || !isWordCharacter(result[at - 1]))
                               && (end == result.size() || !isWordCharacter(result[end]));
            if (!whole) {
                at = end;
                continue;
            }
            result.replace(at, name.size(), replacement);
            at += replacement.size();
        }
    }
    return result;
}

QString localizedText(const QString& key, const QVariantList& arguments)
{
    return withLinuxPlaceNames(Editor::Localized::string(key, arguments));
}

} // namespace Kelvo
