/*
 * Builds the Edit menu as a list of entries, which pair a title and shortcut with an action and,
 * for some, an availability test. The standard editing items look up the focused widget each time
 * they are tested or run, so one table serves whichever editor has the focus. The other items
 * reach the application state through a guarded pointer and do nothing once it is gone. Actions
 * that depend on a particular view are wrapped in whenBuilt, with the pointer tested inside the
 * wrapped function.
 */
#include "Kelvo/Menus/MainMenuBar.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/Shell/BuiltViews.h"
#include "Kelvo/State/AppState.h"

#include <Platform/TextView/TextView.h>

#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

namespace Kelvo::MenuTables {

namespace {

using K = KeyEquivalent;
using Entry = MenuEntry;

// The standard editing items act on the focused widget: our text view by
// its own calls, Qt's editors through their slots of the same names.
struct Standard {
    const char* title;
    QKeySequence::StandardKey key;
    // The bare name, without parentheses: focusedCan appends them for its lookup, while
    // invokeMethod takes the name as it is.
    const char* slot;
    // Called in place of the slot when the focused widget is a Platform::TextView.
    void (Platform::TextView::*call)();
};

// At namespace scope, unlike the other standard items, because pasteIntoFocusWidget needs it as
// well as the menu.
const Standard paste{"Paste", QKeySequence::Paste, "paste", &Platform::TextView::paste};

// Tells whether the focused widget understands the command, not whether the command would change
// anything: a text view answers true for Undo even with nothing to undo. With no focused widget
// the answer is false.
bool focusedCan(const Standard& item)
{
    const QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return false;
    if (qobject_cast<const Platform::TextView*>(focused))
        return true;
    // indexOfSlot wants a full signature, so "paste" is looked up as "paste()". It searches base
    // classes too and gives -1 when there is no such slot, as for a focused push button.
    return focused->metaObject()->indexOfSlot(QByteArray(item.slot).append("()").constData()) >= 0;
}

// Looks up the focused widget afresh instead of taking it from the availability test, since the
// focus can move between the two.
void focusedDo(const Standard& item)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    // The text view comes first and returns, so a command never runs twice through both its own
    // call and a slot.
    if (auto* textView = qobject_cast<Platform::TextView*>(focused)) {
        (textView->*item.call)();
        return;
    }
    // Tested again because pasteIntoFocusWidget arrives here without an availability test;
    // invoking a slot that does not exist would fail with a warning.
    if (focusedCan(item))
        QMetaObject::invokeMethod(focused, item.slot);
}

// Both closures hold their own copy of the item, so the entry does not depend on how long the
// caller's Standard lives.
Entry standardItem(const Standard& item)
{
    Entry entry = Entry::item(QString::fromUtf8(item.title), K::none(), [item] { focusedDo(item); });
    // A standard key can have several bindings on one platform, so the whole list is stored and
    // the entry's single shortcut stays none.
    entry.standardKeys = QKeySequence::keyBindings(item.key);
    entry.available = [item] { return focusedCan(item); };
    return entry;
}

// Blocks in a modal dialog until the user decides. A cancelled dialog gives nullopt, which the
// import action tells apart from a list of files.
std::optional<QList<Platform::FileURL>> chooseFilesToImport()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::ExistingFiles); // several files, no folders
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QList<Platform::FileURL> urls;
    for (const QString& path : dialog.selectedFiles())
        urls << Platform::FileURL::fromPath(path);
    return urls;
}

} // namespace

// Takes the same path as the menu's Paste item, so both treat the focused widget alike.
void pasteIntoFocusWidget()
{
    focusedDo(paste);
}

