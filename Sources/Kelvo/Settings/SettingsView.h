#pragma once

#include "Kelvo/Settings/SettingsEnvironment.h"
#include "Kelvo/Settings/SettingsParts.h"
#include "Kelvo/State/SettingsTab.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace Kelvo {

class SettingsPresentation;
class SettingsView;
class SettingsWindowReference;

// One row of the tab column: a checkable button with the tab's symbol and
// title, named "settings.navigation." + the tab's raw value. The up and down
// arrows move the selection while the row has keyboard focus.
class SettingsTabRow final : public QAbstractButton {
    Q_OBJECT

public:
    SettingsTabRow(SettingsView& view, SettingsTab tab, QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsView& m_view;
    SettingsTab m_tab;
};

// The content of the settings window: the tab column on the left, the
// selected tab's title and pane on the right, and a bar along the bottom with
// "Quit Kelvo", a note that changes are saved automatically and "Done" (the
// default button). The tab shown is `SettingsPresentation::tab`, so reopening
// shows the tab last selected; showing the view and activating its window
// make `isVisible` true, hiding and closing it false.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    enum class KeyPress { handled, ignored };

    explicit SettingsView(const SettingsParts& parts, SettingsEnvironment environment = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    const SettingsParts& parts() const { return m_parts; }
    const SettingsEnvironment& environment() const { return m_environment; }
    SettingsWindowReference& windowReference() const { return *m_reference; }

    // The arrows of the tab column: one step up (-1) or down (+1) from the
    // focused row's tab, clamped to the first and last tab, with keyboard
    // focus following the selection. Handled even when the clamp leaves the
    // selection as it was.
    KeyPress selectAdjacentTab(SettingsTab tab, int offset);
    // The tab whose row has keyboard focus.
    std::optional<SettingsTab> focusedTab() const;

    SettingsTabRow* row(SettingsTab tab) const;
    QLabel& header() const { return *m_header; }
    // The pane of the tab shown; replaced at every change of tab.
    QWidget* pane() const { return m_pane; }
    SettingsTab shownTab() const { return m_shownTab; }
    QPushButton& quitButton() const { return *m_quit; }
    QPushButton& doneButton() const { return *m_done; }
    // Where the tab column's selection highlight is drawn now: under the
    // selected row, or on its way there (it glides from row to row).
    QRectF selectionRect() const;

    // Escape and "Done": the state closes the window.
    void closeSettings();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeTabColumn();
    QWidget* makeBottomBar();
    QWidget* makePane(SettingsTab tab);
    void showTab(SettingsTab tab);
    void moveSelection(const QRectF& from, bool animated);
    void applyTheme();
    void attachToWindow();

    SettingsParts m_parts;
    // Gone once the state is being destroyed: the window may outlive it by
    // a moment, and hiding then must not touch it.
    QPointer<QObject> m_stateAlive;
    SettingsEnvironment m_environment;
    SettingsWindowReference* m_reference;
    QWidget* m_tabColumn = nullptr;
    QList<SettingsTabRow*> m_rows;
    QLabel* m_header = nullptr;
    QVBoxLayout* m_paneSlot = nullptr;
    QPointer<QWidget> m_pane;
    SettingsTab m_shownTab = SettingsTab::general;
    QPushButton* m_quit = nullptr;
    QPushButton* m_done = nullptr;
    QVariantAnimation* m_selectionMotion = nullptr;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Kelvo
