#pragma once

#include "Platform/Script/JSContext.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <memory>

namespace Platform {

// The JavaScript engine lives in a module of the program's own, loaded on
// the first request for a context: the engine and its 30 MB of code stay out
// of the launch of a window that has shown no code fence yet.
class ScriptEngineModule {
public:
    // The module's file name, and the function it exports: it makes a
    // context for an engine (JSContext::Engine as an int) and hands it over,
    // or null when the engine cannot start.
    static const QString fileName;
    static constexpr const char* entryName = "kelvoMakeScriptContext";
    using Entry = JSContext* (*)(int engine);

    // The module from the first of the folders that holds it, or why none
    // could be loaded.
    static std::expected<ScriptEngineModule, QString> load(const QStringList& folders);
    // Loaded once per process from the program's module folders; a failure is
    // said once on standard error, and every request after it gets no context.
    static const std::expected<ScriptEngineModule, QString>& shared();

    std::unique_ptr<JSContext> make(JSContext::Engine engine) const;

private:
    explicit ScriptEngineModule(Entry entry)
        : m_entry(entry)
    {
    }

    Entry m_entry;
};

} // namespace Platform
