#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>

namespace Kelvo {

class AppState;

// Answers the application's events: launch arguments and links handed over
// by a second launch, reopening, and the one terminate path that quitting
// from the menu, closing the last window, the session manager and SIGTERM
// all take. Main thread only; everything is static because there is one
// application.
class AppDelegate {
public:
    enum class TerminateReply {
        now,
        cancel,
        later, // the reply comes through the callback 0.25 s later
    };
    static constexpr double sheetDismissDelay = 0.25; // seconds

    // The state of the main window shown last; empty until a main window shows.
    static inline QPointer<AppState> appState;

    // Files and folders named on the command line: each main window's screen
    // opens them when it starts.
    static inline QList<QUrl> launchURLs;

    // What routes and carries out one "kelvo:" link on a state; tests record.
    static inline std::function<void(AppState&, const QUrl&)> applyLink;
    // What ends the application once termination is agreed; tests record.
    static inline std::function<void()> endApplication;

    // Links with the application's scheme are applied, or queued while no main
    // window has shown or the state asks the user something (an alert, a
    // link's question); an application bundle is ignored; everything else is
    // posted as "KelvoOpenDocument". A web page may send links without end:
    // at most `waitingLinksLimit` wait, later ones are dropped, which the
    // status line says once.
    static void open(const QList<QUrl>& urls);
    static constexpr qsizetype waitingLinksLimit = 8;
    // Applies the queued links once, in arrival order, when a state is
    // attached, and stops at one that leaves the user a question: the rest
    // wait for the answer, and the window calls this again then.
    static void flushPendingLinks();
    static const QList<QUrl>& pendingLinks();

    // Who asks to end: the user (Quit, the last window), the session's end,
    // whose refusal is followed by a kill, or SIGTERM, which nobody is there
    // to answer and which is never refused.
    enum class Requester { user, system, terminationSignal };

    // Step one of terminating: asks the state to save everything. False
    // cancels the termination and clears `isQuitting`; asked by the system
    // or a signal, the unsaved text is kept first
    // (`AppState::keepUnsavedText`), and a signal's end goes on after that,
    // saying on stderr when even that failed.
    static bool applicationShouldTerminate(AppState& state, Requester requester = Requester::user);
    // The whole answer: saving, then closing transient panels and sheets,
    // which makes the answer come later through `replyLater`.
    static TerminateReply applicationShouldTerminate(std::function<void(bool)> replyLater,
                                                     Requester requester = Requester::user);
    // The one terminate path: asks, and ends the application when allowed.
    static void requestTermination(Requester requester = Requester::user);
    // The state's own quit comes here.
    static void terminate(AppState& state);

    // Forgets the queue, the state and the pending answer (tests).
    static void reset();
};

} // namespace Kelvo
