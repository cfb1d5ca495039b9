#pragma once

#include "Kelvo/Settings/SettingsEnvironment.h"

#include <QtWidgets/QDialog>

namespace Kelvo {

class AppState;
class SettingsView;

// The settings window: a window of its own (760 by 620 at first) holding the
// settings view. One per state: opening it again brings the open one
// forward. It is deleted when it closes; the state remembers the tab.
class SettingsWindow final : public QDialog {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 760;
    static constexpr int defaultHeight = 620;

    explicit SettingsWindow(AppState& state, SettingsEnvironment environment = {}, QWidget* parent = nullptr);

    SettingsView& view() const { return *m_view; }

    // Shows the state's settings window, making it when there is none.
    static SettingsWindow& present(AppState& state, SettingsEnvironment environment = {});

public slots:
    // Escape: the state closes the window, as "Done" does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsView* m_view;
};

} // namespace Kelvo
