#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/update_window.h"
#include "update/install.h"

namespace app {

namespace {

constexpr char show_request[] = "show\n";
// A request is one short line; a peer that sends more without a line end is not one of ours.
constexpr qint64 longest_request = 64;
// A live instance answers a connect at once; these only bound a start against a stuck one.
constexpr int connect_wait_ms = 1000;
constexpr int lock_wait_ms = 5000;

SingleInstance*& own_instance() {
    static SingleInstance* instance = nullptr;
    return instance;
}

// True when the process at the other end of the connected local socket runs as this user.
bool peer_is_this_user(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::getuid();
}

// True when `folder` is a folder (not a link to one) of this user's that nobody else may write
// into. With `tighten`, a folder of ours that others could write is closed to them first.
bool is_private_folder(const QString& folder, bool tighten) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool private_folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (private_folder && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        private_folder = tighten && ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return private_folder;
}

// The folder `name` in `parent`, made for this user alone, or the one made on an earlier run.
// Empty when that name belongs to someone else.
QString own_folder(const QString& parent, const QString& name) {
    if (parent.isEmpty() || !QDir::isAbsolutePath(parent)) return {};
    const QString folder = QDir(parent).filePath(name);
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) return {};
    return is_private_folder(folder, true) ? folder : QString();
}

}  // namespace

QString instance_socket_path(const QString& directory, uid_t user, const QString& program) {
    const QByteArray digest = QCryptographicHash::hash(program.toUtf8(), QCryptographicHash::Sha256);
    return QDir(directory).filePath(QStringLiteral("xinghe-%1-%2")
                                        .arg(user)
                                        .arg(QString::fromLatin1(digest.left(16).toHex())));
}

QString own_instance_folder() {
    // Another user must not be able to put a socket where this user's starts look for the
    // running program (every start would end without a window) nor hear them: the socket lives
    // in a folder only this user can write. The runtime folder is one when it is really ours;
    // otherwise a folder of our own in the temporary folder, and when someone else took that
    // name there, one in the user's cache folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && is_private_folder(runtime, false)) return runtime;
    const QString name = QStringLiteral("xinghe-%1").arg(::getuid());
    if (QString folder = own_folder(QDir::tempPath(), name); !folder.isEmpty()) return folder;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return {};
    return own_folder(cache, name);
}

QString own_instance_socket_path() {
    const QString folder = own_instance_folder();
    if (folder.isEmpty()) return {};
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return instance_socket_path(folder, ::getuid(), QString::fromStdString(program.string()));
}

SingleInstance::SingleInstance(QString socket_path, QObject* parent)
    : QObject(parent), path_(std::move(socket_path)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) hear(socket);
    });
}

void SingleInstance::hear(QLocalSocket* socket) {
    // Only this user's own starts are heard, wherever the socket happens to be.
    if (!peer_is_this_user(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A start writes its line and leaves at once: the line can come together with the end of
    // the connection, so what is left is read when it ends too.
    auto read = [this, socket] {
        while (socket->canReadLine()) {
            if (socket->readLine(longest_request) == show_request) emit show_requested();
        }
        if (socket->bytesAvailable() > longest_request) socket->abort();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
        read();
        socket->deleteLater();
    });
    read();
}

bool SingleInstance::claim(bool take_over) {
    // Without a folder of our own there is nowhere safe to meet: this start runs on its own.
    if (path_.isEmpty()) return true;
    // Two starts at the same moment (a double click on a launcher) must not both listen: the
    // second waits here until the first listens, then finds it. A lock left by a crash is
    // stale and taken over.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.tryLock(lock_wait_ms);

    if (!take_over) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        // A socket another user listens on is no running program of ours: it is replaced.
        if (socket.waitForConnected(connect_wait_ms) && peer_is_this_user(socket.socketDescriptor())) {
            socket.write(show_request);
            socket.waitForBytesWritten(connect_wait_ms);
            socket.disconnectFromServer();
            return false;
        }
    }
    // Nobody of ours answers (a file left by a crash, or someone else's), or the update hands
    // the name to us.
    listen();
    return true;  // without the name the program still runs; only later starts are not heard
}

bool SingleInstance::listen() {
    if (path_.isEmpty()) return false;
    server_->close();
    QLocalServer::removeServer(path_);
    return server_->listen(path_);
}

void SingleInstance::release() {
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
}

bool SingleInstance::retake() {
    if (path_.isEmpty()) return false;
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
