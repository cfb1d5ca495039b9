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
    // A script file's bytes as they are: UTF-8 decoded, a malformed sequence
    // refused as the script's error.
    EXPECT_TRUE(context->evaluateUtf8("function mark(a) { return '\xC3\xA4\xE2\x86\x92' + a; }", u"mark.js"_qs));
    EXPECT_EQ(context->call(QStringLiteral("mark"), {QStringLiteral("\U0001F600")}), u"ä→\U0001F600"_qs);
    EXPECT_FALSE(context->evaluateUtf8("var broken = '\xC3(';", u"broken.js"_qs));
    EXPECT_EQ(thrown.size(), 2);
    // One context per thread: the module's engine keeps the rule.
    EXPECT_FALSE(JSContext::make(JSContext::Engine::spiderMonkey));
}

// kB of the engine's library resident in this process, in its read-only
// mappings: machine code, constant tables (as read from the file), and the
// pages the loader wrote (the relocated tables, read-only once relocated).
struct EngineResident {
    qint64 code = 0;
    qint64 tables = 0;
    qint64 written = 0;
};

EngineResident engineResident()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    EngineResident resident;
    if (!smaps.open(QIODevice::ReadOnly))
        return resident;
    QByteArray permissions;
    qint64 rss = 0;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !line.endsWith(':'))
            permissions = line.contains("libmozjs") ? fields[1] : QByteArray();
        else if (permissions.startsWith("r-x") && line.startsWith("Rss:"))
            resident.code += fields.value(1).toLongLong();
        else if (permissions.startsWith("r--") && line.startsWith("Rss:"))
            rss = fields.value(1).toLongLong();
        else if (permissions.startsWith("r--") && line.startsWith("Anonymous:")) {
            resident.written += fields.value(1).toLongLong();
            resident.tables += rss - fields.value(1).toLongLong();
        }
    }
    return resident;
}

// Between bursts the engine's code and constant tables leave the resident
// set, never the tables the loader relocated (the file's bytes in their place
// would crash the next call); the next call maps them again and answers as
// before, however often that happens.
TEST(ScriptEngineModule, AShrunkContextHandsBackItsCodeAndRunsOn)
{
    std::unique_ptr<JSContext> context = JSContext::make(JSContext::Engine::spiderMonkey);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->evaluate(
        QStringLiteral("function words(text) {"
                       "  return text.split(/\\s+/).map(function (w) { return w.length; }).join(','); }"),
        "words.js"));
    const QString text = QStringLiteral("one three fifteen  x");
    const std::optional<QString> before = context->call(QStringLiteral("words"), {text});
    ASSERT_EQ(before, u"3,5,7,1"_qs);
    const EngineResident resident = engineResident();
    ASSERT_GT(resident.code, 256);
    ASSERT_GT(resident.tables, 64);
    ASSERT_GT(resident.written, 64);
    for (int round = 0; round < 3; ++round) {
        context->shrink();
        // The engine's helper threads may still be finishing the collection
        // and fault a few pages back in: most of the pages must be gone.
        const EngineResident shrunk = engineResident();
        EXPECT_LT(shrunk.code, resident.code / 4) << "round " << round << ", " << resident.code << " kB before";
        EXPECT_LT(shrunk.tables, resident.tables / 4) << "round " << round << ", " << resident.tables << " kB before";
        EXPECT_EQ(shrunk.written, resident.written) << "round " << round;
        EXPECT_EQ(context->call(QStringLiteral("words"), {text}), before) << "round " << round;
        EXPECT_TRUE(context->evaluate(QStringLiteral("var later = words('a bb');"), "later.js"));
        EXPECT_EQ(context->call(QStringLiteral("words"), {QStringLiteral("ccc dddd")}), u"3,4"_qs);
    }
}

// The census the script memory trace writes: what a script keeps shows
// under its holder, and what it drops leaves with the next shrink.
TEST(ScriptEngineModule, TheHeapsHoldersCountWhatAScriptKeeps)
{
    std::unique_ptr<JSContext> context = JSContext::make(JSContext::Engine::spiderMonkey);
    ASSERT_TRUE(context);
    const auto held = [&](QStringView name) -> std::size_t {
        for (const auto& [holder, bytes] : context->heapHolders()) {
            if (holder == name)
                return bytes;
        }
        ADD_FAILURE() << "no holder " << name.toString().toStdString();
        return 0;
    };
    context->shrink();
    const std::size_t objects = held(u"objects");
    const std::size_t regexps = held(u"regexps");
    const std::size_t collected = held(u"gc-used");
    ASSERT_TRUE(context->evaluate(QStringLiteral("var kept = [];"
                                                 "for (var i = 0; i < 100000; ++i) kept.push({index: i, next: null});"
                                                 "var patterns = [];"
                                                 "for (var i = 0; i < 200; ++i) {"
                                                 "  patterns.push(new RegExp('a' + i + '(b|c)+d'));"
                                                 "  patterns[i].test('a' + i + 'bcbd');"
                                                 "}"),
                                  "keep.js"));
    context->shrink();
    // A hundred thousand objects of two slots take at least 32 bytes each.
    EXPECT_GT(held(u"objects"), objects + 3'000'000);
    EXPECT_GT(held(u"gc-used"), collected + 3'000'000);
    EXPECT_GT(held(u"regexps"), regexps);
    ASSERT_TRUE(context->evaluate(QStringLiteral("kept = null; patterns = null;"), "drop.js"));
    context->shrink();
    EXPECT_LT(held(u"objects"), objects + 500'000);
    EXPECT_LT(held(u"gc-used"), collected + 500'000);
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
