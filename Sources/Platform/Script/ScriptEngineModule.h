#pragma once

#include "Platform/Script/JSContext.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <memory>

namespace Platform {

// The JavaScript engine lives in a module of its own, loaded on the first
// request for a context: the engine and its tens of MB of code stay out of
// the launch of a window that has shown no code fence yet.
class ScriptEngineModule {
public:
    // The module's file name, and the function it exports: it makes a
    // context for an engine (JSContext::Engine as an int) and hands it over,
    // or null when the engine cannot start.
    static const QString fileName;
    static constexpr const char* entryName = "kelvoMakeScriptContext";
    using Entry = JSContext* (*)(int engine);

    // The module from the first of the folders that holds it, or why none
    // could be loaded. Once loaded it stays loaded: contexts and the engine's
    // exit handler run its code until the process ends.
    static std::expected<ScriptEngineModule, QString> load(const QStringList& folders);
    // Where the program's modules are: beside bin/ in the build tree
    // (lib/kelvo) and after install.
    static QStringList folders();
    // Loaded once per process from `folders()`; a failure is said once on
    // standard error, and every request after it gets no context.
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
