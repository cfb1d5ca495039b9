#include "Platform/Script/JSContext.h"

#include "Platform/Script/SpiderMonkeyContext.h"

namespace Platform {

std::unique_ptr<JSContext> JSContext::make(Engine engine)
{
    switch (engine) {
    case Engine::spiderMonkey:
        return SpiderMonkeyContext::make();
    }
    return nullptr;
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
