#pragma once
// One program, one window. The first start listens on a local socket whose name holds the user
// and the program's path; a later start of the same program finds it, asks it to bring its
// window forward and ends. Copies started from other folders have other names and never
// answer each other. A socket file left by a run that crashed answers nobody: it is removed.
// Other users stay out: the socket lives in a folder only this user can write, and each side
// checks that the other runs as this user, so a socket someone else listens on never stops a
// start (it is replaced) and a stranger's request is never heard.
//
// The self-update hands the name on: the old program lets it go right before it starts the new
// version, which takes it over (removing whatever holds it) and never asks the old one. When
// the new version does not run, the old program takes the name back.

#include <sys/types.h>

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace app {

// The socket for `user` running the program at `program` (an absolute path), in `directory`.
// The path is hashed: a deep folder must not make the name longer than a socket name may be.
QString instance_socket_path(const QString& directory, uid_t user, const QString& program);

// The folder where this user's starts meet: one nobody else can write into (the runtime folder
// when it is really the user's, else a folder of the user's own made for it). Empty when there
// is none to be had.
QString own_instance_folder();

// The socket of the running program in own_instance_folder(); empty without that folder.
QString own_instance_socket_path();

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QString socket_path, QObject* parent = nullptr);

    // True when this process is now the one instance and goes on. False when a running
    // instance was asked to bring its window forward: this start ends. With `take_over` (the
    // start of an update) nobody is asked; the name is taken whoever holds it.
    bool claim(bool take_over);

    // Lets the name go, so the next start (the new version) takes it. Any thread: it only
    // removes the socket's name; this program stops hearing later starts.
    void release();
    // Takes the name back after a release (GUI thread).
    bool retake();

    const QString& socket_path() const { return path_; }
    bool listening() const;

  signals:
    // A later start of the same program asked for the window.
    void show_requested();

  private:
    bool listen();
    void hear(QLocalSocket* socket);

    QString path_;
    QLocalServer* server_;
};

// The program's own instance: claims it (a start by the update, which says so in the
// environment, takes over and clears the mark so nothing it starts inherits it), and on a later
// start brings the window forward. False when this start is to end at once.
bool claim_single_instance();
// The update's two sides of the handover; no-ops when nothing was claimed.
void release_single_instance();  // any thread
void retake_single_instance();   // GUI thread

// What a later start does to the running program: the update window when an update runs,
// otherwise the main window (out of the tray too), and an open message box above it.
void bring_program_forward();

}  // namespace app
