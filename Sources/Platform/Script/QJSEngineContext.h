/*
 * Implements JSContext on a QJSEngine held by value, so global scope and loaded scripts last
 * exactly as long as the context object.
 */
#pragma once

#include "Platform/Script/JSContext.h"

#include <QtQml/QJSEngine>

namespace Platform {

class QJSEngineContext final : public JSContext {
public:
    bool evaluate(const QString& source, const QString& fileName) override;
    bool isDefined(const QString& name) override;
    std::optional<QString> call(const QString& function, const QStringList& arguments) override;
    Engine engine() const override { return Engine::qjsEngine; }

private:
    QJSEngine m_engine;
};

} // namespace Platform
