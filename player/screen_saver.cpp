#include "player/screen_saver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace player {

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString object_path = QStringLiteral("/org/freedesktop/ScreenSaver");

// The one inhibition this program holds while any view is full screen.
struct Inhibition {
    int wanted = 0;       // full-screen views that want the screen on
    bool asking = false;  // an Inhibit call is on its way
    bool held = false;    // the desktop gave us `cookie`
    uint cookie = 0;
};

Inhibition& inhibition() {
    static Inhibition state;
    return state;
}

// Only a session bus that is there: the toolkit would otherwise try to start one.
bool session_bus_exists() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(service, object_path, service, method);
}

void release(uint cookie) {
    QDBusMessage message = call(QStringLiteral("UnInhibit"));
    message << cookie;
    QDBusConnection::sessionBus().asyncCall(message);
}

void update() {
    Inhibition& state = inhibition();
    if (state.wanted > 0 && !state.held && !state.asking) {
        if (!session_bus_exists()) return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        QDBusMessage message = call(QStringLiteral("Inhibit"));
        message << QCoreApplication::applicationName() << QStringLiteral("全屏播放");
        state.asking = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            Inhibition& now = inhibition();
            now.asking = false;
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError()) return;  // no screen saver service: nothing to keep away
            now.held = true;
            now.cookie = reply.value();
            update();  // the film may have ended meanwhile
        });
    } else if (state.wanted == 0 && state.held) {
        state.held = false;
        release(state.cookie);
    }
}

}  // namespace

void keep_screen_awake(bool awake) {
    Inhibition& state = inhibition();
    state.wanted += awake ? 1 : -1;
    if (state.wanted < 0) state.wanted = 0;
    update();
}

}  // namespace player
