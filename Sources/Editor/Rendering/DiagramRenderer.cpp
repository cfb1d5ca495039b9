#include "Editor/Rendering/DiagramRenderer.h"

#include "Editor/Rendering/HelperDiagramPage.h"

#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>
#include <MarkdownEngine/Core/MarkdownEditorServices.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <QtCore/QHash>
#include <QtCore/QSet>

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

} // namespace

QString key(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    return kind + u'|' + appearance.key() + u'|' + QString::number(qHash(code)) + u'|' + QString::number(code.size());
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
void draw(const QString& diagramKey, const QString& code, const DiagramAppearance& appearance, bool retryStopped,
          Outcome done)
{
    if (tables().crashes.value(diagramKey) >= crashLimit) {
        done(std::unexpected(DiagramError::stopped()));
        return;
    }
    bridge().render(code, appearance, [=, done = std::move(done)](auto result) {
        Tables& state = tables();
        if (result) {
            record(diagramKey, *result);
            state.failures.remove(diagramKey);
            state.boxed.remove(diagramKey);
            done(result->image);
            return;
        }
        const DiagramError& error = result.error();
        if (error.kind == DiagramError::Kind::stopped) {
            const int crashes = ++state.crashes[diagramKey];
            if (retryStopped && crashes < crashLimit) {
                draw(diagramKey, code, appearance, retryStopped, done);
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
    draw(diagramKey, code, appearance, false, [done = std::move(done)](std::expected<QImage, DiagramError> result) {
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
    bridge().render(code, appearance, [diagramKey, done = std::move(done)](auto result) {
        if (result)
            record(diagramKey, *result);
        if (done)
            done(result ? std::optional<QString>(result->svg) : std::nullopt);
    });
}

void schedule(const QString& code, const QString& kind, const DiagramAppearance& appearance)
{
    const QString diagramKey = key(code, kind, appearance);
    Tables& state = tables();
    if (state.images.contains(diagramKey) || state.failures.contains(diagramKey) || state.jobs.contains(diagramKey))
        return;
    state.jobs.insert(diagramKey);
    draw(diagramKey, code, appearance, true, [diagramKey](std::expected<QImage, DiagramError> result) {
        tables().jobs.remove(diagramKey);
        // A renderer failure is announced too: the note then shows its box.
        if (result || result.error().isRendererFailure())
            MarkdownEngine::AttachmentReadyNotifier::post();
    });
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
    clear();
}

} // namespace DiagramRenderer

} // namespace Editor
