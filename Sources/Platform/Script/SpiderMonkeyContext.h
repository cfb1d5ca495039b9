#pragma once

#include "Platform/Script/JSContext.h"

#include <cstddef>
#include <memory>

namespace Platform {

// SpiderMonkey: one engine context with one global per thread. The engine is
// started once per process and shut down at exit, after every context still
// alive has been released (a context alive at shutdown crashes the engine's
// own clean-up).
class SpiderMonkeyContext final : public JSContext {
public:
    static std::unique_ptr<SpiderMonkeyContext> make();
    ~SpiderMonkeyContext() override;

    bool evaluate(const QString& source, const QString& fileName) override;
    bool evaluateUtf8(QByteArrayView source, const QString& fileName) override;
    bool isDefined(const QString& name) override;
    std::optional<QString> call(const QString& function, const QStringList& arguments) override;
    Engine engine() const override { return Engine::spiderMonkey; }
    void shrink() override;
    HeapHolders heapHolders() override;

    struct State;

private:
    SpiderMonkeyContext() = default;
    void reportPendingException();
    template <typename Unit>
    bool evaluate(const Unit* source, std::size_t length, const QString& fileName);

    std::unique_ptr<State> m_state;
};

} // namespace Platform
