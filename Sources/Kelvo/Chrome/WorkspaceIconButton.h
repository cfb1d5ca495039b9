#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

namespace Kelvo {

// The chrome's square icon button: one symbol at 12 points in a 28 × 28
// frame that takes clicks as a whole, a quiet hover background, and the
// selected-row look while it is on. Its title is the tooltip and the
// accessible name.
class WorkspaceIconButton : public QAbstractButton {
    Q_OBJECT

public:
    WorkspaceIconButton(const QString& symbol, const QString& title, std::function<void()> action = {},
                        QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    // The symbol's colour; none: the theme's primary ink.
    void setInk(std::optional<QColor> ink);
    void setTheme(std::optional<Editor::KelvoTheme> theme);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    bool m_isOn = false;
    bool m_isHovered = false;
    std::optional<QColor> m_ink;
    std::optional<Editor::KelvoTheme> m_theme;
};

} // namespace Kelvo
