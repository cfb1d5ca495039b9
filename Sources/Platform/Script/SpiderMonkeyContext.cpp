#include "Platform/Script/SpiderMonkeyContext.h"

#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/HelperThreadAPI.h>
#include <js/Initialization.h>
#include <js/MemoryMetrics.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <mozilla/Utf8.h>
#include <jsapi.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

struct SpiderMonkeyContext::State {
    ::JSContext* context = nullptr;
    std::unique_ptr<JS::PersistentRootedObject> global;
    std::unique_ptr<JSAutoRealm> realm;

    void release()
    {
        if (!context)
            return;
        realm.reset();
        global.reset();
        JS_DestroyContext(context);
        context = nullptr;
    }
};

namespace {

const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps};

// Live contexts, so that the exit handler can release them before the engine
// shuts down. One per thread at most, so a short list.
std::mutex registryLock;
std::vector<SpiderMonkeyContext::State*> liveStates;
thread_local bool threadHasContext = false;

// The engine's background work (sweeping, freeing, decommitting, off-thread
// compiles) on one thread of ours: its own pool starts a thread per core, each
// with its stack and malloc arena, for a few short code fences at a time.
// Leaked on purpose: the engine's shutdown at exit still hands it work.
class HelperThread {
public:
    static constexpr std::size_t threadCount = 1;
    static constexpr std::size_t stackSize = 2 * 1024 * 1024;

    static void dispatch(JS::DispatchReason)
    {
        static HelperThread* const helper = new HelperThread();
        {
            std::lock_guard guard(helper->m_lock);
            ++helper->m_pending;
        }
        helper->m_wake.notify_one();
    }

private:
    HelperThread()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_pending > 0; });
            --m_pending;
            guard.unlock();
            JS::RunHelperThreadTask();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::size_t m_pending = 0;
};

// A context that colours code fences needs a small heap: a 1 MB nursery in
// place of 16 and empty chunks handed back. The optimising compiler stays:
// without it a note's worth of fences (most of them guessed across every
// language) took half as long again.
// KELVO_JS_ENGINE_DEFAULTS=1 keeps the engine's own settings and never
// shrinks it, for measuring these limits against them.
bool engineDefaults()
{
    static const bool defaults = qEnvironmentVariableIntValue("KELVO_JS_ENGINE_DEFAULTS") == 1;
    return defaults;
}

void limitResources(::JSContext* context)
{
    if (engineDefaults())
        return;
    JS_SetGCParameter(context, JSGC_MAX_NURSERY_BYTES, 1024 * 1024);
    JS_SetGCParameter(context, JSGC_MIN_EMPTY_CHUNK_COUNT, 0);
    JS_SetGCParameter(context, JSGC_MAX_EMPTY_CHUNK_COUNT, 1);
}

void shutDownEngine()
{
    std::lock_guard guard(registryLock);
    for (SpiderMonkeyContext::State* state : liveStates)
        state->release();
    liveStates.clear();
    JS_ShutDown();
}

bool startEngine()
{
    static const bool started = [] {
        if (!JS_Init())
            return false;
        if (!engineDefaults())
            JS::SetHelperThreadTaskCallback(HelperThread::dispatch, HelperThread::threadCount, HelperThread::stackSize);
        std::atexit(shutDownEngine);
        return true;
    }();
    return started;
}

QString text(::JSContext* context, JSString* string)
{
    const size_t length = JS_GetStringLength(string);
    QString result(qsizetype(length), Qt::Uninitialized);
    if (!JS_CopyStringChars(context, mozilla::Range<char16_t>(reinterpret_cast<char16_t*>(result.data()), length),
                            string))
        return {};
    return result;
}

} // namespace

