#pragma once

namespace Kelvo {

class AppState;

// The application's one terminate path: quitting from the menu, closing the
// last window, the session manager and SIGTERM all come here, and the state
// decides whether the application may end.
class AppDelegate {
public:
    // Asks the state to save everything. False cancels the termination and
    // clears `isQuitting`.
    static bool applicationShouldTerminate(AppState& state);
    // Ends the event loop when the state agrees.
    static void terminate(AppState& state);
};

} // namespace Kelvo
