/*
 * Puts an editor area of 700 by 500 over the app state that the base fixture makes, so the base
 * SetUp has to run first. Reduced motion is set on the shared accessibility object, not on the
 * fixture, so it outlives a test unless TearDown switches it back, which happens once the area is
 * gone.
 */
#pragma once

// The side column's fixture: a state with its editor area, for the model's
// tests and the column's.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/State/ViewWiring.h>
#include <Kelvo/EditorHost/EditorHost.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QCoreApplication>

#include <memory>

namespace KelvoSideColumnTest {

class SideColumnTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        Platform::Accessibility::shared().setReduceMotion(true);
        area = std::make_unique<Kelvo::EditorArea>(Kelvo::editorAreaParts(*state));
        area->resize(700, 500);
    }
    void TearDown() override
    {
        area.reset();
        Platform::Accessibility::shared().setReduceMotion(false);
    }
    // Delivers posted events but does not wait for the background pool, so tests call waitForIdle
    // before it when they need a scan's result.
    void settle()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    MarkdownEngine::MarkdownEditorCoordinator* coordinator() const { return state->editor().coordinator(); }

    std::unique_ptr<Kelvo::EditorArea> area;
};

} // namespace KelvoSideColumnTest
