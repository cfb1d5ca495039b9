#pragma once

#include "Render/Protocol/RenderMessage.h"

#include <Platform/Core/Scheduler.h>

#include <QtCore/QObject>
#include <QtCore/QSize>

#include <expected>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace Render {

class MermaidPage;
class PaperPage;

// The helper's side of the channel: reads requests from one file descriptor,
// drives the pages they name and writes each answer to the other. The
// helper ends when its input closes (Kelvo ended or let it go) or carries
// something that is not a message.
class RenderService final : public QObject {
    Q_OBJECT

public:
    RenderService(int input, int output, std::shared_ptr<Platform::Scheduler> scheduler);
    ~RenderService() override;

    // Test builds of Kelvo (the build option KELVO_RENDER_TEST_REQUESTS; a
    // release build never calls this) start the helper with
    // KELVO_RENDER_TEST_REQUESTS=1:
    // a diagram whose source holds "kelvo-render:abort" then ends the helper
    // with abort(), one with "kelvo-render:hang" stops it answering for good,
    // one with "kelvo-render:busy" keeps its page's process busy for good
    // (the helper still answers); an export page holding
    // "kelvo-render:never-loads" is never loaded. Diagram pages then hear
    // their answers through the page title alone, with no poll behind it.
    void acceptTestRequests(bool accept) { m_testRequests = accept; }

    // The most diagrams one renderMany or snapshotMany may ask for.
    static constexpr int maximumDiagrams = 32;

signals:
    void finished(int exitCode);

private:
    static bool isSnapshotSize(QSize size, QSize pixels);
    void readInput();
    void handle(const Message& message);
    void send(const Message& message);
    void reply(std::uint32_t id, std::expected<QByteArray, QString> result);
    MermaidPage* page(std::uint32_t id) const;
    // Acts on a test request in a diagram's source (see acceptTestRequests);
    // true when it did, and `answer` is then taken care of.
    bool actOnTestRequest(const QString& code, MermaidPage& target,
                          const std::function<void(std::expected<QByteArray, QString>)>& answer);

    int m_input;
    int m_output;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    QSocketNotifier* m_notifier = nullptr;
    MessageReader m_reader;
    std::map<std::uint32_t, std::unique_ptr<MermaidPage>> m_pages;
    std::map<std::uint32_t, std::unique_ptr<PaperPage>> m_papers;
    bool m_testRequests = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Render
