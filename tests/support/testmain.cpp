// main() of every test program: prepares the test environment and the Qt application object,
// then runs GoogleTest.
#include "support/testenv.h"

#include <gtest/gtest.h>

#ifdef TILLORA_TEST_GUI
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    tillora::test::PrepareTestEnvironment();
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