std::unique_ptr<SpiderMonkeyContext> SpiderMonkeyContext::make()
{
    if (threadHasContext || !startEngine())
        return nullptr;
    auto state = std::make_unique<State>();
    state->context = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!state->context)
        return nullptr;
    limitResources(state->context);
    if (!JS::InitSelfHostedCode(state->context)) {
        JS_DestroyContext(state->context);
        return nullptr;
    }
    JS::RealmOptions options;
    JSObject* global = JS_NewGlobalObject(state->context, &globalClass, nullptr, JS::FireOnNewGlobalHook, options);
    if (!global) {
        JS_DestroyContext(state->context);
        return nullptr;
    }
    state->global = std::make_unique<JS::PersistentRootedObject>(state->context, global);
    state->realm = std::make_unique<JSAutoRealm>(state->context, global);
    {
        std::lock_guard guard(registryLock);
        liveStates.push_back(state.get());
    }
    threadHasContext = true;
    std::unique_ptr<SpiderMonkeyContext> made(new SpiderMonkeyContext());
    made->m_state = std::move(state);
    return made;
}

namespace {

// One loaded segment of the engine's library, widened to whole pages.
struct Segment {
    std::uintptr_t start;
    std::uintptr_t end;
    bool writable;
};

// The engine library's loaded segments, as its program headers give them.
std::vector<Segment> engineSegments()
{
    Dl_info library{};
    if (dladdr(reinterpret_cast<const void*>(&JS_NewContext), &library) == 0)
        return {};
    struct Search {
        std::uintptr_t base;
        std::vector<Segment> segments;
    } search{reinterpret_cast<std::uintptr_t>(library.dli_fbase), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            Search& found = *static_cast<Search*>(data);
            std::vector<Segment> segments;
            bool isEngine = false;
            const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
            for (ElfW(Half) index = 0; index < object->dlpi_phnum; ++index) {
                const ElfW(Phdr)& header = object->dlpi_phdr[index];
                if (header.p_type != PT_LOAD)
                    continue;
                const std::uintptr_t start = (object->dlpi_addr + header.p_vaddr) & ~(page - 1);
                const std::uintptr_t end
                    = (object->dlpi_addr + header.p_vaddr + header.p_memsz + page - 1) & ~(page - 1);
                isEngine = isEngine || (start <= found.base && found.base < end);
                segments.push_back({start, end, (header.p_flags & PF_W) != 0});
            }
            if (!isEngine)
                return 0;
            found.segments = std::move(segments);
            return 1;
        },
        &search);
    return search.segments;
}

// The engine's library is tens of MB of code, about a third of it touched by
// a burst of colouring and resident from then on. With no context left it
// runs no code: its pages are handed back (the clean ones; the next context
// reads them in again from the file).
void pageOutEngineCode()
{
    for (const Segment& segment : engineSegments())
        madvise(reinterpret_cast<void*>(segment.start), segment.end - segment.start, MADV_PAGEOUT);
}

// Between bursts the engine's machine code and constant tables leave the
// process's resident set but stay in the page cache: the next burst maps
// them again with cheap faults. Only the library's read-only segments, which
// are never written: the relocated tables (made read-only after relocation)
// lie in its writable segment, and dropping a written page of a private
// mapping would bring back the file's bytes.
void dropEngineCodePages()
{
    const std::vector<Segment> segments = engineSegments();
    for (Segment readOnly : segments) {
        if (readOnly.writable)
            continue;
        // A page a writable segment shares stays.
        for (const Segment& writable : segments) {
            if (!writable.writable || writable.end <= readOnly.start || readOnly.end <= writable.start)
                continue;
            if (writable.start <= readOnly.start)
                readOnly.start = std::min(writable.end, readOnly.end);
            else
                readOnly.end = writable.start;
        }
        if (readOnly.start < readOnly.end)
            madvise(reinterpret_cast<void*>(readOnly.start), readOnly.end - readOnly.start, MADV_DONTNEED);
    }
}

} // namespace

