#pragma once
// Before the QApplication of a GUI test or benchmark: no display, no GPU, and Chromium's sandbox
// off when running as root (it refuses root otherwise), and a data folder of its own. Settings
// already in the environment win, the data folder excepted.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <QCoreApplication>

namespace gui_test {

// Answers the data folder it made (empty when it made none), which the caller removes.
inline std::string prepare_headless_environment() {
    // What a window remembers goes to a data folder of this run's own, never the person's, and
    // never what another run left there. Without one, a folder nobody can make: no memory at all.
    // A test program started by another (a second instance, a restart) shares its parent's,
    // which the parent removes.
    constexpr std::string_view prefix = "/tmp/xinghe-data-";
    const char* inherited = std::getenv("XDG_DATA_HOME");
    const bool shared = inherited != nullptr && std::string_view(inherited).starts_with(prefix);
    char data_home[] = "/tmp/xinghe-data-XXXXXX";
    const bool made = !shared && mkdtemp(data_home) != nullptr;
    if (!shared) setenv("XDG_DATA_HOME", made ? data_home : "/dev/null/xinghe-data", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return made ? std::string(data_home) : std::string();
}

}  // namespace gui_test
