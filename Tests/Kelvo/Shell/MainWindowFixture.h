#pragma once

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Shell/MainWindow.h>
#include <Kelvo/Shell/WorkspaceScreen.h>
#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/Shell/AppDelegate.h>

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QTest>

#include <memory>

namespace KelvoWindowTest {

// Where pictures of the window are kept to look at: KELVO_PICTURE_DIR, else
// the temporary folder.
inline QString picturesFolder()
{
    const QString given = qEnvironmentVariable("KELVO_PICTURE_DIR");
    return given.isEmpty() ? QDir::tempPath() : given;
}

// The window's views follow the state a turn later.
inline void settle()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
}

// The real main window over a state on a manual clock and a temporary
// workspace folder. Ending the application is counted, never done.
class MainWindowTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        Kelvo::AppDelegate::reset();
        Kelvo::AppDelegate::endApplication = [this] { ++ends; };
        window = std::make_unique<Kelvo::MainWindow>(*state);
        window->resize(1100, 720);
    }
    void TearDown() override
    {
        delete state->settingsPresentation().window();
        window.reset();
        Kelvo::AppDelegate::reset();
        Kelvo::AppDelegate::endApplication = nullptr;
    }

    // Shows the window on the fixture folder, active so that its shortcuts fire.
    void showOnFolder()
    {
        state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    Kelvo::EditorArea& area() const { return window->screen().editorArea(); }
    MarkdownEngine::MarkdownTextView* textView() const
    {
        Kelvo::EditorHost* host = area().host();
        return host ? &host->view().textView() : nullptr;
    }
    // Opens the note in the window with the caret at its end.
    Kelvo::OpenDocument* show(const QString& name, const QByteArray& bytes)
    {
        Kelvo::OpenDocument* document = openNote(name, bytes);
        settle();
        if (MarkdownEngine::MarkdownTextView* view = textView()) {
            view->setFocus();
            view->setSelectedRange({view->textStorage().length(), 0});
        }
        return document;
    }
    void type(const QString& keys)
    {
        ASSERT_NE(textView(), nullptr);
        QTest::keyClicks(textView(), keys);
        settle();
    }
    QString editorText() const { return textView() ? textView()->textStorage().string() : QStringLiteral("<none>"); }
    // Lets the cross-fades between the home page and a note end (pictures
    // taken during one show both); they run on the real clock.
    void waitForCrossFades()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return window->findChildren<QWidget*>(QStringLiteral("WorkspaceCrossFade")).isEmpty();
        })) << "the cross-fades end";
    }

    std::unique_ptr<Kelvo::MainWindow> window;
    int ends = 0;
};

} // namespace KelvoWindowTest
