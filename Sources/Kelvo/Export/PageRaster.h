#pragma once

#include "Kelvo/Export/HelperPageJob.h"

#include <Platform/Core/Scheduler.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

namespace Editor {
class RenderClient;
}

namespace Kelvo {

// One PNG picture of a whole export page as it shows on screen, two pixels a
// point: laid out in the render helper at the page width, settled, measured,
// then captured as PDF a tile of `tileHeight` points at a time (one page of
// the measured height prints slowly). Each tile is drawn by QtPdf on a
// thread of its own while the helper captures the next, and the tiles join,
// in order, into one PNG stream over the theme's background, so that at most
// `tilesAhead` tiles are held at once. One job per raster; main thread only.
class PageRaster final : public QObject {
    Q_OBJECT

public:
    // Starts loading at once. `width` in points, `timeout` in seconds.
    PageRaster(const QString& html, double width, double timeout, Editor::RenderClient& client,
               std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(), QObject* parent = nullptr);
    ~PageRaster() override;

    // Calls `done` once, later, with the PNG data or none (then `failure`
    // holds the cause, when known). Call once.
    void run(QColor background, std::function<void(std::optional<QByteArray>)> done);

    const std::optional<QString>& failure() const { return m_job.failure(); }
    // The page's measured height in points once drawn; past the picture's
    // highest (SnapshotPage::maximumHeight) the picture is cut there.
    double contentHeight() const { return m_contentHeight; }

    // The screen layout, not the paper one: the look's print rules never
    // apply to a picture.
    static QString withoutPrintRules(const QString& html);
    // A PDF page drawn at two pixels a layout point over the background, as
    // PNG, `bandHeight` pixel rows at a time. Any thread.
    static std::optional<QByteArray> raster(const QByteArray& pdf, QColor background, int bandHeight = 4096);
    // The top `height` layout points of a tile's capture, `pixelWidth` wide,
    // at two pixels a layout point; none when the capture cannot be drawn.
    // Any thread.
    static std::optional<QImage> tile(const QByteArray& pdf, double height, int pixelWidth);

    static constexpr double settlePause = 0.25; // seconds, after the page settled
    static constexpr double tileHeight = 2048;  // layout points a capture
    static constexpr int tilesAhead = 3;        // tiles captured but not yet joined, at most

private:
    struct Stitch;

    void start();
    void draw(const QByteArray& measurement);
    // Asks for the next tile while fewer than `tilesAhead` are on their way.
    void captureTiles();
    void tileJoined(bool failed, std::optional<QByteArray> png);
    void complete(std::optional<QByteArray> data);

    HelperPageJob m_job;
    double m_width = 0;
    double m_contentHeight = 0;
    bool m_loaded = false;
    bool m_rendering = false;
    std::optional<QByteArray> m_measurement;
    double m_height = 0; // the page's height as captured, layout points
    int m_tiles = 0;
    int m_captured = 0;       // tiles asked for
    int m_joining = 0;        // tiles captured, not yet joined
    bool m_capturing = false; // a capture is on its way
    std::shared_ptr<Stitch> m_stitch;
    QColor m_background = Qt::white;
    std::function<void(std::optional<QByteArray>)> m_finish;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Kelvo
