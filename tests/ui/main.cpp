// Runs the screen tests inside one QApplication, headless by default, with
// the program's language and number conventions and the rules its entry
// widgets follow (the wheel, the clicks, the cells pasted, the unsaved work).
#include "ui/widgets/app_locale.h"
#include "ui/widgets/input_rules.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::install_app_locale();
    ui::install_input_rules();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
