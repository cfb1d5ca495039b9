#include "Platform/Script/ScriptEngineModule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

#include <cstdio>

namespace Platform {

const QString ScriptEngineModule::fileName = QStringLiteral("libKelvoScriptEngine.so");

std::expected<ScriptEngineModule, QString> ScriptEngineModule::load(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        // Never unloaded: the engine's exit handler is code of the module.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load())
            return std::unexpected(library.errorString());
        const auto entry = reinterpret_cast<Entry>(library.resolve(entryName));
        if (!entry)
            return std::unexpected(QStringLiteral("%1 has no %2").arg(path, QLatin1String(entryName)));
        return ScriptEngineModule(entry);
    }
    return std::unexpected(QStringLiteral("%1 is in none of %2").arg(fileName, folders.join(QStringLiteral(", "))));
}

QStringList ScriptEngineModule::folders()
{
    // The program's own folder, read from the process when there is no
    // application object yet.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (program.isEmpty())
        return {};
    QStringList folders{QDir::cleanPath(program + QStringLiteral("/../lib/kelvo"))};
    const QString installed = QDir::cleanPath(program + QStringLiteral("/../" KELVO_INSTALLED_MODULE_DIR));
    if (!folders.contains(installed))
        folders << installed;
    return folders;
}

const std::expected<ScriptEngineModule, QString>& ScriptEngineModule::shared()
{
    static const std::expected<ScriptEngineModule, QString> module = [] {
        auto loaded = load(folders());
        if (!loaded)
            std::fprintf(stderr, "Kelvo: code blocks stay uncoloured: the script engine did not load (%s)\n",
                         qPrintable(loaded.error()));
        return loaded;
    }();
    return module;
}

std::unique_ptr<JSContext> ScriptEngineModule::make(JSContext::Engine engine) const
{
    return std::unique_ptr<JSContext>(m_entry(int(engine)));
}

} // namespace Platform
