// main() of the GUI tests: a headless QApplication, then the test cases.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>

#include "app/fonts.h"
#include "core/threads.h"
#include "gui/ui.h"
#include "tests/support/gui_support.h"

int main(int argc, char** argv) {
    const std::string data_home = gui_test::prepare_headless_environment();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    app::install_application_font();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!data_home.empty()) std::filesystem::remove_all(data_home, ignored);
    // As the program does: leave without tearing down the browser component under its threads.
    core::end_process(result);
}
