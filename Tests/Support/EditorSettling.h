#pragma once

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace KelvoTest {

// Runs the event loop until the pass the editor's last change asked for is
// applied, then once more so that the repaint it caused is handled.
inline bool settleEditor(MarkdownEngine::MarkdownEditorView& view, int milliseconds = 2000)
{
    const bool done = QTest::qWaitFor(
        [&] { return !view.coordinator().isScheduled() && view.coordinator().isRestyled(); }, milliseconds);
    QApplication::processEvents();
    return done;
}

} // namespace KelvoTest
