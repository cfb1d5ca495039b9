#pragma once

#include "Editor/Rendering/DiagramBridge.h"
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

private:
    DiagramNotifier() = default;
};

// The process-wide diagram caches, keyed by kind, appearance and source: the
// pictures and SVG texts of diagrams that drew, the messages of those that
// failed, and the background renders in flight. Nothing is evicted. Main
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

// The top-level diagram fences of a note, in order, with non-blank sources.
std::vector<Diagram> diagrams(const QString& text);

void prewarm();
void clear();
void clear(const QString& code, const QString& kind, const DiagramAppearance& appearance);

// The bridge every render goes through; made on first use over the web page.
DiagramBridge& bridge();
// Replaces the bridge (tests: a fake page or a manual clock) and empties every table.
void setBridge(std::unique_ptr<DiagramBridge> bridge);

} // namespace DiagramRenderer

} // namespace Editor
