#pragma once

#include <Platform/Spelling/GrammarChecker.h>

#include <QtCore/QString>

#include <memory>

namespace Platform {

// What reads sentences for LinkGrammarChecker: link-grammar, in a module of
// the program's own loaded on the first sentence asked about. Grammar is
// off at first, and a launch that maps link-grammar maps SQLite with it.
// Not thread-safe: its caller holds one lock around every call.
class GrammarEngine {
public:
    virtual ~GrammarEngine() = default;

    // The verdict on one sentence (reading the dictionary first if need
    // be); every sentence reads as sound when the dictionary cannot be read.
    virtual GrammarChecker::Verdict judge(const QString& sentence) = 0;

    // The module's file name, and the function it exports: it makes an
    // engine for a language ("en") and hands it over.
    static const QString moduleFileName;
    static constexpr const char* entryName = "kelvoMakeGrammarEngine";
    using Entry = GrammarEngine* (*)(const QString& language);

    // An engine from the program's module, or none when the module cannot
    // be loaded (said once on standard error).
    static std::unique_ptr<GrammarEngine> make(const QString& language);
};

} // namespace Platform
