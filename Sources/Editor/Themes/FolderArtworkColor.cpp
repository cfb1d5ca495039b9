#include "Editor/Themes/FolderArtworkColor.h"

#include "Editor/Themes/KelvoTheme.h"
#include "Editor/Themes/ThemeColor.h"

#include <Platform/Core/Unicode.h>

namespace Editor::FolderArtworkColor {

namespace {

constexpr const char16_t* keys[]
    = {u"callout.note", u"callout.tip", u"callout.important", u"callout.warning", u"callout.caution", u"link"};

// 64-bit FNV-1a over the UTF-8 bytes of the precomposed name: no per-run seed.
quint64 fnv1a(const QString& name)
{
    quint64 hash = 0xcbf29ce484222325ull;
    for (const char byte : Platform::Unicode::nfc(name).toUtf8()) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

QString key(const QString& folderName)
{
    return QString::fromUtf16(keys[fnv1a(folderName) % 6]);
}

QColor color(const QString& folderName, const KelvoTheme& theme)
{
    const ThemeFile::Chrome& chrome = theme.file.chrome;
    // The converted editor theme is only needed when the file lacks a colour.
    std::optional<MarkdownEngine::MarkdownEditorTheme> editor;
    const auto editorTheme = [&]() -> const MarkdownEngine::MarkdownEditorTheme& {
        if (!editor)
            editor = theme.theme();
        return *editor;
    };
    QColor colour;
    if (const auto chosen = theme.color(key(folderName)))
        colour = *chosen;
    else
        colour = chrome.accent ? *chrome.accent : editorTheme().link;
    const QColor base = chrome.background ? *chrome.background : editorTheme().background;
    return ThemeColor::blended(colour, theme.isDark() ? 0.18 : 0.12, base).value_or(colour);
}

} // namespace Editor::FolderArtworkColor
