#pragma once

#include <QtGui/QAction>

#include <functional>

namespace Kelvo {

// A menu item whose work is a closure. An item built without one has no
// receiver: nothing can perform it, so the menus keep it disabled.
class MenuCommand final : public QAction {
public:
    MenuCommand(const QString& title, const std::function<void()>& perform, QObject* parent)
        : QAction(title, parent)
        , m_hasReceiver(bool(perform))
    {
        if (perform)
            connect(this, &QAction::triggered, this, [perform] { perform(); });
    }

    // Not "is triggered connected": the menu holding an item listens to it too.
    bool hasReceiver() const { return m_hasReceiver; }

private:
    bool m_hasReceiver;
};

// Menu titles carry no mnemonics: every "&" of a title is doubled for
// display and read back single.
inline QString displayedTitle(const QString& title)
{
    QString doubled = title;
    return doubled.replace(QLatin1Char('&'), QLatin1String("&&"));
}

inline QString plainTitle(const QAction& item)
{
    QString text = item.text();
    return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

} // namespace Kelvo