SpiderMonkeyContext::~SpiderMonkeyContext()
{
    std::lock_guard guard(registryLock);
    std::erase(liveStates, m_state.get());
    if (m_state->context)
        threadHasContext = false;
    m_state->release();
    if (liveStates.empty()) {
        pageOutEngineCode();
        // The system pages out no page another process maps too (another
        // Kelvo shares the library's): those leave this process's resident
        // set at least.
        dropEngineCodePages();
    }
}

void SpiderMonkeyContext::shrink()
{
    if (engineDefaults())
        return;
    if (::JSContext* context = m_state->context) {
        JS::PrepareForFullGC(context);
        JS::NonIncrementalGC(context, JS::GCOptions::Shrink, JS::GCReason::API);
    }
    // What the collection freed lies in malloc's free lists, most of it in
    // the middle of the heap: only a trim gives it back.
    malloc_trim(0);
    dropEngineCodePages();
}

namespace {

// The engine's own census of its heap; the malloc'd part measured by the
// allocator's usable size, as the engine asks. The engine's base type has
// virtual calls but no virtual destructor: a census lives on the stack only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct HeapCensus final : JS::RuntimeStats {
    HeapCensus()
        : JS::RuntimeStats([](const void* block) { return block ? malloc_usable_size(const_cast<void*>(block)) : 0; })
    {
    }
    void initExtraRealmStats(JS::Realm*, JS::RealmStats*, const JS::AutoRequireNoGC&) override { }
    void initExtraZoneStats(JS::Zone*, JS::ZoneStats*, const JS::AutoRequireNoGC&) override { }
};
#pragma GCC diagnostic pop

} // namespace

JSContext::HeapHolders SpiderMonkeyContext::heapHolders()
{
    ::JSContext* context = m_state->context;
    HeapCensus census;
    if (!context || !JS::CollectRuntimeStats(context, &census, nullptr, false))
        return {};
    // The zones' and realms' totals are kept apart from the runtime's own.
    JS::ServoSizes sizes;
    census.addToServoSizes(&sizes);
    census.zTotals.addToServoSizes(&sizes);
    census.realmTotals.addToServoSizes(&sizes);
    const JS::ZoneStats& zones = census.zTotals;
    const JS::RealmStats& realms = census.realmTotals;
    const JS::RuntimeSizes& runtime = census.runtime;
    const JS::ClassInfo& objects = realms.classInfo;
    return {
        {QStringLiteral("gc-used"), sizes.gcHeapUsed},
        {QStringLiteral("gc-free"), sizes.gcHeapUnused + sizes.gcHeapAdmin},
        {QStringLiteral("gc-decommitted"), sizes.gcHeapDecommitted},
        {QStringLiteral("malloc"), sizes.mallocHeap},
        {QStringLiteral("outside"), sizes.nonHeap}, // the nursery, beside the collected heap
        {QStringLiteral("objects"), objects.objectsGCHeap + objects.objectsMallocHeapSlots
                                        + objects.objectsMallocHeapElementsNormal + objects.objectsMallocHeapMisc},
        {QStringLiteral("strings"), zones.stringInfo.gcHeapLatin1 + zones.stringInfo.gcHeapTwoByte
                                        + zones.stringInfo.mallocHeapLatin1 + zones.stringInfo.mallocHeapTwoByte},
        {QStringLiteral("shapes"),
         zones.shapeInfo.shapesGCHeapShared + zones.shapeInfo.shapesGCHeapDict + zones.shapeInfo.shapesGCHeapBase
             + zones.shapeInfo.shapesMallocHeapCache + zones.compactPropMapsGCHeap + zones.normalPropMapsGCHeap
             + zones.dictPropMapsGCHeap + zones.propMapChildren + zones.propMapTables + zones.shapeTables},
        {QStringLiteral("scripts"), realms.scriptsGCHeap + realms.scriptsMallocHeapData + runtime.scriptData
                                        + zones.scopesGCHeap + zones.scopesMallocHeap},
        {QStringLiteral("regexps"), zones.regExpSharedsGCHeap + zones.regExpSharedsMallocHeap + zones.regexpZone},
        {QStringLiteral("jit-data"), realms.baselineData + realms.baselineStubsFallback + zones.baselineStubsOptimized
                                         + realms.ionData + realms.jitScripts + zones.jitZone + zones.jitCodesGCHeap},
        {QStringLiteral("nursery"), runtime.gc.nurseryCommitted},
        {QStringLiteral("atoms"), runtime.atomsTable},
        {QStringLiteral("self-hosted"), runtime.selfHostStencil},
        {QStringLiteral("temporary"), runtime.temporary},
    };
}

