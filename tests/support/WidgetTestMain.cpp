#include <QApplication>
#include <gtest/gtest.h>

// Main of the widget test programs: the windows need a widget application. Without a platform
// chosen (test discovery runs the program bare) the offscreen platform is used.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
