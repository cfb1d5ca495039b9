/*
 * Checks a style that wraps another one and handles the toolbar's overflow icons. One test
 * compares its icons pixel by pixel with those of an unwrapped style of the same name. The other
 * installs it for the application, shows a toolbar too narrow for its action and looks in the
 * process's memory map for image format plugins. A plugin may stay mapped once loaded, so the
 * second test only means something when none was there before it, and it is skipped otherwise.
 */
#include <Kelvo/Chrome/ToolbarOverflowStyle.h>

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Image format plugins mapped into this process.
int imageFormatLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Where the map cannot be read the result is -1, which differs from "none loaded" and makes
    // the plugin test skip.
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    // One library is mapped in several segments, each with a line of its own; the set counts its
    // path once.
    QSet<QByteArray> paths;
    // The whole file is read at once because files under /proc report a size of zero. The fields
    // before the path contain no slash, so the first slash starts the path.
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            paths.insert(line.mid(line.indexOf('/')));
    return int(paths.size());
}

// The overflow icons drawn as the plain style draws them, in both
// directions, every mode, at the files' sizes and between them.
TEST(ToolbarOverflowStyle, DrawsTheStylesOwnOverflowIcons)
{
    for (const char* name : {"fusion", "windows"}) {
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(QString::fromLatin1(name)));
        ASSERT_TRUE(plain) << name;
        // The wrapper gets a second instance of the style, so the two sides of the comparison
        // share no object.
        const Kelvo::ToolbarOverflowStyle wrapped(QStyleFactory::create(QString::fromLatin1(name)));
        for (const QStyle::StandardPixmap kind :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                QStyleOption option;
                option.direction = direction;
                const QIcon expected = plain->standardIcon(kind, &option);
                const QIcon icon = wrapped.standardIcon(kind, &option);
                ASSERT_FALSE(expected.isNull());
                EXPECT_EQ(icon.availableSizes(), expected.availableSizes()) << name;
                for (const QSize size : {QSize(5, 8), QSize(8, 5), QSize(16, 10), QSize(12, 12), QSize(32, 20),
                                         QSize(20, 32), QSize(64, 64)})
                    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                        EXPECT_EQ(icon.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage())
                            << name << " kind " << kind << " direction " << direction << " size " << size.width()
                            << "x" << size.height() << " mode " << mode;
            }
        }
        // Any other icon is the style's.
        EXPECT_EQ(wrapped.standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage(),
                  plain->standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage());
    }
}

TEST(ToolbarOverflowStyle, AToolbarLoadsNoImageFormatPlugin)
{
    // This has to be asked before the style is installed and the toolbar shown, since later a
    // plugin could no longer be put down to an earlier test.
    if (imageFormatLibraries() != 0)
        GTEST_SKIP() << "an earlier test in this process loaded the image format plugins";
    Kelvo::ToolbarOverflowStyle::install();
    ASSERT_NE(dynamic_cast<Kelvo::ToolbarOverflowStyle*>(QApplication::style()), nullptr);
    Kelvo::ToolbarOverflowStyle::install(); // once wrapped, left as it is
    EXPECT_NE(dynamic_cast<Kelvo::ToolbarOverflowStyle*>(QApplication::style()), nullptr);
    QToolBar toolbar;
    toolbar.addAction(QStringLiteral("A"));
    // A width of 10 leaves no room for the action, so the toolbar needs its overflow button and
    // with it the icon.
    toolbar.resize(10, 30);
    toolbar.show();
    // The toolbar is laid out and painted while events are processed, so the count comes after
    // that.
    QApplication::processEvents();
    EXPECT_EQ(imageFormatLibraries(), 0);
}

} // namespace
