#pragma once

#include "Kelvo/Settings/SettingsEnvironment.h"
#include "Kelvo/Settings/SettingsParts.h"

#include <QtWidgets/QDialog>

namespace Kelvo {

class SettingsView;

// The settings window: a window of its own (760 by 620 at first) holding the
// settings view. One per state: opening it again brings the open one
// forward. It is deleted when it closes; the state remembers the tab.
class SettingsWindow final : public QDialog {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 760;
    static constexpr int defaultHeight = 620;

    explicit SettingsWindow(const SettingsParts& parts, SettingsEnvironment environment = {},
                            QWidget* parent = nullptr);

    SettingsView& view() const { return *m_view; }

    // Shows the settings window the presentation records, making it when
    // there is none.
    static SettingsWindow& present(const SettingsParts& parts, SettingsEnvironment environment = {});

public slots:
    // Escape: the state closes the window, as "Done" does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsView* m_view;
};

} // namespace Kelvo
