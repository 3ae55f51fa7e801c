// GUI tests run offscreen unless a platform is given. With --screenshots=DIR the program
// draws the documentation screenshots instead of running tests.
#include "Screenshots.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char **argv)
{
    const char *shots = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screenshots=", 14) == 0)
            shots = argv[i] + 14;
    if (!shots && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (shots)
        return zelno::test::writeScreenshots(QString::fromLocal8Bit(shots));
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
