#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/TestScreen.h"

// Main of the widget test programs: the windows need a widget application, on the test screen
// (the offscreen platform) unless another platform was chosen.
int main(int argc, char** argv) {
    Init_TestScreen();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