QList<MenuEntry> edit(MainMenuBar& bar)
{
    AppState& state = bar.state();
    // The actions are kept in the returned entries and may outlive the state. A QPointer turns
    // null when its object is destroyed, which is what each of them tests.
    const QPointer<AppState> weak(&state);
    // Makes the action for both find items, which differ only in the flag. The pointer is tested
    // when the inner function runs, not when the entry is made.
    const auto showFind = [weak](bool replacing) {
        return whenBuilt(View::findBar, [weak, replacing] {
            if (!weak)
                return;
            weak->find().showFind(replacing);
        });
    };
    // A hook set on the bar takes the place of the file dialog. The choice is made once, while the
    // table is built, so a hook set afterwards has no effect on these entries.
    auto choose = bar.hooks().chooseImportFiles;
    if (!choose)
        choose = chooseFilesToImport;

    static const Standard undo{"Undo", QKeySequence::Undo, "undo", &Platform::TextView::undo};
    static const Standard redo{"Redo", QKeySequence::Redo, "redo", &Platform::TextView::redo};
    static const Standard cut{"Cut", QKeySequence::Cut, "cut", &Platform::TextView::cut};
    static const Standard copy{"Copy", QKeySequence::Copy, "copy", &Platform::TextView::copy};
    static const Standard selectAll{"Select All", QKeySequence::SelectAll, "selectAll", &Platform::TextView::selectAll};

    return {
        standardItem(undo),
        standardItem(redo),
        Entry::separator(),
        standardItem(cut),
        standardItem(copy),
        standardItem(paste),
        standardItem(selectAll),
        // Find.
        Entry::separator(),
        Entry::item(QStringLiteral("Find…"), K::key(u'f', K::command), showFind(false)),
        Entry::item(QStringLiteral("Find and Replace…"), K::key(u'f', K::option | K::command), showFind(true)),
        Entry::item(QStringLiteral("Find Next"), K::key(u'g', K::command),
                    [weak] {
                        // Next and Previous share one call; the sign gives the direction, 1 here
                        // and -1 below.
                        if (weak)
                            weak->find().step(1);
                    }),
        Entry::item(QStringLiteral("Find Previous"), K::key(u'g', K::shift | K::command),
                    [weak] {
                        if (weak)
                            weak->find().step(-1);
                    }),
        Entry::item(QStringLiteral("Use Selection for Find"), K::key(u'e', K::option | K::command),
                    [weak] {
                        if (weak)
                            weak->useSelectionForFind();
                    }),
        Entry::separator(),
        Entry::item(QStringLiteral("Find in Folder…"), K::key(u'f', K::shift | K::command),
                    [weak] {
                        if (weak)
                            weak->showFolderSearch();
                    }),
        Entry::item(QStringLiteral("Open Quickly…"), K::key(u'p', K::shift | K::command),
                    whenBuilt(View::quickOpen,
                              [weak] {
                                  if (!weak)
                                      return;
                                  // The item is a toggle: chosen while the panel is visible, it
                                  // closes it.
                                  auto& quickOpen = weak->quickOpen();
                                  if (quickOpen.isVisible())
                                      quickOpen.close();
                                  else
                                      quickOpen.show();
                                  // Views that watch the state, not only the panel, redraw too.
                                  emit weak->aboutToChange();
                              })),
        Entry::separator(),
        Entry::item(
            QStringLiteral("Import Files…"), K::none(),
            [weak, choose] {
                if (!weak)
                    return;
                // The dialog runs an event loop of its own, so the state can be destroyed while it
                // is open. That is why the pointer is tested before this call and again after it,
                // along with a cancelled choice.
                const auto urls = choose();
                if (!urls || !weak)
                    return;
                // A failed import shows nothing: the workspace's rescan
                // shows what did arrive.
                (void)weak->workspace().importFiles(*urls);
            },
            [](const MenuSnapshot& s) { return s.hasWorkspace; }),
        Entry::separator(),
        Entry::submenu(QStringLiteral("Spelling and Grammar"),
                       {settingCheckItem(
                            weak, "Check Spelling While Typing", K::none(),
                            [](const MenuSnapshot& s) { return s.spellChecking; },
                            &Editor::EditorSettings::spellChecking, &Editor::EditorSettings::setSpellChecking),
                        // Grammar is read with spelling, in the same pass.
                        settingCheckItem(
                            weak, "Check Grammar With Spelling", K::none(),
                            [](const MenuSnapshot& s) { return s.grammarChecking; },
                            &Editor::EditorSettings::grammarChecking, &Editor::EditorSettings::setGrammarChecking)}),
        Entry::submenu(QStringLiteral("Substitutions"),
                       {settingCheckItem(
                           weak, "Smart Quotes", K::none(), [](const MenuSnapshot& s) { return s.smartQuotes; },
                           &Editor::EditorSettings::smartQuotes, &Editor::EditorSettings::setSmartQuotes)}),
        Entry::separator(),
        Entry::item(QStringLiteral("Settings…"), K::key(u',', K::command),
                    whenBuilt(View::settingsWindow,
                              [weak] {
                                  if (weak)
                                      weak->showSettings();
                              })),
    };
}

} // namespace Kelvo::MenuTables
