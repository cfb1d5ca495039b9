// The words and controls a Linux user meets in the real main window
// (offscreen): counts in the singular, sheets titled for what they do, a
// conflict with another program on this computer said as such, iCloud said
// to be unavailable here, theme-editor labels whole, clear buttons that show
// their cross, and the sidebar's width kept across launches.

#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Support/Waiting.h"

#include <Kelvo/Chrome/ChromePainting.h>
#include <Kelvo/Chrome/WorkspaceIconButton.h>
#include <Kelvo/Panels/PanelPieces.h>
#include <Kelvo/Panels/StatusBarView.h>
#include <Kelvo/Panels/StatusItems.h>
#include <Kelvo/Settings/ThemeEditor.h>
#include <Kelvo/Settings/ThemesSettingsTab.h>
#include <Kelvo/Shell/RenameSheet.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <Kelvo/Sidebar/Storage/StorageLocationMenu.h>
#include <Kelvo/Sidebar/Sync/SyncConflictSheet.h>
#include <Kelvo/State/ViewWiring.h>

#include <Editor/Interface/KelvoSymbol.h>

#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>

namespace {

using KelvoStateTest::writeElsewhere;
using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;

class LinuxWordsWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    Kelvo::SidebarView& sidebar() const { return window->screen().sidebar(); }
    // Every text a dialog shows: its title, labels and buttons.
    static QStringList textsOf(const QWidget& widget)
    {
        QStringList texts{widget.windowTitle()};
        for (const QLabel* label : widget.findChildren<QLabel*>())
            texts << label->text();
        for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>())
            texts << button->text();
        return texts;
    }
};

TEST_F(LinuxWordsWindowTest, CountsSheetsAndPlacesAreSaidAsOnLinux)
{
    showOnFolder();
    show("Note.md", "one two three");

    // One selected word is "1 word".
    textView()->setSelectedRange({4, 3});
    auto* bar = static_cast<Kelvo::StatusBarView*>(area().statusBar());
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        advance(1.0);
        settle();
        return bar->statisticsLabel() && bar->statisticsLabel()->text().startsWith("Selected");
    }));
    EXPECT_TRUE(bar->statisticsLabel()->text().startsWith("Selected: 1 word")) << bar->statisticsLabel()->text().toStdString();
    EXPECT_FALSE(bar->statisticsLabel()->text().contains("1 words"));

    // The new-folder sheet makes a folder and says so.
    sidebar().headerButton("New Folder").click();
    settle();
    QDialog* sheet = sidebar().newFolderSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "New Folder");
    ASSERT_NE(sheet->findChild<QPushButton*>("Create"), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton*>("Create")->text(), "Create");
    EXPECT_FALSE(textsOf(*sheet).contains("Rename"));
    KelvoPanelsTest::picture(*sheet, "new-folder-sheet");
    sheet->reject();
    settle();

    // iCloud is not a thing to turn on here.
    const QAbstractButton& cloud = sidebar().storagePicker().cloudSegment();
    EXPECT_FALSE(cloud.isEnabled());
    EXPECT_EQ(cloud.toolTip(), "iCloud Drive isn’t available on Linux.");

    // A note edited here while another program changed its file.
    Kelvo::OpenDocument* note = state->activeDocument();
    ASSERT_NE(note, nullptr);
    note->setText("one two three, edited");
    writeElsewhere(path("Note.md"), "changed by another program");
    state->diskSync().synchronizeWithDisk();
    settle();
    Kelvo::SyncConflictSheet* conflict = sidebar().conflictSheet();
    ASSERT_NE(conflict, nullptr);
    const QStringList texts = textsOf(*conflict);
    EXPECT_TRUE(texts.contains("“Note” Was Changed in Two Places")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Your Version"));
    EXPECT_TRUE(texts.contains("Version on Disk"));
    EXPECT_EQ(conflict->button(Kelvo::SyncResolution::useOther)->text(), "Use the Version on Disk");
    EXPECT_EQ(conflict->button(Kelvo::SyncResolution::keepMine)->text(), "Keep Your Version");
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains("Device") || text.contains("Mac")) << text.toStdString();
    KelvoPanelsTest::picture(*conflict, "conflict-sheet-two-places");
    conflict->button(Kelvo::SyncResolution::keepBoth)->click();
    settle();
    EXPECT_TRUE(QFileInfo::exists(path("Note (Version on Disk).md")));
}

TEST_F(LinuxWordsWindowTest, ThemeEditorLabelsAndClearButtonsShowWhole)
{
    showOnFolder();
    Kelvo::ThemesSettingsTab tab(Kelvo::settingsParts(*state), Kelvo::ThemeEditorEnvironment());
    tab.resize(760, 620);
    tab.show();
    tab.choose(QStringLiteral("kinari"));
    settle();
    int checked = 0;
    for (const QLabel* label : tab.editor().findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            continue;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << "cut: " << label->text().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 5);
    KelvoPanelsTest::picture(tab, "themes-tab-labels");

    // The clear symbol is a disc with its cross cut out: tinted, the
    // cross still shows the ground, never a plain grey dot.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        Kelvo::ChromePainting::paintSymbol(painter, QRectF(0, 0, 32, 32), Editor::KelvoSymbol::clearField,
                                           QColor(110, 110, 115));
    }
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::white)) << "the cross's centre";
    EXPECT_NE(image.pixelColor(16, 5), QColor(Qt::white)) << "the disc above it";
}

// The sidebar keeps the width it was dragged to when Kelvo starts again.
TEST_F(LinuxWordsWindowTest, TheSidebarWidthSurvivesARelaunch)
{
    showOnFolder();
    QSplitter& splitter = window->screen().splitter();
    QWidget* handle = splitter.handle(1);
    ASSERT_NE(handle, nullptr);
    const int before = splitter.sizes().value(0);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(60, 0)), handle->mapToGlobal(QPointF(grip + QPoint(60, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    settle();
    const int dragged = splitter.sizes().value(0);
    ASSERT_GT(dragged, before + 30);

    // A new window over the same defaults, as after a relaunch.
    window.reset();
    window = std::make_unique<Kelvo::MainWindow>(*state);
    window->resize(1100, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    EXPECT_NEAR(window->screen().splitter().sizes().value(0), dragged, 2);
}

} // namespace
