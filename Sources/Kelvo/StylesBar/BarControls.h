#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>

#include <functional>
#include <variant>

class QVariantAnimation;

namespace Kelvo {

// One entry of a bar menu: an item (checked when on), a colour swatch, or a
// divider.
namespace BarMenuEntries {
struct Item {
    QString title;
    bool isOn = false;
    std::function<void()> action;
};
struct Swatch {
    QString title;
    QColor color;
    std::function<void()> action;
};
struct Divider { };
} // namespace BarMenuEntries

struct BarMenuEntry : std::variant<BarMenuEntries::Item, BarMenuEntries::Swatch, BarMenuEntries::Divider> {
    using variant::variant;

    template <typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
    template <typename Case> const Case* as() const { return std::get_if<Case>(this); }
    // The title, empty for a divider.
    QString title() const;
    bool isOn() const;
    // Runs the entry's action (nothing for a divider).
    void run() const;
};

// The look every bar control shares: the accent ink while lit, else the
// text ink; behind it a rounded fill of the control colour, full while lit
// and at 0.6 under the pointer, fading with the feedback animation.
class BarControl : public QAbstractButton {
    Q_OBJECT
public:
    // The corner radius: the theme's window radius less 4, at least 3; 5
    // when the theme sets none.
    static double cornerRadius(const Editor::KelvoTheme& theme);
    // The fill's opacity for a state (1 lit, 0.6 hovered, 0 at rest).
    static double fillLevel(bool isOn, bool isHovered);

    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    bool isHovered() const { return m_isHovered; }
    const Editor::KelvoTheme& theme() const { return m_theme; }
    void setTheme(const Editor::KelvoTheme& theme);
    // The fill as drawn now (it trails the state while the animation runs).
    double drawnFill() const { return m_fill; }
    QColor ink() const;

protected:
    BarControl(const QString& help, QWidget* parent);
    void paintBackground(QPainter& painter) const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateFill();

    Editor::KelvoTheme m_theme;
    bool m_isOn = false;
    bool m_isHovered = false;
    double m_fill = 0;
    QVariantAnimation* m_fillAnimation;
};

// A bar button: a symbol at 12 points in a 36 × 34 frame that takes clicks
// as a whole. Its help text is the tooltip and accessible name.
class BarButton final : public BarControl {
    Q_OBJECT
public:
    BarButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {36, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// A bar menu button: a symbol (or, without one, a label) and a small
// chevron; its menu is built from the entries it holds at the moment of the
// click and pops up 4 points above its top-left corner. Each button runs
// only the actions of the menu it last built.
class BarMenu final : public BarControl {
    Q_OBJECT
public:
    BarMenu(const QString& label, const QString& symbol, const QString& help, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    void setEntries(QList<BarMenuEntry> entries) { m_entries = std::move(entries); }
    const QList<BarMenuEntry>& entries() const { return m_entries; }

    // A menu of the current entries (not shown); its items run this button's
    // actions through their index. Replaces the actions of the last menu.
    QMenu* buildMenu();
    // Builds the menu and pops it up (the button's click).
    void showMenu();
    // The menu last popped up, while it lives.
    QMenu* shownMenu() const { return m_shown; }
    // Runs the action at the index of the last built menu; any other index does nothing.
    void run(int index) const;
    qsizetype actionCount() const { return m_actions.size(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_symbol;
    QList<BarMenuEntry> m_entries;
    QList<std::function<void()>> m_actions;
    QPointer<QMenu> m_shown;
};

// A hairline in the theme's line colour: vertical 1 × 18 with 2 points
// either side, horizontal 1 point high across with 2 points above and below.
class ThemedDivider final : public QWidget {
    Q_OBJECT
public:
    ThemedDivider(bool vertical, QWidget* parent = nullptr);
    void setTheme(const Editor::KelvoTheme& theme);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_vertical;
    Editor::KelvoTheme m_theme;
};

} // namespace Kelvo
