#pragma once

#include "Kelvo/Export/HelperPageJob.h"

#include <Platform/Core/Scheduler.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <functional>
#include <memory>
#include <optional>

namespace Editor {
class RenderClient;
}

namespace Kelvo {

// One PNG picture of a whole export page as it shows on screen, two pixels a
// point: laid out in the render helper at the page width, settled, measured,
// captured as one PDF page of the measured height and drawn by QtPdf over the
// theme's background. One job per raster; main thread only.
class PageRaster final : public QObject {
    Q_OBJECT

public:
    // Starts loading at once. `width` in points, `timeout` in seconds.
    PageRaster(const QString& html, double width, double timeout, Editor::RenderClient& client,
               std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(), QObject* parent = nullptr);
    // The same with the page made ready off the main thread (`prepare`).
    PageRaster(const PreparedPage& page, double width, double timeout, Editor::RenderClient& client,
               std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(), QObject* parent = nullptr);
    // The page as the picture takes it, ready for its request. Any thread:
    // a page of megabytes takes a while to copy and encode.
    static PreparedPage prepare(const QString& html);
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

    static constexpr double settlePause = 0.25; // seconds, after the page settled

private:
    void start();
    void draw(const QByteArray& measurement);
    void complete(std::optional<QByteArray> data);

    HelperPageJob m_job;
    double m_width = 0;
    double m_contentHeight = 0;
    bool m_loaded = false;
    bool m_rendering = false;
    std::optional<QByteArray> m_measurement;
    QColor m_background = Qt::white;
    std::function<void(std::optional<QByteArray>)> m_finish;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Kelvo
