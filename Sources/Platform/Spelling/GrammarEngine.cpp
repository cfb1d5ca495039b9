/*
 * Looks up the engine's factory in its module once per process, then calls it for each engine
 * wanted.
 */
#include "Platform/Spelling/GrammarEngine.h"

#include <Platform/Core/ProgramModule.h>

#include <expected>

namespace Platform {

const QString GrammarEngine::moduleFileName = QStringLiteral("libKelvoGrammarEngine.so");

std::unique_ptr<GrammarEngine> GrammarEngine::make(const QString& language)
{
    // The static keeps a failed lookup as well as a found entry, so later calls return null
    // without trying or reporting again.
    static const std::expected<Entry, QString> entry = []() -> std::expected<Entry, QString> {
        const auto found = ProgramModule::entry(moduleFileName, entryName, ProgramModule::folders());
        if (!found) {
            ProgramModule::reportUnavailable(moduleFileName, QStringLiteral("grammar is not checked"), found.error());
            return std::unexpected(found.error());
        }
        return reinterpret_cast<Entry>(*found);
    }();
    return entry ? std::unique_ptr<GrammarEngine>((*entry)(language)) : nullptr;
}

} // namespace Platform
