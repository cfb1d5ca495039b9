#include "Editor/Export/ExportFontLists.h"

namespace Editor::ExportFontLists {

namespace {

// Noto and DejaVu stand in for the design's families; Noto CJK and Noto
// Color Emoji cover what those lack, ahead of the engine's own fallback.
const QString systemList
    = QStringLiteral(R"(-apple-system, BlinkMacSystemFont, "PingFang SC", "PingFang TC", "Noto Sans", "DejaVu Sans", )"
                     R"("Noto Sans CJK SC", "Noto Color Emoji", sans-serif)");
const QString serifList = QStringLiteral(
    R"("Iowan Old Style", "Songti SC", "Songti TC", Georgia, "DejaVu Serif", "Noto Serif", "Noto Serif CJK SC", )"
    R"("Noto Color Emoji", serif)");
// system-ui is generic too: the Debian families go before it.
const QString roundedList
    = QStringLiteral(R"(ui-rounded, "SF Pro Rounded", "PingFang SC", "PingFang TC", "Noto Sans", "DejaVu Sans", )"
                     R"("Noto Sans CJK SC", "Noto Color Emoji", system-ui, sans-serif)");
const QString monospacedList = QStringLiteral(
    R"("SF Mono", ui-monospace, Menlo, "PingFang SC", "PingFang TC", "DejaVu Sans Mono", "Noto Sans Mono CJK SC", )"
    R"("Noto Color Emoji", monospace)");

} // namespace

const QString& list(MarkdownEngine::MarkdownFont::Design design)
{
    using Design = MarkdownEngine::MarkdownFont::Design;
    switch (design) {
    case Design::system:
        return systemList;
    case Design::serif:
        return serifList;
    case Design::rounded:
        return roundedList;
    case Design::monospaced:
        return monospacedList;
    }
    return systemList;
}

const QString& code()
{
    return monospacedList;
}

} // namespace Editor::ExportFontLists
