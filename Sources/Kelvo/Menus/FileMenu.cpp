/*
 * Builds the entry lists for the File, Window and Help menus. Small adaptors turn plain functions
 * over the state, or over the state and its active document, into actions that look up their
 * target when they run, so an entry that outlives the state does nothing. Whether an item is
 * available is decided apart from its action, by predicates that receive a MenuSnapshot. A few
 * items run functions from the bar's hooks instead, copied while the lists are built. The storage
 * and export submenus are put together first and then placed in the File list.
 */
#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Menus/MainMenuBar.h"
#include "Kelvo/Shell/BuiltViews.h"
#include "Kelvo/Storage/PlaceNames.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Model/ICloudDrive.h>
#include <MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace Kelvo::MenuTables {

namespace {

using K = KeyEquivalent;
using Entry = MenuEntry;

// The named predicates answer from the snapshot they are given and never touch the live state, so
// an action must still cope with a state that has changed since.
bool hasWorkspace(const MenuSnapshot& s)
{
    return s.hasWorkspace;
}
bool hasDocument(const MenuSnapshot& s)
{
    return s.hasDocument;
}
bool inICloud(const MenuSnapshot& s)
{
    return s.workspaceInICloud;
}
// Without iCloud Drive (always, on Linux) these could only fail.
bool cloudAvailable(const MenuSnapshot&)
{
    // The snapshot is not consulted; the parameter is there so that the function fits where an
    // availability test is expected.
    return Editor::ICloudDrive::isAvailable();
}

} // namespace

