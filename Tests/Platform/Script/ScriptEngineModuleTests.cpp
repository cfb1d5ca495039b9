#include <Platform/Script/JSContext.h>
#include <Platform/Core/ProgramModule.h>
#include <Platform/Script/ScriptEngineModule.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Platform::JSContext;
using Platform::ScriptEngineModule;

namespace {

bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmozjs");
}

// Runs first in this program: nothing before it has asked for a context.
TEST(ScriptEngineModule, TheEngineIsLoadedByTheFirstContextAndRunsScripts)
{
    ASSERT_FALSE(engineMapped()) << "the engine was loaded with the program";
    std::unique_ptr<JSContext> context = JSContext::make(JSContext::Engine::spiderMonkey);
    ASSERT_TRUE(context) << qPrintable(ScriptEngineModule::shared().error());
    EXPECT_TRUE(engineMapped());
    QStringList thrown;
    context->exceptionHandler = [&](const QString& text) { thrown << text; };
    EXPECT_TRUE(context->evaluate(QStringLiteral("function join(a, b) { return a + '|' + b; }"), "join.js"));
    EXPECT_EQ(context->call(QStringLiteral("join"), {QStringLiteral("ä"), QStringLiteral("b")}), u"ä|b"_qs);
    EXPECT_FALSE(context->evaluate(QStringLiteral("throw new Error('no')"), "throw.js"));
    EXPECT_EQ(thrown, QStringList{QStringLiteral("Error: no")});
    // One context per thread: the module's engine keeps the rule.
    EXPECT_FALSE(JSContext::make(JSContext::Engine::spiderMonkey));
}

TEST(ScriptEngineModule, AModuleThatCannotBeLoadedGivesAnErrorNotAContext)
{
    QTemporaryDir empty, notALibrary, noEntry;
    {
        QFile file(notALibrary.filePath(ScriptEngineModule::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVO_TEST_PLAIN_LIBRARY), noEntry.filePath(ScriptEngineModule::fileName)));

    const struct {
        const char* name;
        QStringList folders;
        QString errorHas;
    } cases[] = {
        {"in no folder", {empty.path()}, ScriptEngineModule::fileName},
        {"no folders at all", {}, ScriptEngineModule::fileName},
        {"not a library", {notALibrary.path()}, notALibrary.filePath(ScriptEngineModule::fileName)},
        {"no entry", {noEntry.path()}, QLatin1String(ScriptEngineModule::entryName)},
        // The first folder that holds the file decides.
        {"a bad one first", {empty.path(), notALibrary.path()}, notALibrary.path()},
    };
    for (const auto& test : cases) {
        const auto loaded = ScriptEngineModule::load(test.folders);
        ASSERT_FALSE(loaded) << test.name;
        EXPECT_TRUE(loaded.error().contains(test.errorHas)) << test.name << ": " << qPrintable(loaded.error());
    }
}

TEST(ScriptEngineModule, TheProgramsFoldersHoldTheModule)
{
    const QStringList folders = Platform::ProgramModule::folders();
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_TRUE(ScriptEngineModule::load(folders)) << qPrintable(folders.join(u", "));
}

} // namespace
