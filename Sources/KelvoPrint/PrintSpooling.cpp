/*
 * Hands a finished PDF to the spooler module, which the first call looks up; later calls reuse the
 * stored entry table or the stored failure.
 */
#include "KelvoPrint/Spooler/PrintSpooler.h"

#include <Platform/Core/ProgramModule.h>

namespace KelvoPrint::PrintSpooler {

std::expected<int, QString> submit(const QByteArray& pdf, const Job& job)
{
    // Loaded on the first print; a module that does not load is said once.
    static const std::expected<const Entries*, QString> loaded = []() -> std::expected<const Entries*, QString> {
        const auto entry = Platform::ProgramModule::entry(fileName, entryName, Platform::ProgramModule::folders());
        if (!entry) {
            Platform::ProgramModule::reportUnavailable(fileName, QStringLiteral("nothing can be printed"),
                                                       entry.error());
            return std::unexpected(entry.error());
        }
        // The lookup yields an untyped address; cast to `Entry` and called here, it gives the
        // table that is kept.
        return reinterpret_cast<Entry>(*entry)();
    }();
    if (!loaded)
        return std::unexpected(QStringLiteral("Printing is not available: %1").arg(loaded.error()));
    return (*loaded)->submit(pdf, job);
}

} // namespace KelvoPrint::PrintSpooler
