// The window and menu sections of the dump over a small offscreen window:
// frames, splitter panes, fields cut by user-perceived characters, the
// toolbar, the depth limit and the menu walk with its shortcuts.

#include <Kelvo/Automation/UIDump.h>
#include <Kelvo/Automation/ViewTreeDumper.h>
#include <Kelvo/Menus/KeyEquivalent.h>
#include <Kelvo/Menus/MenuCommand.h>
#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Platform/TextView/TextView.h>

#include <QtCore/QFile>
#include <QtCore/QStringListModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>

#include <Support/Golden.h>

#include <gtest/gtest.h>

namespace {

using Kelvo::KeyEquivalent;
using Kelvo::MenuCommand;
using Kelvo::MenuStateEnforcer;
using Kelvo::UIDump;

// Without a receiver the command gets an empty function. An empty key sequence leaves the item
// without a shortcut. The menu is the item's parent and deletes it; the pointer is returned so
// that the caller can name it or make it checkable.
QAction* addItem(QMenu& menu, const QString& title, const QKeySequence& key, bool withReceiver = true)
{
    auto* item = new MenuCommand(title, withReceiver ? std::function<void()>([] {}) : nullptr, &menu);
    item->setShortcut(key);
    menu.addAction(item);
    return item;
}

// A main window with a menu bar, a toolbar and a split content.
struct Fixture {
    // The menus are built first, then the enforcer, the toolbar and the panes, and the window is
    // shown last. Names, texts, sizes and order all feed the golden text, so a change here means a
    // new golden file.
    Fixture()
    {
        window.setObjectName(u"fixture.main"_qs);
        window.setWindowTitle(u"Fixture"_qs);

        QMenu* file = window.menuBar()->addMenu(u"File"_qs);
        // Open, Inspector, Plain, Save: Option before Command whatever the
        // order of the flags, two blanks before a key without modifiers.
        addItem(*file, u"Open…"_qs, QKeySequence(Qt::CTRL | Qt::Key_O))->setObjectName(u"openDocument:"_qs);
        addItem(*file, u"Inspector"_qs, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
        addItem(*file, u"Plain"_qs, QKeySequence(Qt::Key_N));
        file->addSeparator();
        addItem(*file, u"Save"_qs, QKeySequence(Qt::CTRL | Qt::Key_S));
        // This is the one item without a receiver, and also the one that is checkable and checked.
        QAction* sidebar = addItem(*file, u"Sidebar"_qs, {}, false);
        sidebar->setCheckable(true);
        sidebar->setChecked(true);
        // The doubled ampersand is Qt's way to write a literal one; a single one would mark a
        // mnemonic.
        QMenu* recent = file->addMenu(u"Recent && Old"_qs);
        addItem(*recent, u"Clear"_qs, {});
        QMenu* edit = window.menuBar()->addMenu(u"Edit"_qs);
        addItem(*edit, u"Redo"_qs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        addItem(*edit, u"Move Up"_qs, QKeySequence(Qt::CTRL | Qt::META | Qt::Key_Up));
        // The snapshot is always the empty one and the other actions are left unset, so the menu
        // state does not depend on a running application.
        enforcer = std::make_unique<MenuStateEnforcer>(
            window.menuBar(), MenuStateEnforcer::Actions{[] { return Kelvo::MenuSnapshot::empty(); }, {}, {}, {}},
            MenuStateEnforcer::Localize{});
        // This comes after the last item has been added, so the enforcer meets a complete menu
        // bar.
        enforcer->adopt();

        QToolBar* toolbar = window.addToolBar(u"Tools"_qs);
        toolbar->setObjectName(u"fixture.toolbar"_qs);
        toolbar->addAction(u"Home"_qs)->setObjectName(u"toolbar.home"_qs);
        toolbar->addSeparator();
        toolbar->addAction(u"Find"_qs)->setObjectName(u"toolbar.find"_qs);
        toolbar->addAction(u"Hidden"_qs)->setVisible(false);

        // Panes in pane order, whatever order they were made and raised in.
        auto* splitter = new QSplitter(Qt::Horizontal);
        splitter->setObjectName(u"fixture.split"_qs);
        // With no handle between them, the panes can share the full width of 1000 as 240 and 760.
        splitter->setHandleWidth(0);
        auto* list = new QListView;
        list->setObjectName(u"fixture.list"_qs);
        // The view does not take ownership of its model, so the list is made the model's parent.
        list->setModel(new QStringListModel({u"a"_qs, u"b"_qs, u"c"_qs}, list));
        splitter->addWidget(list);

        auto* detail = new QWidget;
        detail->setObjectName(u"fixture.detail"_qs);
        auto* column = new QVBoxLayout(detail);
        // Without margins and spacing the positions follow from the fixed heights alone: the label
        // starts at 0, the field at 40, the button at 64 and the text view at 88.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The first line with its line feed (11), 36 letters and a family
        // emoji of five code points: 48 characters, then the cut.
        auto* label = new QLabel(u"first line\n"_qs + QString(36, u'x')
                                 + u"\U0001F468\u200D\U0001F469\u200D\U0001F467 tail"_qs);
        label->setFixedSize(300, 40);
        column->addWidget(label);
        auto* field = new QLineEdit(u"plain"_qs);
        field->setFixedSize(300, 24);
        column->addWidget(field);
        auto* button = new QPushButton(u"Go"_qs);
        button->setFixedSize(80, 24);
        column->addWidget(button);
        auto* textView = new Platform::TextView;
        textView->setObjectName(u"fixture.text"_qs);
        textView->setText(u"Hello world"_qs);
        // The colour covers the first five characters, "Hello", so the text has a coloured part
        // and a plain one.
        textView->textStorage().addAttribute(Platform::TextAttribute::foregroundColor, QColor(Qt::red), {0, 5});
        textView->setFixedSize(300, 100);
        column->addWidget(textView);
        // Nested past the depth limit: the detail is at depth 2.
        QWidget* parent = detail;
        // Each widget is the parent of the next, from depth3 to depth16, so the chain is sure to
        // run into the limit wherever the dump applies it within that range.
        for (int depth = 3; depth <= 16; ++depth) {
            auto* nested = new QWidget(parent);
            nested->setObjectName(u"depth%1"_qs.arg(depth));
            nested->setGeometry(0, 0, 10, 10);
            // Only the first widget goes into the column, which then decides its frame. The others
            // keep the geometry set above.
            if (depth == 3)
                column->addWidget(nested);
            parent = nested;
        }
        column->addStretch();
        splitter->addWidget(detail);
        // Raising the list moves it to the end of the splitter's children, behind the detail. A
        // walk over the plain child order would then give the panes the wrong way round.
        list->raise();
        window.setCentralWidget(splitter);

        window.resize(1000, 600);
        window.show();
        // The sizes are set once the window is shown at its final width, and the events are
        // processed afterwards so that the frames are settled before a dump reads them.
        splitter->setSizes({240, 760});
        QApplication::processEvents();
    }

    QMainWindow window;
    // Declared after the window, the enforcer is destroyed before it, while the menu bar it was
    // given still exists.
    std::unique_ptr<MenuStateEnforcer> enforcer;
};

class WindowSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both values are static and outlive a fixture. Without the reset, the test without
        // windows could see what an earlier test left instead of touched=0 and an unset save
        // state.
        MenuStateEnforcer::lastTouched = 0;
        MenuStateEnforcer::lastSaveEnabled.reset();
    }
};

TEST_F(WindowSectionTest, ListsTheWindowItsToolbarAndViewTreeThenTheMenus)
{
    // The fixture goes away at the end of the test and takes its window with it, so the next test
    // can find none.
    Fixture fixture;
    KelvoTest::expectGolden(QStringLiteral(KELVO_TEST_DATA_DIR "/Automation/window-section.txt"),
                            UIDump::windowSection());
}

TEST_F(WindowSectionTest, WithoutWindowsOnlyTheMenuHeadingAndTheEnforcerLineRemain)
{
    // The heading for windows stays even with nothing under it, and a save state that was never
    // set is written as a dash.
    EXPECT_EQ(UIDump::windowSection(),
              u"\n== windows ==\n\n== menus ==\nenforcer: touched=0 saveEnabled=-\n(no main menu)\n"_qs);
}

TEST_F(WindowSectionTest, ModifierNamesComeInOneOrder)
{
    // The flags are combined in a different order from the names: command, option, control, shift
    // gives Ctrl, Alt, Shift, Meta. Command is written as Ctrl, and control as Meta.
    const std::pair<unsigned, const char16_t*> rows[] = {
        {0, u""},
        {KeyEquivalent::command | KeyEquivalent::shift, u"Ctrl+Shift+"},
        {KeyEquivalent::command | KeyEquivalent::option, u"Ctrl+Alt+"},
        {KeyEquivalent::command | KeyEquivalent::option | KeyEquivalent::control | KeyEquivalent::shift,
         u"Ctrl+Alt+Shift+Meta+"},
    };
    for (const auto& [modifiers, names] : rows)
        EXPECT_EQ(UIDump::modifierNames(modifiers), QString::fromUtf16(names));
    // The inverse of the one remap table.
    EXPECT_EQ(KeyEquivalent::modifiersOf(Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier),
              unsigned(KeyEquivalent::command | KeyEquivalent::control | KeyEquivalent::option));
}

} // namespace
