#pragma once

#include "Editor/Rendering/DiagramBridge.h"
#include "Editor/Rendering/RenderClient.h"

#include <QtCore/QPointer>

namespace Editor {

// The diagram page, hosted by the render helper: every call is one request
// to it. A page whose helper ends (a crash, a kill, the idle let-go)
// announces processEnded; one dropped while a request is still unanswered
// (the bridge's time-out) is closed in the helper alone, and the helper is
// ended only when it does not confirm that (RenderClient::closePage).
class HelperDiagramPage final : public DiagramPage {
public:
    // Makes pages while "Mermaid/mermaid.html" is among the resources; none otherwise.
    static DiagramPageFactory factory(RenderClient& client);

    HelperDiagramPage(RenderClient& client, QString folder);
    ~HelperDiagramPage() override;

    void load(std::function<void(std::optional<DiagramError>)> done) override;
    void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done) override;
    void snapshot(QSize size, QSize pixels,
                  std::function<void(std::expected<DiagramPicture, DiagramError>)> done) override;
    bool drawsMany() const override { return true; }
    void renderMany(const QJsonArray& arguments,
                    std::function<void(std::expected<QString, DiagramError>)> done) override;
    void snapshotMany(const std::vector<QSize>& sizes, const std::vector<QSize>& pixels,
                      std::function<void(std::expected<std::vector<DiagramPicture>, DiagramError>)> done) override;

private:
    // Sends a request; `done` hears its bytes or the error to give, and
    // nothing when the helper ended (processEnded tells the bridge).
    void request(Render::MessageKind kind, const QJsonObject& payload,
                 std::function<void(std::expected<QByteArray, DiagramError>)> done);

    QPointer<RenderClient> m_client;
    QString m_folder;
    std::uint32_t m_page;
    std::uint64_t m_generation = 0; // the helper's run that holds the page
    QMetaObject::Connection m_ended;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Editor