void SpiderMonkeyContext::reportPendingException()
{
    ::JSContext* context = m_state->context;
    JS::RootedValue exception(context);
    if (!JS_GetPendingException(context, &exception)) {
        report({});
        return;
    }
    JS_ClearPendingException(context);
    JS::RootedString string(context, JS::ToString(context, exception));
    JS_ClearPendingException(context);
    report(string ? text(context, string) : QString());
}

template <typename Unit>
bool SpiderMonkeyContext::evaluate(const Unit* source, std::size_t length, const QString& fileName)
{
    ::JSContext* context = m_state->context;
    if (!context)
        return false;
    const QByteArray name = fileName.toUtf8();
    JS::CompileOptions options(context);
    options.setFileAndLine(name.constData(), 1);
    JS::SourceText<Unit> sourceText;
    if (!sourceText.init(context, source, length, JS::SourceOwnership::Borrowed)) {
        reportPendingException();
        return false;
    }
    JS::RootedValue result(context);
    if (!JS::Evaluate(context, options, sourceText, &result)) {
        reportPendingException();
        return false;
    }
    return true;
}

bool SpiderMonkeyContext::evaluate(const QString& source, const QString& fileName)
{
    return evaluate(reinterpret_cast<const char16_t*>(source.utf16()), std::size_t(source.size()), fileName);
}

bool SpiderMonkeyContext::evaluateUtf8(QByteArrayView source, const QString& fileName)
{
    return evaluate(reinterpret_cast<const mozilla::Utf8Unit*>(source.data()), std::size_t(source.size()), fileName);
}

bool SpiderMonkeyContext::isDefined(const QString& name)
{
    ::JSContext* context = m_state->context;
    if (!context)
        return false;
    JS::RootedValue value(context);
    const QByteArray key = name.toUtf8();
    if (!JS_GetProperty(context, *m_state->global, key.constData(), &value)) {
        JS_ClearPendingException(context);
        return false;
    }
    return !value.isUndefined();
}

std::optional<QString> SpiderMonkeyContext::call(const QString& function, const QStringList& arguments)
{
    ::JSContext* context = m_state->context;
    if (!context)
        return std::nullopt;
    JS::RootedValue callee(context);
    const QByteArray key = function.toUtf8();
    if (!JS_GetProperty(context, *m_state->global, key.constData(), &callee) || !callee.isObject()
        || !JS::IsCallable(&callee.toObject())) {
        JS_ClearPendingException(context);
        return std::nullopt;
    }
    JS::RootedValueVector values(context);
    for (const QString& argument : arguments) {
        JSString* string = JS_NewUCStringCopyN(context, reinterpret_cast<const char16_t*>(argument.utf16()),
                                               size_t(argument.size()));
        if (!string || !values.append(JS::StringValue(string))) {
            reportPendingException();
            return std::nullopt;
        }
    }
    JS::RootedValue result(context);
    if (!JS_CallFunctionValue(context, *m_state->global, callee, JS::HandleValueArray(values), &result)) {
        reportPendingException();
        return std::nullopt;
    }
    if (result.isUndefined() || result.isNull())
        return std::nullopt;
    JS::RootedString string(context, JS::ToString(context, result));
    if (!string) {
        reportPendingException();
        return std::nullopt;
    }
    return text(context, string);
}

} // namespace Platform
