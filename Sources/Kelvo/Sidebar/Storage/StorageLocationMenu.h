#pragma once

#include "Kelvo/Sidebar/SidebarActions.h"

#include <QtGui/QColor>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <functional>

class QAbstractButton;
class QMenu;

namespace Editor {
class Workspace;
} // namespace Editor

namespace Kelvo {

// One entry of a storage menu, as data: what it says, whether it is a
// toggle and on, whether it can be chosen, and what choosing it does.
struct StorageMenuItem {
    enum class Kind { section, toggle, button, separator, hint };
    Kind kind = Kind::button;
    QString title; // the English key
    QString symbol;
    bool isOn = false;
    bool isEnabled = true;
    std::function<void()> action;
};

namespace StorageMenu {

struct Situation {
    bool hasFolder = false;
    bool isInICloud = false;
    bool cloudAvailable = false;
};

// The footer menu's items ("Store Notes" with its two toggles, the folder
// choice, the copies and the sync check, and the hint while iCloud Drive
// is off); the header's "Storage Location" submenu is the short form.
QList<StorageMenuItem> items(const Situation& situation, const SidebarActions& actions, bool headerSubmenu = false);

// Fills a menu with the items; a toggle that is on does nothing when chosen.
void fill(QMenu& menu, const QList<StorageMenuItem>& items);

} // namespace StorageMenu

// The two-segment switch at the top of the sidebar: "iCloud" and "On This Mac".
class StorageLocationPicker final : public QWidget {
    Q_OBJECT

public:
    StorageLocationPicker(std::function<void()> useCloud, std::function<void()> useLocal, QWidget* parent = nullptr);

    void refresh(bool isCloud, bool cloudAvailable, const QColor& ink, const QColor& accent, const QColor& fill);
    QAbstractButton& cloudSegment() const { return *m_cloud; }
    QAbstractButton& localSegment() const { return *m_local; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_useCloud;
    std::function<void()> m_useLocal;
    QAbstractButton* m_cloud;
    QAbstractButton* m_local;
    bool m_isCloud = false;
    QColor m_fill;
};

// The footer's compact menu: its label tells where the notes are (or how
// the iCloud folder stands), its items switch and copy.
class StorageLocationMenu final : public QToolButton {
    Q_OBJECT

public:
    StorageLocationMenu(const Editor::Workspace& workspace, const SidebarActions& actions, QWidget* parent = nullptr);

    void setInk(const QColor& ink);
    void refresh();
    QString labelText() const;
    QString labelSymbol() const;
    QList<StorageMenuItem> items() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;
    // Narrower than the label: the label is elided, never cut mid-letter.
    QSize minimumSizeHint() const override;
    // The label as it fits the button's width now.
    QString shownLabelText() const;

private:
    const Editor::Workspace& m_workspace;
    SidebarActions m_actions;
    QColor m_ink;
    QMenu* m_menu;
};

} // namespace Kelvo
