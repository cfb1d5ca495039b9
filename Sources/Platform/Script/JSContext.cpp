/*
 * Makes contexts through the shared engine module, giving null when that module did not load, and
 * names engines for display.
 */
#include "Platform/Script/JSContext.h"

#include "Platform/Script/ScriptEngineModule.h"

namespace Platform {

std::unique_ptr<JSContext> JSContext::make(Engine engine)
{
    const auto& module = ScriptEngineModule::shared();
    return module ? module->make(engine) : nullptr;
}

QString JSContext::name(Engine engine)
{
    switch (engine) {
    case Engine::spiderMonkey:
        return QStringLiteral("SpiderMonkey");
    }
    return {};
}

} // namespace Platform