QList<MenuEntry> file(MainMenuBar& bar)
{
    AppState& state = bar.state();
    const QPointer<AppState> weak(&state);
    // The state operation, when the state is still there.
    const auto call = [weak](void (*work)(AppState&)) -> std::function<void()> {
        // The work is a plain function pointer, so the lambdas handed to call cannot capture
        // anything: what they need must come from the state they receive.
        return [weak, work] {
            if (weak)
                work(*weak);
        };
    };
    // Like call, but also finds the active document at the moment the item is chosen. If there is
    // none by then, nothing happens, even when the item was available in an earlier snapshot.
    const auto withActive = [weak](void (*work)(AppState&, OpenDocument&)) {
        return [weak, work] {
            if (weak)
                if (OpenDocument* document = weak->activeDocument())
                    work(*weak, *document);
        };
    };
    // Returns a copy, so the entry keeps the function the hooks held when the list was built;
    // replacing a hook later does not reach it.
    const auto hook = [](const std::function<void()>& action) { return action; };

    // Has no action of its own; it is the first line of Open Recent, set apart from Clear by a
    // separator.
    Entry placeholder = Entry::item(QStringLiteral("No Recent Notes"), K::none(), {});
    Entry clear = Entry::item(QStringLiteral("Clear"), K::none(), [weak] {
        if (weak)
            weak->clearRecents();
    });

    // The tests steer the user to the move that makes sense. With a local workspace and the drive
    // available, copying to the drive is offered and keeping notes here is not; with the workspace
    // in the drive it is the other way round. With no workspace, keeping notes here is offered,
    // since it gives the user somewhere to start.
    QList<Entry> storage = {
        Entry::item(QStringLiteral("Open Notes in iCloud Drive"), K::none(), call([](AppState& s) {
                        // Comes before the vault is opened, while the workspace in use is still
                        // the one from before the switch.
                        s.storage().rememberLocalFolder();
                        s.storage().openICloudVault();
                    }),
                    cloudAvailable),
        Entry::item(withLinuxPlaceNames(QStringLiteral("Keep Notes on This Mac")), K::none(),
                    call([](AppState& s) { s.storage().useLocalStorage(); }),
                    [](const MenuSnapshot& s) { return s.workspaceInICloud || !s.hasWorkspace; }),
        Entry::item(withLinuxPlaceNames(QStringLiteral("Choose a Folder on This Mac…")), K::none(),
                    call([](AppState& s) { s.storage().chooseLocalFolder(); })),
        Entry::separator(),
        Entry::item(QStringLiteral("Copy This Folder to iCloud Drive"), K::none(), call([](AppState& s) {
                        // The same order as for opening the vault: the local folder is remembered
                        // before the copy begins.
                        s.storage().rememberLocalFolder();
                        s.storage().copyWorkspaceToICloud();
                    }),
                    [](const MenuSnapshot& s) { return s.hasWorkspace && !s.workspaceInICloud && cloudAvailable(s); }),
        Entry::item(withLinuxPlaceNames(QStringLiteral("Copy This Folder to This Mac…")), K::none(),
                    call([](AppState& s) { s.storage().copyWorkspaceToLocal(); }), inICloud),
        Entry::separator(),
        // Returns at once; the sweep and the checks finish later.
        Entry::item(QStringLiteral("Check iCloud Sync Now"), K::none(),
                    call([](AppState& s) { s.diskSync().synchronizeWithDiskNow(); }), inICloud),
    };

    // The action only sets the requested kind on the state and writes no file itself. The kind is
    // captured by value, so one helper makes the action for all three formats below.
    const auto exportAs = [weak](ExportKind kind) {
        return whenBuilt(View::exporting, [weak, kind] {
            if (weak)
                weak->setExportRequested(kind);
        });
    };
    QList<Entry> exports = {
        Entry::item(QStringLiteral("HTML…"), K::none(), exportAs(ExportKind::html), hasDocument),
        Entry::item(QStringLiteral("PDF…"), K::none(), exportAs(ExportKind::pdf), hasDocument),
        Entry::item(QStringLiteral("Image"), K::none(), exportAs(ExportKind::png), hasDocument),
    };

    // Copied out of the hooks because the two daily note actions run long after this function has
    // returned.
    const std::function<void(int)> step = bar.hooks().stepDailyNote;
    // Works in two stages: stepDaily(-1) is called now, while the list is built, and gives the
    // action that calls step(-1) when the item is chosen.
    const auto stepDaily
        = [step](int direction) -> std::function<void()> { return [step, direction] { step(direction); }; };

    return {
        // New and open.
        Entry::item(QStringLiteral("New Document"), K::key(u'n', K::command),
                    call([](AppState& s) { (void)s.newNote(QStringLiteral("Untitled")); })),
        // A note holding the clipboard's text (pasted HTML as Markdown, as
        // a paste in the editor gives it); an empty note named "Clipboard"
        // when it holds none.
        Entry::item(QStringLiteral("New Document with Clipboard"), K::key(u'n', K::shift | K::command),
                    call([](AppState& s) {
                        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                        // The argument of value_or is worked out even when the conversion
                        // succeeds, so the null test is needed in both cases: the clipboard may
                        // have no data object to give.
                        const QString text = MarkdownEngine::HTMLToMarkdownConverter::markdown(data).value_or(
                            data ? data->text() : QString());
                        // Trimmed for the test only. A clipboard of blanks and line breaks counts
                        // as empty, while any other text is passed on with its surrounding blanks
                        // intact.
                        if (text.trimmed().isEmpty())
                            (void)s.newNote(QStringLiteral("Clipboard"));
                        else
                            (void)s.dailyNotes().createNoteWithText(text);
                    })),
        Entry::item(QStringLiteral("New Folder"), K::none(), hook(bar.hooks().newFolder), hasWorkspace),
        Entry::item(QStringLiteral("New Note from Template…"), K::none(),
                    whenBuilt(View::templatePicker, call([](AppState& s) {
                                  // The purpose tells the picker what the chosen template is for,
                                  // here a new note. The state is still tested inside, because
                                  // call wraps the function before whenBuilt does.
                                  s.dailyNotes().presentTemplatePicker(TemplatePickerModel::Purpose::newNote);
                              })),
                    hasWorkspace),
        Entry::separator(),
        Entry::item(QStringLiteral("Open"), K::key(u'o', K::command), call([](AppState& s) { s.openWithPanel(); })),
        Entry::item(QStringLiteral("Open Folder…"), K::key(u'o', K::shift | K::command),
                    [weak] {
                        if (weak)
                            weak->openFolder();
                    }),
        Entry::submenu(QStringLiteral("Open Recent"), {placeholder, Entry::separator(), clear}),
        Entry::separator(),
        Entry::item(QStringLiteral("Open Today's Note"), K::key(u'd', K::option | K::command),
                    call([](AppState& s) { (void)s.dailyNotes().openDailyNote(0); }), hasWorkspace),
        Entry::item(QStringLiteral("Previous Daily Note"), K::none(), stepDaily(-1)),
        Entry::item(QStringLiteral("Next Daily Note"), K::none(), stepDaily(1)),
        Entry::submenu(QStringLiteral("Storage Location"), storage),
        // Close and save.
        Entry::separator(),
        Entry::item(QStringLiteral("Close"), K::key(u'w', K::command),
                    [weak] {
                        // No availability test is given, so the shortcut reaches the controller
                        // even with no document open, and the controller settles what to close.
                        if (weak)
                            weak->documentsController().closeDocumentOrWindow();
                    }),
        Entry::separator(),
        Entry::item(QStringLiteral("Save"), K::key(u's', K::command),
                    withActive([](AppState& s, OpenDocument& d) { s.save(&d, true); }), hasDocument),
        Entry::item(QStringLiteral("Save…"), K::key(u's', K::shift | K::command),
                    withActive([](AppState& s, OpenDocument& d) { s.saveAs(&d); }), hasDocument),
        Entry::item(
            QStringLiteral("Save All"), K::key(u's', K::option | K::command),
            [weak] {
                // Goes to the controller and not through withActive, so it does not depend on an
                // active document; its test reads hasDocuments where Save reads hasDocument.
                if (weak)
                    weak->documentsController().saveAll();
            },
            [](const MenuSnapshot& s) { return s.hasDocuments; }),
        Entry::separator(),
        Entry::item(QStringLiteral("Rename"), K::none(), hook(bar.hooks().rename), hasDocument),
        Entry::item(QStringLiteral("Move to Trash"), K::none(),
                    withActive([](AppState& s, OpenDocument& d) { (void)s.delete_(d.file().url()); }), hasDocument),
        // Export and print.
        Entry::separator(),
        Entry::submenu(QStringLiteral("Export"), exports),
        Entry::item(QStringLiteral("Print…"), K::key(u'p', K::command),
                    whenBuilt(View::printing,
                              [weak] {
                                  // Like the exports, this only raises a request on the state;
                                  // nothing is printed within the action itself.
                                  if (weak)
                                      weak->setPrintRequested(true);
                              }),
                    hasDocument),
        Entry::item(withLinuxPlaceNames(QStringLiteral("Show in Finder")), K::none(),
                    withActive([](AppState&, OpenDocument& d) { Editor::Workspace::revealInFinder(d.file().url()); }),
                    hasDocument),
        Entry::separator(),
        Entry::item(QStringLiteral("Quit Kelvo"), K::key(u'q', K::command),
                    [weak] {
                        if (weak)
                            weak->quit();
                    }),
    };
}

// The hook is handed over directly, with no state pointer to test, and is the one set when the
// list is built.
QList<MenuEntry> window(MainMenuBar& bar)
{
    return {Entry::item(QStringLiteral("Note"), K::none(), bar.hooks().showNoteWindow)};
}

// The bar goes unused; the parameter keeps the signature the same as that of the other menu
// functions.
QList<MenuEntry> help(MainMenuBar&)
{
    // No updater on Linux: packages update Kelvo.
    return {Entry::item(QStringLiteral("Check for Updates…"), K::none(), {})};
}

} // namespace Kelvo::MenuTables
