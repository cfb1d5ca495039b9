// The script engine module's one entry: the program reaches the engine only
// through the contexts it makes (see ScriptEngineModule).
#include "Platform/Script/SpiderMonkeyContext.h"

extern "C" __attribute__((visibility("default"))) Platform::JSContext* kelvoMakeScriptContext(int engine)
{
    switch (Platform::JSContext::Engine(engine)) {
    case Platform::JSContext::Engine::spiderMonkey:
        return Platform::SpiderMonkeyContext::make().release();
    }
    return nullptr;
}
