#include "Support/TestEnvironment.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (const auto childResult = KelvoTest::runChildModeIfAsked())
        return *childResult;
    KelvoTest::prepareEnvironment();
    testing::InitGoogleTest(&argc, argv);
    // The web engine's pages need shared GL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
