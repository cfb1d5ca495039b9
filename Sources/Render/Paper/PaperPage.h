#pragma once

#include <Platform/Core/Scheduler.h>

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QUrl>

#include <expected>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineView;

namespace Render {

// The smallest paper the web engine is asked to print on, a side in CSS
// pixels: it crashes printing paper under a point wide or tall.
inline constexpr double smallestPaper = 72;

// An export page laid out in a headless view of a given size, for the paper
// and picture roads: loaded from memory, settled and measured by the caller's
// scripts, then captured a rectangle at a time as PDF. Each capture prints
// one page the size of the rectangle (1 CSS pixel = 0.75 pt, no margins)
// that shows exactly that part of the laid-out page. Each callback is called
// at most once; none after the page's web process ends, which
// `processEnded` announces instead.
class PaperPage final {
public:
    using Done = std::function<void(std::expected<QByteArray, QString>)>;

    PaperPage(QSize viewSize, std::shared_ptr<Platform::Scheduler> scheduler);
    ~PaperPage();
    PaperPage(const PaperPage&) = delete;
    PaperPage& operator=(const PaperPage&) = delete;

    // Loads the page; when it has loaded, runs `settle` (the body of an async
    // function; its result and errors are ignored), waits `pause` seconds,
    // then evaluates `measure` and replies with {"value": its result} as JSON.
    // A page that fails to load replies with an error. A page whose text
    // holds `neverLoads` (test builds only) is never loaded.
    void load(const QByteArray& html, const QString& settle, double pause, const QString& measure, Done done);
    // Resizes the view, waits `pause` seconds and replies with the PDF of the
    // rectangle (points of the laid-out page from its top-left corner). The
    // printed page may run `below` points of blank paper past the rectangle:
    // the engine rounds the paper down, and a line ending at the rectangle's
    // bottom would otherwise move to a second page that no one reads.
    void capture(QRectF rect, std::optional<QSize> resize, double pause, Done done, double below = 0);
    // Runs `plan` (a script of ours: the break rules of this page), then
    // replies with the whole page printed by the engine on pages of
    // `pageSize` layout points, with no margins: the engine's own pages,
    // each one PDF page, never cutting a line, picture or kept row.
    void print(QSizeF pageSize, const QString& plan, Done done);

    std::function<void()> processEnded;

    static constexpr double pollInterval = 0.02; // seconds
    // Body children this far above or below a capture's paper are left out of it.
    static constexpr double reach = 400; // layout points
    static constexpr QStringView neverLoads = u"kelvo-render:never-loads";
    bool acceptsTestRequests = false;

private:
    void settled(const QString& measure, double pause);
    // The page printed on one sheet of `cssSize` CSS pixels, handed to the
    // pending request; `afterwards` (a script) runs once it is printed.
    // Paper under smallestPaper is not printed: the request fails.
    void printed(QSizeF cssSize, const QString& afterwards);
    void pollSettled(const QString& measure, double pause);

    std::shared_ptr<Platform::Scheduler> m_scheduler;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEnginePage> m_page;
    QUrl m_document;
    Done m_pending;
    Platform::Cancellable m_waiting;
    bool m_polled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Render
