#include "Editor/Rendering/DiagramRenderer.h"

#include "Editor/Rendering/HelperDiagramPage.h"

#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>
#include <MarkdownEngine/Core/MarkdownEditorServices.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <map>

namespace Editor {

DiagramNotifier& DiagramNotifier::instance()
{
    static DiagramNotifier* notifier = new DiagramNotifier(); // lives for the run, like the caches
    return *notifier;
}

namespace DiagramRenderer {

namespace {

struct Tables {
    QHash<QString, QImage> images;
    QHash<QString, QString> svgs;
    QHash<QString, QString> failures;
    QSet<QString> boxed;         // failures of the renderer itself, shown in the note
    QHash<QString, int> crashes; // renders of the key during which the renderer ended
    QSet<QString> jobs;
    std::unique_ptr<DiagramBridge> bridge;
    std::unique_ptr<DiagramDiskCache> disk;
    struct Waiting {
        QString key, code, kind;
        DiagramAppearance appearance;
    };
    std::vector<Waiting> deferred; // in the order asked for
    // A view's text and the part of it on or near its screen.
    struct Viewport {
        QString text;
        qsizetype start = 0, end = 0;
    };
    std::map<const QObject*, Viewport> viewports;
    bool diskChosen = false; // false: the default folder, made on first use
};

Tables& tables()
{
    static Tables* state = new Tables(); // outlives every page callback at exit
    return *state;
}

void record(const QString& key, const RenderedDiagram& rendered)
{
    tables().images.insert(key, rendered.image);
    tables().svgs.insert(key, rendered.svg);
}

QString diskIdentity(const QString& code, const QString& kind, const DiagramAppearance& appearance, int pixelRatio)
{
    return DiagramDiskCache::identity(DiagramDiskCache::rendererVersion(), code, kind, appearance, pixelRatio);
}

// A diagram drawn in an earlier note or launch, recorded as if drawn now.
bool readFromDisk(const QString& diagramKey, const QString& code, const QString& kind,
                  const DiagramAppearance& appearance)
{
    DiagramDiskCache* disk = diskCache();
    if (!disk)
        return false;
    const std::optional<RenderedDiagram> found
        = disk->read(diskIdentity(code, kind, appearance, DiagramBridge::pixelRatio()));
    if (!found)
        return false;
    record(diagramKey, *found);
    tables().failures.remove(diagramKey);
    tables().boxed.remove(diagramKey);
    return true;
}

void writeToDisk(const QString& code, const QString& kind, const DiagramAppearance& appearance,
                 const RenderedDiagram& rendered)
{
    if (DiagramDiskCache* disk = diskCache())
        // Under the ratio it was drawn at, which the screens may have changed since it was asked for.
        disk->write(diskIdentity(code, kind, appearance, qRound(rendered.image.devicePixelRatio())), rendered);
}

} // namespace

QString key(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    // The pixels per point too: a screen of a new ratio gets pictures of its own.
    return kind + u'|' + appearance.key() + u'|' + QString::number(DiagramBridge::pixelRatio()) + u'|'
           + QString::number(qHash(code)) + u'|' + QString::number(code.size());
}

std::optional<QImage> cachedImage(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const auto found = tables().images.constFind(key(code, kind, appearance));
    if (found == tables().images.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> cachedSVG(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const auto found = tables().svgs.constFind(key(code, kind, appearance));
    if (found == tables().svgs.cend())
        return std::nullopt;
    return *found;
}

bool isRendererFailure(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    return tables().boxed.contains(key(code, kind, appearance));
}

std::optional<QString> cachedFailure(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const auto found = tables().failures.constFind(key(code, kind, appearance));
    if (found == tables().failures.cend())
        return std::nullopt;
    return *found;
}

namespace {

// A diagram that took the renderer down twice is not drawn again in this run
// (a changed text is a new key); once may have been another diagram's doing.
constexpr int crashLimit = 2;

using Outcome = std::function<void(std::expected<QImage, DiagramError>)>;

// Renders and records the outcome. A render during which the renderer ended
// is tried once more first when `retryStopped`, so a diagram in flight when
// another one crashed the renderer still draws.
void draw(const QString& diagramKey, const QString& code, const QString& kind, const DiagramAppearance& appearance,
          bool retryStopped, Outcome done)
{
    if (readFromDisk(diagramKey, code, kind, appearance)) {
        done(tables().images.value(diagramKey));
        return;
    }
    if (tables().crashes.value(diagramKey) >= crashLimit) {
        done(std::unexpected(DiagramError::stopped()));
        return;
    }
    bridge().render(code, appearance, [=, done = std::move(done)](auto result) {
        Tables& state = tables();
        if (result) {
            record(diagramKey, *result);
            writeToDisk(code, kind, appearance, *result);
            state.failures.remove(diagramKey);
            state.boxed.remove(diagramKey);
            done(result->image);
            return;
        }
        const DiagramError& error = result.error();
        if (error.kind == DiagramError::Kind::stopped) {
            const int crashes = ++state.crashes[diagramKey];
            if (retryStopped && crashes < crashLimit) {
                draw(diagramKey, code, kind, appearance, retryStopped, done);
                return;
            }
        }
        const QString message = error.localizedDescription();
        state.failures.insert(diagramKey, message);
        if (error.isRendererFailure())
            state.boxed.insert(diagramKey);
        else
            state.boxed.remove(diagramKey);
        emit DiagramNotifier::instance().diagramDidFail(message);
        done(std::unexpected(error));
    });
}

} // namespace

void image(const QString& code, const QString& kind, const DiagramAppearance& appearance,
           std::function<void(std::optional<QImage>)> done)
{
    const QString diagramKey = key(code, kind, appearance);
    if (const auto found = tables().images.constFind(diagramKey); found != tables().images.cend()) {
        if (done)
            done(*found);
        return;
    }
    draw(diagramKey, code, kind, appearance, false,
         [done = std::move(done)](std::expected<QImage, DiagramError> result) {
        if (done)
            done(result ? std::optional(*result) : std::nullopt);
    });
}

void svg(const QString& code, const QString& kind, const DiagramAppearance& appearance,
         std::function<void(std::optional<QString>)> done)
{
    const QString diagramKey = key(code, kind, appearance);
    if (const auto found = tables().svgs.constFind(diagramKey); found != tables().svgs.cend()) {
        if (done)
            done(*found);
        return;
    }
    if (readFromDisk(diagramKey, code, kind, appearance)) {
        if (done)
            done(tables().svgs.value(diagramKey));
        return;
    }
    bridge().render(code, appearance, [diagramKey, code, kind, appearance, done = std::move(done)](auto result) {
        if (result) {
            record(diagramKey, *result);
            writeToDisk(code, kind, appearance, *result);
        }
        if (done)
            done(result ? std::optional<QString>(result->svg) : std::nullopt);
    });
}

namespace {

void startJob(const QString& diagramKey, const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    tables().jobs.insert(diagramKey);
    draw(diagramKey, code, kind, appearance, true, [diagramKey](std::expected<QImage, DiagramError> result) {
        tables().jobs.remove(diagramKey);
        // A renderer failure is announced too: the note then shows its box.
        if (result || result.error().isRendererFailure())
            MarkdownEngine::AttachmentReadyNotifier::post();
    });
}

// Whether the code stands in the view's text where it reaches into the part
// near the screen: a diagram whose source is longer than that part is near
// while any of it is.
bool reachesNear(const Tables::Viewport& viewport, const QString& code)
{
    if (code.isEmpty() || viewport.start >= viewport.end)
        return false;
    // Only where an occurrence could overlap the near part is searched.
    const qsizetype from = std::max<qsizetype>(viewport.start - code.size() + 1, 0);
    const qsizetype to = std::min(viewport.end + code.size() - 1, viewport.text.size());
    return from < to && QStringView(viewport.text).sliced(from, to - from).contains(code);
}

bool isNearViewport(const QString& code)
{
    const auto& viewports = tables().viewports;
    return viewports.empty() || std::any_of(viewports.cbegin(), viewports.cend(), [&](const auto& viewport) {
               return reachesNear(viewport.second, code);
           });
}

} // namespace

void schedule(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const QString diagramKey = key(code, kind, appearance);
    Tables& state = tables();
    if (state.images.contains(diagramKey) || state.failures.contains(diagramKey) || state.jobs.contains(diagramKey))
        return;
    // Off screen, a diagram kept on disk waits too: reading it is quick, but
    // decoding its picture is not (a note of many diagrams opened again
    // would decode every one of them before its first screen settles), and
    // once near it is read within the turn, no render to wait for.
    if (!isNearViewport(code)) {
        const bool waiting = std::any_of(state.deferred.cbegin(), state.deferred.cend(),
                                         [&](const Tables::Waiting& entry) { return entry.key == diagramKey; });
        if (!waiting) {
            state.deferred.push_back({diagramKey, code, kind, appearance});
            emit DiagramNotifier::instance().diagramDeferred();
        }
        return;
    }
    startJob(diagramKey, code, kind, appearance);
}

void setNearViewport(const QObject* viewer, const QString& text)
{
    setNearViewport(viewer, text, 0, text.size());
}

void setNearViewport(const QObject* viewer, const QString& text, qsizetype start, qsizetype end)
{
    Tables& state = tables();
    const Tables::Viewport viewport{text, std::clamp<qsizetype>(start, 0, text.size()),
                                    std::clamp<qsizetype>(end, 0, text.size())};
    state.viewports[viewer] = viewport;
    std::vector<Tables::Waiting> released;
    std::erase_if(state.deferred, [&](const Tables::Waiting& entry) {
        if (!reachesNear(viewport, entry.code))
            return false;
        released.push_back(entry);
        return true;
    });
    if (released.empty())
        return;
    // The diagrams the view came near go to the page together.
    DiagramBridge& drawer = bridge();
    drawer.hold();
    for (const Tables::Waiting& entry : released)
        if (!state.jobs.contains(entry.key) && !state.images.contains(entry.key))
            startJob(entry.key, entry.code, entry.kind, entry.appearance);
    drawer.release();
}

void removeViewport(const QObject* viewer)
{
    Tables& state = tables();
    state.viewports.erase(viewer);
    if (state.viewports.empty())
        state.deferred.clear();
}

bool hasDeferred()
{
    return !tables().deferred.empty();
}

bool isDeferred(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const QString diagramKey = key(code, kind, appearance);
    const auto& deferred = tables().deferred;
    return std::any_of(deferred.cbegin(), deferred.cend(),
                       [&](const Tables::Waiting& entry) { return entry.key == diagramKey; });
}

bool isScheduled(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    return tables().jobs.contains(key(code, kind, appearance));
}

std::vector<Diagram> diagrams(const QString& text)
{
    std::vector<Diagram> result;
    const auto document = MarkdownEngine::MarkdownDocument::parse(text, MarkdownEngine::MarkdownParseOptions());
    for (const auto& block : document.blocks()) {
        // The parse is flat: a quoted fence is a block of its own with a quote depth.
        if (!block->kind().isFence() || block->quoteDepth() > 0)
            continue;
        const std::optional<QString> kind = MarkdownEngine::MarkdownDiagramKind::kind(block->language());
        if (!kind)
            continue;
        const Platform::TextRange range = block->contentRange();
        const QString source = text.mid(range.location, range.length).trimmed();
        if (!source.isEmpty())
            result.push_back({source, *kind});
    }
    return result;
}

void prewarm()
{
    // Only waits for a page that already exists; it never makes one.
}

void clear()
{
    tables().images.clear();
    tables().svgs.clear();
    tables().failures.clear();
    tables().boxed.clear();
    tables().crashes.clear();
}

void clear(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const QString diagramKey = key(code, kind, appearance);
    tables().images.remove(diagramKey);
    tables().svgs.remove(diagramKey);
    tables().failures.remove(diagramKey);
    tables().boxed.remove(diagramKey);
    tables().crashes.remove(diagramKey);
}

DiagramBridge& bridge()
{
    Tables& state = tables();
    if (!state.bridge)
        state.bridge = std::make_unique<DiagramBridge>(HelperDiagramPage::factory(RenderClient::shared()),
                                                       Platform::mainScheduler());
    return *state.bridge;
}

void setBridge(std::unique_ptr<DiagramBridge> replacement)
{
    Tables& state = tables();
    state.bridge = std::move(replacement);
    state.jobs.clear();
    state.deferred.clear();
    // A bridge of its own draws nothing worth keeping: no disk cache unless
    // one is given after it.
    state.disk.reset();
    state.diskChosen = true;
    clear();
}

DiagramDiskCache* diskCache()
{
    Tables& state = tables();
    if (!state.diskChosen) {
        state.diskChosen = true;
        state.disk = std::make_unique<DiagramDiskCache>(DiagramDiskCache::defaultFolder());
    }
    return state.disk.get();
}

void setDiskCache(std::unique_ptr<DiagramDiskCache> cache)
{
    Tables& state = tables();
    state.disk = std::move(cache);
    state.diskChosen = true;
}

} // namespace DiagramRenderer

} // namespace Editor
