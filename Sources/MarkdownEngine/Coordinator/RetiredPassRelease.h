#pragma once

#include <QtCore/QTimer>

#include <any>
#include <vector>

// Keeps what a restyle pass replaced (the previous document, styled text and
// fragments of a long note take milliseconds to free) until the frame that
// shows the new pass has been painted: the release waits for a zero timer,
// which fires on a later turn of the event loop than the repaint the pass
// asked for (posted events, repaints included, are handled before timers
// started while handling them). Main thread only.
namespace MarkdownEngine {

class RetiredPassRelease {
public:
    RetiredPassRelease();

    // Holds the value until after the next paint (or this object's end).
    void retire(std::any value);
    bool isHolding() const { return !m_held.empty(); }
    // Frees everything held now.
    void release();

private:
    // Without a running event loop (a test driving passes by hand) nothing
    // would ever be released: keep a few passes' worth, not all of them.
    static constexpr std::size_t maximumHeld = 8;
    std::vector<std::any> m_held;
    QTimer m_timer;
};

} // namespace MarkdownEngine
