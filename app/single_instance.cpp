#include "app/single_instance.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/update_window.h"
#include "update/install.h"

namespace app {

namespace {

constexpr char show_request[] = "show\n";
// A live instance answers a connect at once; these only bound a start against a stuck one.
constexpr int connect_wait_ms = 1000;
constexpr int lock_wait_ms = 5000;

SingleInstance*& own_instance() {
    static SingleInstance* instance = nullptr;
    return instance;
}

}  // namespace

QString instance_socket_path(const QString& directory, uid_t user, const QString& program) {
    const QByteArray digest = QCryptographicHash::hash(program.toUtf8(), QCryptographicHash::Sha256);
    return QDir(directory).filePath(QStringLiteral("xinghe-%1-%2")
                                        .arg(user)
                                        .arg(QString::fromLatin1(digest.left(16).toHex())));
}

QString own_instance_socket_path() {
    // The runtime folder is the user's own; without one the temporary folder serves, where the
    // user's id in the name keeps users apart and the socket's mode keeps others out.
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !QFileInfo(directory).isDir() || !QFileInfo(directory).isWritable())
        directory = QDir::tempPath();
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return instance_socket_path(directory, ::getuid(), QString::fromStdString(program.string()));
}

SingleInstance::SingleInstance(QString socket_path, QObject* parent)
    : QObject(parent), path_(std::move(socket_path)), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine(64) == show_request) emit show_requested();
                }
            });
        }
    });
}

bool SingleInstance::claim(bool take_over) {
    // Two starts at the same moment (a double click on a launcher) must not both listen: the
    // second waits here until the first listens, then finds it. A lock left by a crash is
    // stale and taken over.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.tryLock(lock_wait_ms);

    if (!take_over) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (socket.waitForConnected(connect_wait_ms)) {
            socket.write(show_request);
            socket.waitForBytesWritten(connect_wait_ms);
            socket.disconnectFromServer();
            return false;
        }
    }
    // Nobody answers (a file left by a crash), or the update hands the name to us.
    listen();
    return true;  // without the name the program still runs; only later starts are not heard
}

bool SingleInstance::listen() {
    server_->close();
    QLocalServer::removeServer(path_);
    return server_->listen(path_);
}

void SingleInstance::release() { ::unlink(path_.toLocal8Bit().constData()); }

bool SingleInstance::retake() {
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.tryLock(lock_wait_ms);
    return listen();
}

bool SingleInstance::listening() const { return server_->isListening(); }

bool claim_single_instance() {
    const bool by_update = qEnvironmentVariableIsSet(update::started_by_update_variable);
    qunsetenv(update::started_by_update_variable);
    auto* instance = new SingleInstance(own_instance_socket_path(), qApp);
    if (!instance->claim(by_update)) {
        delete instance;
        return false;
    }
    QObject::connect(instance, &SingleInstance::show_requested, qApp, &bring_program_forward);
    own_instance() = instance;
    return true;
}

void release_single_instance() {
    if (own_instance() != nullptr) own_instance()->release();
}

void retake_single_instance() {
    if (own_instance() != nullptr) own_instance()->retake();
}

void bring_program_forward() {
    // While an update runs the main window stays hidden; its window is what the user sees.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* update = qobject_cast<UpdateWindow*>(widget); update != nullptr && update->isVisible()) {
            update->raise();
            update->activateWindow();
            return;
        }
    }
    MainWindow* window = main_window();
    if (window != nullptr && !window->destroy_requested()) window->restore_from_tray();
    // A question the program waits on stays above the window it belongs to.
    if (QWidget* box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
}

}  // namespace app
