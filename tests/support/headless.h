#pragma once
// Before the QApplication of a GUI test or benchmark: no display, no GPU, and Chromium's sandbox
// off when running as root (it refuses root otherwise). Settings already in the environment win.

#include <unistd.h>

#include <cstdlib>

#include <QCoreApplication>

namespace gui_test {

inline void prepare_headless_environment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace gui_test
