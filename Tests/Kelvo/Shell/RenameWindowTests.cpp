// Renaming the open note from the rename sheet while its writes are held on
// a slow disk: the keys typed meanwhile reach the editor at once and the
// saved file when the rename lands, and a failed write leaves the note's
// name and text as they were.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Shell/RenameSheet.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QFileInfo>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;

class RenameWindowTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        Platform::FileSystem::setInjectedWriteFault({});
        MainWindowTest::TearDown();
    }
};

TEST_F(RenameWindowTest, KeysTypedWhileTheRenameIsWrittenReachTheFileAndAFailedWriteChangesNothing)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool fails;
    };
    showOnFolder();
    for (const Case& row : {Case{"the write lands", "Plan", "Goal", false},
                            Case{"the write fails", "Draft", "Final", true}}) {
        SCOPED_TRACE(row.name);
        const QString from = QString::fromUtf8(row.from) + QStringLiteral(".md");
        const QString to = QString::fromUtf8(row.to) + QStringLiteral(".md");
        const QString old = QStringLiteral("# ") + QString::fromUtf8(row.from) + QStringLiteral("\nbody");
        Kelvo::OpenDocument* document = show(from, old.toUtf8());
        ASSERT_NE(document, nullptr);

        // The first write of the note (its new first line, at the old place)
        // is held on the link writes' queue until the keys are in.
        KelvoStateTest::Latch disk;
        disk.hold();
        Platform::FileSystem::setInjectedWriteFault(
            {.failBeforeRename = row.fails, .beforeReplacing = [&disk, from](const Platform::FileURL& file) {
                 if (file.lastPathComponent() == from)
                     disk.pass();
             }});
        const qsizetype pending = state->linkMaintenance().pendingLinkRelocations().size();
        window->screen().beginRename(url(from), QString::fromUtf8(row.from));
        Kelvo::RenameSheet* sheet = window->screen().renameSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->field().selectAll();
        QTest::keyClicks(&sheet->field(), QString::fromUtf8(row.to));
        QTest::keyClick(&sheet->field(), Qt::Key_Return);
        ASSERT_TRUE(disk.waitUntilEntered(1));

        textView()->setFocus();
        type(" and more");
        EXPECT_EQ(editorText(), old + " and more");
        // An autosave due meanwhile waits for the rename: nothing is written
        // at the old place behind its back.
        advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
        KelvoStateTest::deliverCompletions(state->writer()); // the rename's write still held
        EXPECT_EQ(readFile(path(from)), old);
        EXPECT_FALSE(QFileInfo::exists(path(to)));

        disk.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->linkMaintenance().hasMovesInFlight(); }));
        Platform::FileSystem::setInjectedWriteFault({});
        settle();
        deliver();
        settle();

        const QString typed = QStringLiteral("\nbody and more");
        if (!row.fails) {
            EXPECT_FALSE(QFileInfo::exists(path(from)));
            EXPECT_EQ(readFile(path(to)), "# " + QString::fromUtf8(row.to) + typed);
            EXPECT_EQ(document->url(), url(to));
            EXPECT_EQ(editorText(), "# " + QString::fromUtf8(row.to) + typed);
            EXPECT_EQ(document->text(), editorText());
            EXPECT_FALSE(document->isDirty());
            EXPECT_FALSE(state->pendingAlert().alert().has_value());
        } else {
            // Said, and the note keeps its name and text; the keys stay in
            // the editor and are saved there.
            ASSERT_TRUE(state->pendingAlert().alert().has_value());
            EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
            state->pendingAlert().setAlert(std::nullopt);
            EXPECT_FALSE(QFileInfo::exists(path(to)));
            EXPECT_EQ(readFile(path(from)), old);
            EXPECT_EQ(document->url(), url(from));
            EXPECT_EQ(editorText(), old + " and more");
            EXPECT_EQ(state->linkMaintenance().pendingLinkRelocations().size(), pending); // nothing journaled
            advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
            deliver();
            EXPECT_EQ(readFile(path(from)), old + " and more");
        }
    }
}

// The same for the rename a first line asks for at the autosave: the keys
// typed while its writes are held are saved under the new name.
TEST_F(RenameWindowTest, KeysTypedWhileTheFirstLinesRenameIsWrittenReachTheFile)
{
    showOnFolder();
    Kelvo::OpenDocument* document = show("Plan.md", "# Plan\nbody");
    ASSERT_NE(document, nullptr);
    textView()->setSelectedRange({6, 0});
    type("s");
    textView()->setSelectedRange({textView()->textStorage().length(), 0});

    KelvoStateTest::Latch disk;
    disk.hold();
    Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&disk](const Platform::FileURL& file) {
        if (file.lastPathComponent() == u"Plan.md")
            disk.pass();
    }});
    advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
    ASSERT_TRUE(disk.waitUntilEntered(1));
    type(" and more");

    disk.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->linkMaintenance().hasMovesInFlight(); }));
    Platform::FileSystem::setInjectedWriteFault({});
    settle();
    advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
    deliver();
    settle();

    EXPECT_FALSE(QFileInfo::exists(path("Plan.md")));
    EXPECT_EQ(readFile(path("Plans.md")), "# Plans\nbody and more");
    EXPECT_EQ(document->url(), url("Plans.md"));
    EXPECT_EQ(editorText(), "# Plans\nbody and more");
    EXPECT_FALSE(document->isDirty());
}

} // namespace
