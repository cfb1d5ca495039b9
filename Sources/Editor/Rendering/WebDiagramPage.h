#pragma once

#include "Editor/Rendering/DiagramBridge.h"

#include <Platform/Core/Scheduler.h>

#include <QtCore/QPointer>

#include <memory>

class QWebEnginePage;

namespace Editor {

// The diagram page in a headless web engine page. "Mermaid/mermaid.html" and
// its script are served by our own URL scheme, so the page reads no files;
// the arguments go in as one JSON literal, never spliced into script text.
// renderDiagram's promise is resolved into a page variable that is polled.
// The picture is the page printed to PDF (1 CSS pixel = 0.75 pt, no margins)
// and drawn at two pixels per point, so no GPU is needed.
class WebDiagramPage final : public DiagramPage {
public:
    // Call before any web engine object exists (the application does at start).
    static void registerScheme();
    // Makes pages while the page resource exists; none otherwise.
    static DiagramPageFactory factory();

    explicit WebDiagramPage(std::shared_ptr<Platform::Scheduler> scheduler);
    ~WebDiagramPage() override;

    void load(std::function<void(std::optional<DiagramError>)> done) override;
    void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done) override;
    void snapshot(QSize size, std::function<void(std::expected<QImage, DiagramError>)> done) override;

    // The page's render process, for tests that end it.
    qint64 renderProcessPid() const;

    static constexpr double pollInterval = 0.025; // seconds

private:
    void poll(quint64 token);

    std::shared_ptr<Platform::Scheduler> m_scheduler;
    QPointer<QWebEnginePage> m_page;
    quint64 m_nextToken = 0;
    std::function<void(std::expected<QString, DiagramError>)> m_pending;
    Platform::Cancellable m_polling;
    bool m_polled = false; // a poll is in flight
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Editor
