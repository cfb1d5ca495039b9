// Renaming the open note from the rename sheet while its writes are held on
// a slow disk: the keys typed meanwhile reach the editor at once and the
// saved file when the rename lands, and a failed write leaves the note's
// name and text as they were.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/DiskSync/DiskSyncController.h>
#include <Kelvo/Shell/RenameSheet.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <variant>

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

namespace {

// One key as the keyboard sends it: a character, or a key without one.
struct TypedKey {
    Qt::Key key = Qt::Key_unknown;
    char character = 0;
};

QList<TypedKey> typedKeys(std::initializer_list<std::variant<const char*, Qt::Key>> parts)
{
    QList<TypedKey> keys;
    for (const auto& part : parts) {
        if (const auto* key = std::get_if<Qt::Key>(&part)) {
            keys.append({*key, 0});
            continue;
        }
        for (const char* character = std::get<const char*>(part); *character; ++character)
            keys.append({Qt::Key_unknown, *character});
    }
    return keys;
}

// Ctrl+N, a title, then a table typed key by key at a steady pace on the
// state's clock, with the disk sync running: the autosave after the pause
// renames the new note from its first line while the keys go on, and the
// rename's writes are held at one step or another for some of them. Every
// key reaches the editor and the file under the new name, and nothing is
// said to have gone wrong. Whatever shows an alert takes the keys meanwhile,
// as a real keyboard's would be.
TEST_F(RenameWindowTest, KeysTypedAcrossTheFirstLinesRenameOfANewNoteAreAllKept)
{
    // Where the rename's writes wait: before the note's text is written at
    // its old place, right after (the file there holds the text the move
    // carries, the note not yet moved), or before the write at the new place
    // (the file moved, the note still pointing at the old one).
    enum class Hold { none, oldPlace, oldPlaceWritten, newPlace };
    struct Case {
        const char* name;
        double pause;    // seconds of quiet after the table's first line
        Hold hold;       // the rename's write held until ...
        int releaseAt;   // ... this many keys after the pause
    };
    const Case cases[] = {
        {"the rename lands between keys", 1.0, Hold::none, 0},
        {"it starts in the pause", 2.2, Hold::none, 0},
        {"the old place's write held over the separator", 1.0, Hold::oldPlace, 30},
        {"the old place written, the move held over the rows", 1.0, Hold::oldPlaceWritten, 34},
        {"the old place written, the move held from the pause", 2.2, Hold::oldPlaceWritten, 12},
        {"the new place's write held over the rows", 1.0, Hold::newPlace, 34},
        {"the new place's write held past the last key", 0.5, Hold::newPlace, 1000},
        {"the new place's write held from the pause", 2.2, Hold::newPlace, 8},
    };
    constexpr double keyPace = 0.06;
    const auto table = [](const char* title) {
        return std::pair{typedKeys({title, Qt::Key_Return, Qt::Key_Return, "| Name | Qty | Note |", Qt::Key_Return}),
                         typedKeys({"|---|---:|---|", Qt::Key_Return, "apple", Qt::Key_Tab, "3", Qt::Key_Tab,
                                     "fresh", Qt::Key_Tab, "pear", Qt::Key_Tab, "12", Qt::Key_Return, "plum"})};
    };
    const auto press = [&](const TypedKey& stroke) {
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_NE(keyboard, nullptr);
        if (stroke.character)
            QTest::keyClick(keyboard, stroke.character);
        else
            QTest::keyClick(keyboard, stroke.key);
        settle();
        advance(keyPace);
        settle();
        // The check for changes on disk, between any two keys.
        state->diskSync().synchronizeWithDisk();
        settle();
    };
    const auto newNote = [&] {
        QWidget* keyboard = QApplication::focusWidget();
        QTest::keyClick(keyboard ? keyboard : window.get(), Qt::Key_N, Qt::ControlModifier);
        settle();
    };
    showOnFolder();

    // The same keys with no autosave: what the editor makes of them.
    state->settings().setAutoSave(false);
    newNote();
    const auto [baseHead, baseRows] = table("Typed");
    for (const TypedKey& stroke : baseHead + baseRows)
        press(stroke);
    const QString typed = editorText();
    ASSERT_TRUE(typed.startsWith(QStringLiteral("# Typed\n\n| Name | Qty | Note |\n"))) << qPrintable(typed);
    ASSERT_TRUE(typed.contains(QStringLiteral("apple")) && typed.contains(QStringLiteral("pear"))
                && typed.contains(QStringLiteral("12")) && typed.contains(QStringLiteral("plum")))
        << qPrintable(typed);
    ASSERT_TRUE(state->save(state->activeDocument(), false));
    state->settings().setAutoSave(true);

    int row = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString title = QStringLiteral("Rich Export %1").arg(++row);
        const QString expected = QString(typed).replace(QStringLiteral("# Typed"), QStringLiteral("# ") + title);
        const QString renamed = title + QStringLiteral(".md");
        newNote();
        Kelvo::OpenDocument* note = state->activeDocument();
        ASSERT_NE(note, nullptr);
        ASSERT_EQ(note->url().lastPathComponent(), QStringLiteral("Untitled.md"));

        KelvoStateTest::Latch disk;
        const QString held = each.hold == Hold::newPlace ? renamed : QStringLiteral("Untitled.md");
        // Held on the link writes' queue only: a write made on the main
        // thread meanwhile must not wait for the keys.
        const auto holdAt = [&disk, held](const Platform::FileURL& file) {
            if (file.lastPathComponent() == held && QThread::currentThread() != qApp->thread())
                disk.pass();
        };
        if (each.hold != Hold::none) {
            disk.hold();
            Platform::FileSystem::InjectedWriteFault fault;
            if (each.hold == Hold::oldPlaceWritten)
                fault.afterReplacing = holdAt;
            else
                fault.beforeReplacing = holdAt;
            Platform::FileSystem::setInjectedWriteFault(fault);
        }
        const auto [head, rows] = table(title.toUtf8().constData());
        for (const TypedKey& stroke : head)
            press(stroke);
        advance(each.pause);
        settle();
        int pressed = 0;
        for (const TypedKey& stroke : rows) {
            if (pressed++ == each.releaseAt && each.hold != Hold::none) {
                disk.release();
                // The held write lands, and what it started after it.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !state->linkMaintenance().hasMovesInFlight(); }));
            }
            press(stroke);
            ASSERT_FALSE(HasFatalFailure());
        }
        disk.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->linkMaintenance().hasMovesInFlight(); }));
        Platform::FileSystem::setInjectedWriteFault({});
        settle();
        runAutosave();
        deliver();
        settle();

        EXPECT_EQ(editorText(), expected);
        EXPECT_EQ(note->text(), expected);
        EXPECT_EQ(note->url(), url(renamed));
        EXPECT_EQ(readFile(path(renamed)), expected);
        EXPECT_FALSE(QFileInfo::exists(path("Untitled.md")));
        EXPECT_FALSE(note->isDirty());
        EXPECT_FALSE(state->pendingAlert().alert().has_value())
            << qPrintable(state->pendingAlert().alert() ? state->pendingAlert().alert()->message.value_or(QString()) : QString());
        // The move's own write is no change made elsewhere: no conflict
        // sheet takes the keys.
        EXPECT_FALSE(state->pendingConflict().conflict().has_value());
        EXPECT_FALSE(state->statusLine().messageText().contains(QStringLiteral("exist"))) << qPrintable(state->statusLine().messageText());
        state->pendingAlert().setAlert(std::nullopt);
    }
}

} // namespace
