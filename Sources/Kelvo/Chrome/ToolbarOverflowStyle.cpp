/*
 * Puts a proxy over the application's style that answers requests for the toolbar's extension
 * icons itself. A set of pictures is decoded at its first request and kept for later ones. Other
 * icons, and a set that could not be decoded, come from the wrapped style.
 */
#include "Kelvo/Chrome/ToolbarOverflowStyle.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>

namespace Kelvo {

namespace {

// Each file at its size, as the common style adds them. Told the format,
// and told not to guess it, the reader asks no plugin.
QIcon decoded(std::initializer_list<const char*> names)
{
    QIcon icon;
    for (const char* name : names) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1StringView(name),
                            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        // One unreadable file gives up the whole set: the null icon sends standardIcon() to the
        // wrapped style.
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

void ToolbarOverflowStyle::install()
{
    const QString name = QApplication::style()->name();
    if (name.compare(u"fusion", Qt::CaseInsensitive) != 0 && name.compare(u"windows", Qt::CaseInsensitive) != 0)
        return;
    // The proxy owns the style it wraps, so it gets a new instance of the same name, not the one
    // setStyle() replaces. When the factory makes none, the application's style stays.
    if (QStyle* base = QStyleFactory::create(name))
        QApplication::setStyle(new ToolbarOverflowStyle(base));
}

ToolbarOverflowStyle::ToolbarOverflowStyle(QStyle* base)
    : QProxyStyle(base)
{
}

QIcon ToolbarOverflowStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                         const QWidget* widget) const
{
    QIcon* icon = nullptr;
    if (standardIcon == SP_ToolBarVerticalExtensionButton) {
        if (m_vertical.isNull())
            m_vertical = decoded({"toolbar-ext-v-5.png", "toolbar-ext-v-10.png", "toolbar-ext-v-20.png"});
        icon = &m_vertical;
    } else if (standardIcon == SP_ToolBarHorizontalExtensionButton) {
        // The direction in the option comes first, since a widget can be laid out against the
        // application's direction.
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        if (rightToLeft) {
            if (m_horizontalRightToLeft.isNull())
                m_horizontalRightToLeft
                    = decoded({"toolbar-ext-h-rtl-8.png", "toolbar-ext-h-rtl-16.png", "toolbar-ext-h-rtl-32.png"});
            icon = &m_horizontalRightToLeft;
        } else {
            if (m_horizontal.isNull())
                m_horizontal = decoded({"toolbar-ext-h-8.png", "toolbar-ext-h-16.png", "toolbar-ext-h-32.png"});
            icon = &m_horizontal;
        }
    }
    if (icon && !icon->isNull())
        return *icon;
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace Kelvo
