/*
 * Runs a child routine if one is asked for, else sets the environment before QApplication reads it
 * and runs the tests.
 */
#include "Support/TestEnvironment.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (const auto childResult = KelvoTest::runChildModeIfAsked())
        return *childResult;
    KelvoTest::prepareEnvironment();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
