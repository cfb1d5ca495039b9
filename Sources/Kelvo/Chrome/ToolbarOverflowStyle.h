#pragma once

#include <QtGui/QIcon>
#include <QtWidgets/QProxyStyle>

namespace Kelvo {

// The application's style, with the toolbar's overflow icon decoded by the
// PNG reader built into Qt. Qt's styles read that icon while a toolbar is
// made, as a picture of a format not named: Qt then loads every image format
// plugin to ask each (TIFF, WebP, JPEG, … and their libraries, over a
// megabyte resident) in a launch that shows no other picture. The pictures
// are the style's own files, unchanged.
class ToolbarOverflowStyle final : public QProxyStyle {
public:
    // Wraps the application's style, when it is one that takes the icon from
    // Qt's common files (Fusion, Windows); any other is left as it is.
    static void install();

    explicit ToolbarOverflowStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    mutable QIcon m_horizontal;
    mutable QIcon m_horizontalRightToLeft;
    mutable QIcon m_vertical;
};

} // namespace Kelvo
