/*
 * Finds the script engine's entry function in a loadable module and makes contexts through it.
 * `load` passes a failure back as text, while `shared` also reports it and keeps the outcome.
 */
#include "Platform/Script/ScriptEngineModule.h"

#include <Platform/Core/ProgramModule.h>

namespace Platform {

const QString ScriptEngineModule::fileName = QStringLiteral("libKelvoScriptEngine.so");

std::expected<ScriptEngineModule, QString> ScriptEngineModule::load(const QStringList& folders)
{
    const auto entry = ProgramModule::entry(fileName, entryName, folders);
    if (!entry)
        return std::unexpected(entry.error());
    return ScriptEngineModule(reinterpret_cast<Entry>(*entry));
}

const std::expected<ScriptEngineModule, QString>& ScriptEngineModule::shared()
{
    // A failed load is kept too: later requests neither retry nor report again.
    static const std::expected<ScriptEngineModule, QString> module = [] {
        auto loaded = load(ProgramModule::folders());
        if (!loaded)
            ProgramModule::reportUnavailable(fileName, QStringLiteral("code blocks stay uncoloured"), loaded.error());
        return loaded;
    }();
    return module;
}

std::unique_ptr<JSContext> ScriptEngineModule::make(JSContext::Engine engine) const
{
    // The entry gives up ownership of the context, or returns null.
    return std::unique_ptr<JSContext>(m_entry(int(engine)));
}

} // namespace Platform
