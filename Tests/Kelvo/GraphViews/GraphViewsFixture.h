#pragma once

#include "GraphFixtures.h"
#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/Waiting.h"

#include <Editor/Graph/GraphLayoutModel.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Display/DisplayClock.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

// A state over a small folder of notes whose graph has been built, for the
// graph screen's and the local graph panel's tests.
namespace GraphViewsTest {

class GraphStateTest : public KelvoStateTest::AppStateTest {
protected:
    void TearDown() override
    {
        Platform::Accessibility::shared().setReduceMotion(false);
        AppStateTest::TearDown();
    }

    void writeNotes(const QList<std::pair<QString, QByteArray>>& notes)
    {
        for (const auto& [name, bytes] : notes) {
            QDir().mkpath(QFileInfo(path("Notes/" + name)).absolutePath());
            KelvoStateTest::writeFile(path("Notes/" + name), bytes);
        }
        state->openWorkspace(url("Notes"));
    }

    // Builds the graph for whoever uses it (the screen or the panel) and
    // waits for the data.
    bool build(qsizetype nodes)
    {
        advance(Editor::GraphLayoutModel::defaultDebounce);
        return KelvoTest::waitUntil([&] { return state->graph().data().nodes.size() == nodes; });
    }

    Platform::FileURL noteURL(const QString& name) const { return url("Notes/" + name); }
    QString activePath() const
    {
        const Kelvo::OpenDocument* active = state->activeDocument();
        return active ? active->url().path() : QString();
    }

    std::shared_ptr<Platform::ManualDisplayClocks> clocks = std::make_shared<Platform::ManualDisplayClocks>();
};

} // namespace GraphViewsTest
