#include "player/rendering.h"

#include <filesystem>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QString>
#include <QtGlobal>

namespace player {

namespace {

const char* const gl_integration_variable = "QT_XCB_GL_INTEGRATION";
bool gl_integration_set_here = false;

bool has_graphics_device() {
#if defined(__linux__)
    std::error_code error;
    if (std::filesystem::exists("/dev/nvidia0", error)) return true;
    const std::filesystem::directory_iterator devices("/dev/dri", error);
    return !error && devices != std::filesystem::directory_iterator();
#else
    return true;
#endif
}

}  // namespace

void choose_rendering() {
    const QByteArray chosen = qgetenv("QT_QUICK_BACKEND");
    const bool software = chosen.isEmpty() ? !has_graphics_device() : chosen == "software";
    if (!software) {
        // The browser component shares its OpenGL contexts with the views' window.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // The browser component still asks for an OpenGL context it would not use; on X11 this
    // makes that ask fail at once instead of starting the software renderer.
    if (qEnvironmentVariableIsEmpty(gl_integration_variable)) {
        qputenv(gl_integration_variable, "none");
        gl_integration_set_here = true;
    }
}

void rendering_chosen() {
    if (gl_integration_set_here) qunsetenv(gl_integration_variable);
    gl_integration_set_here = false;
}

bool draws_in_software() { return QQuickWindow::sceneGraphBackend() == QLatin1String("software"); }

}  // namespace player
