#pragma once

#include "Editor/Rendering/DiagramBridge.h"
#include "Editor/Rendering/DiagramDiskCache.h"
#include "Editor/Rendering/DiagramPalette.h"

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <functional>
#include <optional>
#include <vector>

namespace Editor {

// Announces "KelvoDiagramDidFail" with the failure message, on the main thread.
class DiagramNotifier : public QObject {
    Q_OBJECT

public:
    static DiagramNotifier& instance();
    static inline const QString didFail = QStringLiteral("KelvoDiagramDidFail");

signals:
    void diagramDidFail(const QString& message);
    // A diagram waits for the viewport to come near (schedule).
    void diagramDeferred();

private:
    DiagramNotifier() = default;
};

// The process-wide diagram caches, keyed by kind, appearance and source: the
// pictures and SVG texts of diagrams that drew, the messages of those that
// failed, and the background renders in flight. Nothing is evicted from
// memory. Below them the disk cache (DiagramDiskCache) keeps what drew
// across notes and launches: a diagram found there is not drawn again. Main
// thread only.
namespace DiagramRenderer {

struct Diagram {
    QString source;
    QString kind;
    friend bool operator==(const Diagram&, const Diagram&) = default;
};

QString key(const QString& code, const QString& kind, const DiagramAppearance& appearance);
std::optional<QImage> cachedImage(const QString& code, const QString& kind, const DiagramAppearance& appearance);
std::optional<QString> cachedSVG(const QString& code, const QString& kind, const DiagramAppearance& appearance);
std::optional<QString> cachedFailure(const QString& code, const QString& kind, const DiagramAppearance& appearance);
// Whether the cached failure is the renderer's own (it ended, would not start
// or did not answer in time) rather than the diagram's.
bool isRendererFailure(const QString& code, const QString& kind, const DiagramAppearance& appearance);

// Draws unless a picture is cached (a failure does not stop it, unless the
// diagram took the renderer down twice), records the outcome and announces a
// failure. The answer comes later, on the main thread.
void image(const QString& code, const QString& kind, const DiagramAppearance& appearance,
           std::function<void(std::optional<QImage>)> done);
// The SVG text; records only success.
void svg(const QString& code, const QString& kind, const DiagramAppearance& appearance,
         std::function<void(std::optional<QString>)> done);
// One background render per key at most; none for a key that has a picture
// or a failure. A picture that arrives, or a renderer failure to show in its
// place, is announced as an attachment ready.
void schedule(const QString& code, const QString& kind, const DiagramAppearance& appearance);
bool isScheduled(const QString& code, const QString& kind, const DiagramAppearance& appearance);

// Off-screen diagrams wait. While any view tells what text it has on or near
// its screen (DiagramViewport), `schedule` draws a diagram not found in any
// of those texts only once one of them holds it; without such a view it
// draws at once. A diagram kept on disk waits as well, and is read from disk
// at once when it comes near. `viewer` identifies the view; an empty text
// holds nothing.
void setNearViewport(const QObject* viewer, const QString& text);
// The view's whole text and the part of it near the screen: a diagram is
// near when any of its source is there.
void setNearViewport(const QObject* viewer, const QString& text, qsizetype start, qsizetype end);
// The view has gone; with the last one, the diagrams still waiting are
// dropped (a view that comes asks for them again as it styles).
void removeViewport(const QObject* viewer);
bool isDeferred(const QString& code, const QString& kind, const DiagramAppearance& appearance);
bool hasDeferred();

// The top-level diagram fences of a note, in order, with non-blank sources.
std::vector<Diagram> diagrams(const QString& text);

void prewarm();
void clear();
void clear(const QString& code, const QString& kind, const DiagramAppearance& appearance);

// The bridge every render goes through; made on first use over the web page.
DiagramBridge& bridge();
// Replaces the bridge (tests: a fake page or a manual clock), empties every
// table and leaves no disk cache.
void setBridge(std::unique_ptr<DiagramBridge> bridge);
// The disk cache in use: the default folder's unless replaced; none after setBridge.
DiagramDiskCache* diskCache();
void setDiskCache(std::unique_ptr<DiagramDiskCache> cache);

} // namespace DiagramRenderer

} // namespace Editor
