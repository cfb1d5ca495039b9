#pragma once

#include <QtCore/QObject>

#include <functional>

// When the live editor restyles: at most one pass per turn of the main
// queue, however many changes that turn brought; a pass run at once makes
// the queued one a no-op; a pass asked for while the text view is busy (an
// input transaction open or an input method holding marked text) is dropped,
// and the change that ends the business asks again. Knows no widget: the
// owner supplies the questions and the pass. Main thread only.
namespace MarkdownEngine {

class RestyleScheduler : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Without a text storage nothing is restyled and a queued pass stays queued.
        std::function<bool()> hasTextStorage;
        // The text view's isComposingText.
        std::function<bool()> isBusy;
        // The pass proper (selection-only or full).
        std::function<void()> restyle;
    };

    explicit RestyleScheduler(Hooks hooks, QObject* parent = nullptr);

    // A pass is waiting on the main queue.
    bool isScheduled() const { return m_scheduled; }

    // Asks for one pass on a later turn of the main queue; changes of the
    // same turn share it. The work item dies with this object.
    void scheduleRestyle();
    // Runs the pending pass at once; the queued work item then does nothing.
    void restyleNow();

    // The text view's callbacks that bear on scheduling. Each answers whether
    // it counted (the text view was not busy).
    //
    // A text change: schedules a pass.
    bool textDidChange();
    // Marked text came, changed or went: once it is gone, the pass dropped
    // during the composition is asked for again.
    bool markedTextDidChange();
    // Composition is about to start: a pending pass runs first, so the
    // composition starts on styled text.
    void willBeginMarkedText();
    // After a new line the pending pass runs before the next key.
    void newlineInserted();

private:
    bool isBusy() const { return m_hooks.isBusy && m_hooks.isBusy(); }

    Hooks m_hooks;
    bool m_scheduled = false;
};

} // namespace MarkdownEngine
