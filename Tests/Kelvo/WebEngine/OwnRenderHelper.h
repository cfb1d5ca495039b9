#pragma once

#include <Editor/Rendering/DiagramBridge.h>
#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/HelperDiagramPage.h>
#include <Editor/Rendering/RenderClient.h>
#include <Kelvo/Export/ExportSaveDialog.h>
#include <Kelvo/State/AppState.h>
#include <Platform/Core/Scheduler.h>

#include <memory>
#include <optional>

namespace KelvoTest {

// Milliseconds a test waits for its pages and diagrams: the helper starts a web engine.
constexpr int waitLimit = 120000;

// A save panel that answers as the test says and remembers what it was asked.
class ScriptedSaveDialog final : public Kelvo::ExportSaveDialog {
public:
    std::optional<Platform::FileURL> answer;
    QList<std::pair<Kelvo::ExportKind, QString>> asked;
    std::optional<Platform::FileURL> choose(Kelvo::ExportKind kind, const Platform::FileURL& suggested) override
    {
        asked.append({kind, suggested.path()});
        return answer;
    }
};

// A test's own render helper, for the state's pages and for every diagram:
// started on the test's first request, with the environment the test has
// set by then, and ended with the test, so that no test finds a helper an
// earlier one left running. Its time limits (a diagram's, the idle let-go,
// a close's confirmation) run on a clock of its own that nothing advances:
// a web engine slow to start on a loaded machine times nothing out, and the
// limits themselves are tested on a manual clock (DiagramPageTest).
class OwnRenderHelper {
public:
    explicit OwnRenderHelper(Kelvo::AppState& state)
        : m_client(std::make_unique<Editor::RenderClient>(Editor::RenderClient::defaultProgram(), m_clock))
    {
        state.actions().renderClient = m_client.get();
        Editor::DiagramRenderer::setBridge(
            std::make_unique<Editor::DiagramBridge>(Editor::HelperDiagramPage::factory(*m_client), m_clock));
    }
    ~OwnRenderHelper()
    {
        Editor::DiagramRenderer::setBridge(nullptr);
        m_client.reset();
    }
    OwnRenderHelper(const OwnRenderHelper&) = delete;
    OwnRenderHelper& operator=(const OwnRenderHelper&) = delete;

    Editor::RenderClient& client() { return *m_client; }

private:
    std::shared_ptr<Platform::ManualScheduler> m_clock = std::make_shared<Platform::ManualScheduler>();
    std::unique_ptr<Editor::RenderClient> m_client;
};

} // namespace KelvoTest
