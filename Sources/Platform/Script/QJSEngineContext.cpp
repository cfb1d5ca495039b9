/*
 * Runs scripts and global functions on a QJSEngine and turns its result values into the plain
 * answers of JSContext, passing error results to `report`.
 */
#include "Platform/Script/QJSEngineContext.h"

namespace Platform {

bool QJSEngineContext::evaluate(const QString& source, const QString& fileName)
{
    const QJSValue result = m_engine.evaluate(source, fileName);
    if (!result.isError() && !m_engine.hasError())
        return true;
    report(result.toString());
    return false;
}

bool QJSEngineContext::isDefined(const QString& name)
{
    return m_engine.globalObject().hasProperty(name) && !m_engine.globalObject().property(name).isUndefined();
}

std::optional<QString> QJSEngineContext::call(const QString& function, const QStringList& arguments)
{
    // A missing function reads as undefined, which is not callable, so it gives none without a
    // report.
    QJSValue callee = m_engine.globalObject().property(function);
    if (!callee.isCallable())
        return std::nullopt;
    QJSValueList values;
    values.reserve(arguments.size());
    for (const QString& argument : arguments)
        values.append(QJSValue(argument));
    const QJSValue result = callee.call(values);
    if (result.isError()) {
        report(result.toString());
        return std::nullopt;
    }
    // Checked before the conversion, which would otherwise give the texts "undefined" and "null".
    if (result.isUndefined() || result.isNull())
        return std::nullopt;
    return result.toString();
}

} // namespace Platform
