/*
 * Decides what happens to the urls handed to the application and carries a request to quit through
 * to its end. Links are applied to the attached state or wait in a queue that `flushPendingLinks`
 * empties in order. A request to quit first asks the state to save; if sheets or panels are open
 * it then closes them, waits a moment and asks again before ending. The queue, the dropped-links
 * flag and the timer are shared by all calls, and `reset` clears them.
 */
#include "Kelvo/Shell/AppDelegate.h"

#include "Kelvo/Shell/AppNotifications.h"
#include "Kelvo/Settings/FileDialogFolderChooser.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/ShellFallbacks.h"

#include <Editor/Links/KelvoURLRouter.h>
#include <Editor/Localized.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

namespace Kelvo {

namespace {

// The state's fallbacks, filled in as the shell loads.
const bool fallbacksInstalled = [] {
    // This runs during static initialisation, so it only stores the callables; the chooser is made
    // when one is asked for.
    ShellFallbacks::shared().terminate = [](AppState& state) { AppDelegate::terminate(state); };
    ShellFallbacks::shared().makeChooser = [] { return std::make_shared<FileDialogFolderChooser>(); };
    return true;
}();

// A static inside a function is built on first use, whatever the order in which files are
// initialised.
QList<QUrl>& queuedLinks()
{
    static QList<QUrl> links;
    return links;
}

// Links were dropped from a full queue; said once the state can say it.
bool& linksDropped()
{
    static bool dropped = false;
    return dropped;
}

// Kept outside the call that starts it, so that `reset` can cancel an answer still to come.
Platform::Cancellable& terminateTimer()
{
    static Platform::Cancellable timer;
    return timer;
}

void apply(AppState& state, const QUrl& url)
{
    if (AppDelegate::applyLink)
        AppDelegate::applyLink(state, url);
    else
        state.apply(Editor::KelvoURLRouter::route(url));
}

bool isSchemeLink(const QUrl& url)
{
    return url.scheme().compare(Editor::KelvoURLRouter::scheme, Qt::CaseInsensitive) == 0;
}

// An alert or a link's question waits for the user: a link applied now
// would stack its own over it.
bool asksUser(const AppState& state)
{
    return state.pendingAlert().alert() || state.folderLinkQuestion().folder();
}

void tellDroppedLinks()
{
    // The order matters: without a state the flag is not touched and the message waits; with one,
    // the exchange clears it, so it is said once.
    if (!AppDelegate::appState || !std::exchange(linksDropped(), false))
        return;
    AppDelegate::appState->statusLine().setMessage(Editor::Localized::string(
        QStringLiteral("Kelvo ignored some links: too many came while it waited for an answer.")));
}

// Window-modal dialogs over a window: the rename and sync-conflict sheets.
QList<QDialog*> attachedSheets()
{
    QList<QDialog*> sheets;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->parentWidget() && dialog->windowModality() == Qt::WindowModal)
            sheets << dialog;
    }
    return sheets;
}

} // namespace

void AppDelegate::open(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // An application bundle is never a note or a folder.
        if (QFileInfo(url.path()).suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
            continue;
        if (isSchemeLink(url)) {
            // A link is applied at once only when the queue is empty, or it would overtake older
            // ones. With 8 waiting, a ninth is not stored and only sets the flag.
            if (appState && queuedLinks().isEmpty() && !asksUser(*appState))
                apply(*appState, url);
            else if (queuedLinks().size() < waitingLinksLimit)
                queuedLinks() << url;
            else
                linksDropped() = true;
            continue;
        }
        AppNotifications::postOpenDocument(url);
    }
}

void AppDelegate::flushPendingLinks()
{
    if (!appState)
        return;
    // Said first, because a link applied below may end the state.
    tellDroppedLinks();
    // One at a time: a link applied may leave a question, or end the state.
    while (appState && !queuedLinks().isEmpty() && !asksUser(*appState))
        apply(*appState, queuedLinks().takeFirst());
}

const QList<QUrl>& AppDelegate::pendingLinks()
{
    return queuedLinks();
}

bool AppDelegate::applicationShouldTerminate(AppState& state, Requester requester)
{
    if (state.prepareToTerminate())
        return true;
    // Saving failed. A user's request is refused as it stands; for the system the text is kept
    // first and the answer is still no, while a signal goes on to the end either way.
    if (requester != Requester::user) {
        const bool kept = state.keepUnsavedText();
        if (requester == Requester::terminationSignal) {
            if (!kept)
                QTextStream(stderr) << "Kelvo: ending on SIGTERM with unsaved text that could not be kept.\n";
            return true;
        }
    }
    state.setQuitting(false);
    return false;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void(bool)> replyLater,
                                                                   Requester requester)
{
    // Saving comes before any sheet is closed, so a refused quit leaves them open. Without a state
    // there is nothing to save.
    if (appState && !applicationShouldTerminate(*appState, requester))
        return TerminateReply::cancel;
    const QList<QDialog*> sheets = attachedSheets();
    if (sheets.isEmpty() && (!appState || !appState->hasTransientPanels()))
        return TerminateReply::now;

    if (appState)
        appState->dismissTransientPanels();
    // 0 is `QDialog::Rejected`, so each sheet closes as if cancelled.
    for (QDialog* sheet : sheets)
        sheet->done(0);
    Platform::Scheduler& scheduler = appState ? appState->scheduler() : *Platform::mainScheduler();
    terminateTimer() = scheduler.schedule(Platform::Scheduler::seconds(sheetDismissDelay), [replyLater, requester] {
        // The state may be gone after the delay, so it is looked up again rather than captured;
        // with none left, nothing stands in the way of ending.
        if (!appState) {
            replyLater(true);
            return;
        }
        // Asked a second time, since the text may have changed while the sheets closed.
        if (applicationShouldTerminate(*appState, requester))
            replyLater(true);
        else
            replyLater(false);
    });
    return TerminateReply::later;
}

void AppDelegate::requestTermination(Requester requester)
{
    const auto end = [requester] {
        if (endApplication)
            endApplication();
        else if (requester == Requester::terminationSignal)
            // Quitting closes the windows first, and closing the last one
            // asks to save again: a note that cannot be saved would keep it.
            QCoreApplication::exit(0);
        else
            QCoreApplication::quit();
    };
    // `end` runs once at most: here for `now`, or from the callback after `later`, and only if
    // that answer is yes.
    switch (applicationShouldTerminate(
        [end](bool allowed) {
            if (allowed)
                end();
        },
        requester)) {
    case TerminateReply::now:
        end();
        break;
    case TerminateReply::cancel:
    case TerminateReply::later:
        break;
    }
}

void AppDelegate::terminate(AppState& state)
{
    // `requestTermination` looks only at `appState`; with none attached, this state would end
    // without being asked to save.
    if (!appState)
        appState = &state;
    requestTermination();
}

void AppDelegate::reset()
{
    appState = nullptr;
    queuedLinks().clear();
    linksDropped() = false;
    // Keeps a delayed answer from arriving after the reset. The `applyLink` and `endApplication`
    // hooks are left as they are.
    terminateTimer().cancel();
    launchURLs.clear();
}

} // namespace Kelvo
