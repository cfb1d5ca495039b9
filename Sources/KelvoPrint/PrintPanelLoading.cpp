/*
 * Forwards the print panel's two calls to a module found at run time. Both go through one cached
 * lookup, so whichever comes first loads the module, and a failed load reaches the caller as an
 * unexpected value.
 */
#include "KelvoPrint/Panel/PrintPanel.h"

#include <Platform/Core/ProgramModule.h>

namespace KelvoPrint::PrintPanel {

namespace {

// Loaded on first use; a module that does not load is said once.
const std::expected<const Entries*, QString>& loaded()
{
    // The static's initialiser runs once, even with several threads calling. A failure is kept
    // like a success, so a missing module is not tried again before the program restarts.
    static const std::expected<const Entries*, QString> module = []() -> std::expected<const Entries*, QString> {
        const auto entry = Platform::ProgramModule::entry(fileName, entryName, Platform::ProgramModule::folders());
        if (!entry) {
            Platform::ProgramModule::reportUnavailable(
                fileName, QStringLiteral("nothing can be printed, and exports use A4 paper"), entry.error());
            return std::unexpected(entry.error());
        }
        return reinterpret_cast<Entry>(*entry)();
    }();
    return module;
}

} // namespace

std::expected<QPageLayout, QString> defaultPageLayout()
{
    if (!loaded())
        return std::unexpected(loaded().error());
    return (*loaded())->defaultPageLayout();
}

std::expected<std::optional<Choice>, QString> choose(QSizeF pageSize, const QString& title, int pages, const Hook& hook)
{
    if (!loaded())
        return std::unexpected(QStringLiteral("Printing is not available: %1").arg(loaded().error()));
    return (*loaded())->choose(pageSize, title, pages, hook);
}

} // namespace KelvoPrint::PrintPanel
