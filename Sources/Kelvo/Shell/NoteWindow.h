#pragma once

#include <Platform/Core/CoalescedCall.h>

#include "Kelvo/State/EditorHandle.h"

#include <QtWidgets/QWidget>

namespace Kelvo {

class AppState;
class EditorHost;
class WelcomeView;

// The single "Note" window: the active note in an editor of its own, or the
// home page when no note is open. Its editor handle is its own, so the menus
// and panels never act on this editor; its text still reaches the note (and
// the autosave) through the editor host. It follows the state's
// announcements, once per turn of the event loop. Main thread only.
class NoteWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 500;
    static constexpr int minimumHeight = 400;

    explicit NoteWindow(AppState& state, QWidget* parent = nullptr);
    ~NoteWindow() override;

    // Brings the window to the active note now.
    void refresh();

    EditorHost* host() const { return m_host; }
    WelcomeView* welcomeView() const { return m_welcome; }

private:
    void scheduleRefresh();

    AppState& m_state;
    EditorHandle m_handle;
    EditorHost* m_host = nullptr;
    WelcomeView* m_welcome = nullptr;
    Platform::CoalescedCall m_refreshCall{this, [this] { refresh(); }};
};

} // namespace Kelvo
