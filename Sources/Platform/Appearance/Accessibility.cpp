#include <Platform/Appearance/Accessibility.h>

#include <Platform/Core/UserDefaults.h>

#include <QtCore/QCoreApplication>

#include <utility>

namespace Platform {

Accessibility& Accessibility::shared()
{
    // Owned by the application object so it goes before Qt does.
    static Accessibility* instance = [] {
        auto* made = new Accessibility();
        if (QCoreApplication::instance())
            made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *instance;
}

Accessibility::Accessibility()
{
    const auto defaults = UserDefaults::standard();
    m_reduceMotion = defaults->boolValue(QStringLiteral("reduceMotion"));
    m_increaseContrast = defaults->boolValue(QStringLiteral("increaseContrast"));
    m_reduceTransparency = defaults->boolValue(QStringLiteral("reduceTransparency"));
}

void Accessibility::setReduceMotion(bool on)
{
    if (std::exchange(m_reduceMotion, on) != on)
        emit changed();
}

void Accessibility::setIncreaseContrast(bool on)
{
    if (std::exchange(m_increaseContrast, on) != on)
        emit changed();
}

void Accessibility::setReduceTransparency(bool on)
{
    if (std::exchange(m_reduceTransparency, on) != on)
        emit changed();
}

} // namespace Platform
