// One program, one window: starts of the same program meeting at one socket name, in one
// process (each SingleInstance stands for one start), and another local user (a child process
// running as nobody) trying to get in their way. The programs themselves are tried on a real
// desktop in tests/desktop/single_instance_test.sh.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"

namespace {

using app::SingleInstance;

class SingleInstanceTest : public testing::Test {
  protected:
    std::unique_ptr<SingleInstance> start(bool take_over = false, bool* went_on = nullptr) {
        auto instance = std::make_unique<SingleInstance>(path);
        const bool on = instance->claim(take_over);
        if (went_on != nullptr) *went_on = on;
        return instance;
    }

    // True when the instance `spy` watches hears a show request within a while.
    static bool asked_to_show(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(3000); }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("xinghe-test"));
};

// A socket file as a killed run leaves it: bound, and nobody listening any more.
void leave_stale_socket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), name.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

// Another local user: `act` runs in a child process as nobody and writes what it has to tell
// into the descriptor it gets; the test reads that back with `told`. Only system calls run in
// the child, so everything `act` needs is made before the fork.
class Stranger {
  public:
    static constexpr uid_t nobody = 65534;

    explicit Stranger(const std::function<void(int report)>& act) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
            act(ends[1]);
            ::_exit(0);
        }
        ::close(ends[1]);
        report_ = ends[0];
    }
    ~Stranger() {
        stop();
        if (report_ >= 0) ::close(report_);
    }

    // What the child told within `timeout_ms`, up to `size` bytes; shorter when it ended. The
    // program's events are served meanwhile, so our side of a connection gets to act.
    std::string told(std::size_t size, int timeout_ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        std::string text;
        while (text.size() < size) {
            pollfd ready{report_, POLLIN, 0};
            if (::poll(&ready, 1, 10) > 0) {
                char byte;
                if (::read(report_, &byte, 1) != 1) break;
                text += byte;
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            QCoreApplication::processEvents();
        }
        return text;
    }
    // Everything the child told until it ended; ends it first.
    std::string everything_told() {
        stop();
        return told(4096, 0);
    }

  private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int report_ = -1;
};

sockaddr_un socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

// The stranger's listener (run in the child): listens on `path`, open to everyone, says "L",
// then passes on every byte anyone sends it.
void listen_and_pass_on(const std::string& path, int report) {
    const sockaddr_un address = socket_address(path);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0777) != 0 || ::listen(server, 8) != 0)
        return;
    if (::write(report, "L", 1) != 1) return;
    for (;;) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0) return;
        char bytes[64];
        for (ssize_t got; (got = ::read(client, bytes, sizeof bytes)) > 0;) {
            if (::write(report, bytes, static_cast<std::size_t>(got)) != got) return;
        }
        ::close(client);
    }
}

std::string own_program() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Sets an environment variable for the life of the guard, or unsets it with nullopt.
class EnvironmentVariable {
  public:
    EnvironmentVariable(const char* name, const std::optional<QString>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, QFile::encodeName(*value).constData(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Where another user gets in the way of a start: a temporary folder everyone may write into
// (sticky, like /tmp), this user's cache folder, and the stranger's own folder.
struct SharedMachine {
    QTemporaryDir shared_tmp;
    QTemporaryDir cache;
    QString own_folder_name = QStringLiteral("xinghe-%1").arg(::getuid());

    SharedMachine() { ::chmod(QFile::encodeName(shared_tmp.path()).constData(), 01777); }
    std::string in_tmp(const QString& name) const {
        return QFile::encodeName(shared_tmp.filePath(name)).toStdString();
    }
};

TEST_F(SingleInstanceTest, ASecondStartAsksTheFirstToShowAndEnds) {
    bool first_on = false;
    const auto first = start(false, &first_on);
    ASSERT_TRUE(first_on);
    QSignalSpy shown(first.get(), &SingleInstance::show_requested);

    bool second_on = true;
    const auto second = start(false, &second_on);

    EXPECT_FALSE(second_on);
    EXPECT_FALSE(second->listening());
    EXPECT_TRUE(asked_to_show(shown));
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstanceTest, EveryRequestIsHeardThoughItsStartLeftAtOnce) {
    bool on = false;
    const auto first = start(false, &on);
    ASSERT_TRUE(on);
    QSignalSpy shown(first.get(), &SingleInstance::show_requested);
    // Each start's line and the end of its connection are all there before the program looks.
    constexpr int starts = 20;
    const sockaddr_un address = socket_address(QFile::encodeName(path).toStdString());
    for (int i = 0; i < starts; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, "show\n", 5), 5);
        ::close(fd);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == starts; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), starts);
}

TEST_F(SingleInstanceTest, WhatACrashedRunLeftDoesNotStopAStart) {
    const struct {
        const char* name;
        void (*leave)(const QString&);
    } cases[] = {
        {"a socket nobody listens on", leave_stale_socket},
        {"nothing", [](const QString&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave(path);
        bool on = false;
        const auto first = start(false, &on);
        EXPECT_TRUE(on);
        EXPECT_TRUE(first->listening());
        // And it is the one a later start finds.
        QSignalSpy shown(first.get(), &SingleInstance::show_requested);
        bool later_on = true;
        start(false, &later_on);
        EXPECT_FALSE(later_on);
        EXPECT_TRUE(asked_to_show(shown));
    }
}

TEST_F(SingleInstanceTest, AStartByTheUpdateTakesOverAndNeverAsksTheOldProgram) {
    const auto old_program = start();
    QSignalSpy old_shown(old_program.get(), &SingleInstance::show_requested);

    bool on = false;
    const auto new_program = start(true, &on);
    EXPECT_TRUE(on);
    EXPECT_TRUE(new_program->listening());

    // Later starts reach the new program, never the old one.
    QSignalSpy new_shown(new_program.get(), &SingleInstance::show_requested);
    bool later_on = true;
    start(false, &later_on);
    EXPECT_FALSE(later_on);
    EXPECT_TRUE(asked_to_show(new_shown));
    QCoreApplication::processEvents();
    EXPECT_EQ(old_shown.count(), 0);
}

TEST_F(SingleInstanceTest, AReleasedNameIsFreeAndTakenBackWhenTheNewProgramDidNotRun) {
    const auto old_program = start();
    QSignalSpy old_shown(old_program.get(), &SingleInstance::show_requested);
    old_program->release();

    // A start now does not reach the old program.
    {
        bool on = false;
        const auto started = start(false, &on);
        EXPECT_TRUE(on);
        QCoreApplication::processEvents();
        EXPECT_EQ(old_shown.count(), 0);
    }  // ... and ends (here: without cleaning up after itself)
    leave_stale_socket(path);

    EXPECT_TRUE(old_program->retake());
    bool later_on = true;
    start(false, &later_on);
    EXPECT_FALSE(later_on);
    EXPECT_TRUE(asked_to_show(old_shown));
}

TEST(AnotherUser, CannotKeepTheProgramFromStartingNorHearItsStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    const QString program_path = QString::fromStdString(own_program());
    const uid_t me = ::getuid();
    const auto socket_in = [&](const std::string& folder) {
        return QFile::encodeName(app::instance_socket_path(QString::fromStdString(folder), me, program_path))
            .toStdString();
    };
    // Each way is what the stranger does before our start, given the machine; it returns the
    // runtime folder our start is given (nullopt: none).
    const struct {
        const char* name;
        std::function<std::optional<QString>(SharedMachine&, std::unique_ptr<Stranger>&)> prepare;
    } ways[] = {
        {"listens first under the name the socket gets in the temporary folder",
         [&](SharedMachine& m, std::unique_ptr<Stranger>& s) -> std::optional<QString> {
             const std::string path = socket_in(QFile::encodeName(m.shared_tmp.path()).toStdString());
             s = std::make_unique<Stranger>([&](int report) { listen_and_pass_on(path, report); });
             return std::nullopt;
         }},
        {"makes our folder in the temporary folder first, open to all, and listens in it",
         [&](SharedMachine& m, std::unique_ptr<Stranger>& s) -> std::optional<QString> {
             const std::string folder = m.in_tmp(m.own_folder_name);
             const std::string path = socket_in(folder);
             s = std::make_unique<Stranger>([&](int report) {
                 if (::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 0777) == 0)
                     listen_and_pass_on(path, report);
             });
             return std::nullopt;
         }},
        {"points our folder's name at a folder of its own and listens in that",
         [&](SharedMachine& m, std::unique_ptr<Stranger>& s) -> std::optional<QString> {
             const std::string link = m.in_tmp(m.own_folder_name);
             const std::string target = m.in_tmp(QStringLiteral("strangers"));
             const std::string path = socket_in(target);
             s = std::make_unique<Stranger>([&](int report) {
                 if (::mkdir(target.c_str(), 0777) == 0 && ::chmod(target.c_str(), 0777) == 0 &&
                     ::symlink(target.c_str(), link.c_str()) == 0)
                     listen_and_pass_on(path, report);
             });
             return std::nullopt;
         }},
        {"listens in a runtime folder of its own that our start is given",
         [&](SharedMachine& m, std::unique_ptr<Stranger>& s) -> std::optional<QString> {
             const std::string folder = m.in_tmp(QStringLiteral("runtime"));
             const std::string path = socket_in(folder);
             s = std::make_unique<Stranger>([&](int report) {
                 if (::mkdir(folder.c_str(), 0700) == 0) listen_and_pass_on(path, report);
             });
             return QString::fromStdString(folder);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        SharedMachine machine;
        ASSERT_TRUE(machine.shared_tmp.isValid() && machine.cache.isValid());
        std::unique_ptr<Stranger> stranger;
        const std::optional<QString> runtime = way.prepare(machine, stranger);
        ASSERT_EQ(stranger->told(1), "L");  // the stranger is in place

        const EnvironmentVariable runtime_folder("XDG_RUNTIME_DIR", runtime);
        const EnvironmentVariable tmp("TMPDIR", machine.shared_tmp.path());
        const EnvironmentVariable cache("XDG_CACHE_HOME", machine.cache.path());
        const QString path = app::own_instance_socket_path();
        ASSERT_FALSE(path.isEmpty());

        // Our start goes on, and it is the one our later starts find.
        SingleInstance first(path);
        EXPECT_TRUE(first.claim(false));
        EXPECT_TRUE(first.listening());
        QSignalSpy shown(&first, &SingleInstance::show_requested);
        SingleInstance later(app::own_instance_socket_path());
        EXPECT_FALSE(later.claim(false));
        EXPECT_TRUE(shown.count() > 0 || shown.wait(3000));
        // The folder it met in is ours alone.
        struct stat folder {};
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_uid, me);
        EXPECT_EQ(folder.st_mode & 022, 0u);
        // ... and the stranger heard none of it.
        EXPECT_EQ(stranger->everything_told(), "");
    }
}

TEST_F(SingleInstanceTest, AStrangersRequestIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    bool on = false;
    const auto first = start(false, &on);
    ASSERT_TRUE(on);
    QSignalSpy shown(first.get(), &SingleInstance::show_requested);
    // Say the socket were where the stranger can reach it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);

    const sockaddr_un address = socket_address(QFile::encodeName(path).toStdString());
    // The stranger says "S" once it asked, and "E" when the program ended the connection.
    Stranger stranger([&](int report) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::write(fd, "show\n", 5) == 5 && ::write(report, "S", 1) == 1) {
            char answer;
            while (::read(fd, &answer, 1) > 0) {
            }
            if (::write(report, "E", 1) != 1) return;
        }
    });
    EXPECT_EQ(stranger.told(2), "SE");
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);

    // Our own later starts are still heard.
    bool later_on = true;
    start(false, &later_on);
    EXPECT_FALSE(later_on);
    EXPECT_TRUE(asked_to_show(shown));
}

TEST(InstanceSocketPath, HoldsTheUserAndTheProgramsPathAndFitsASocketName) {
    const QString deep = QStringLiteral("/home/用户/") + QString(300, QLatin1Char('d')) + QStringLiteral("/xinghe");
    const QString here = app::instance_socket_path(QStringLiteral("/run/user/1000"), 1000, QStringLiteral("/opt/a/xinghe"));

    EXPECT_EQ(here, app::instance_socket_path(QStringLiteral("/run/user/1000"), 1000, QStringLiteral("/opt/a/xinghe")));
    // Copies in other folders, and other users, have names of their own.
    EXPECT_NE(here, app::instance_socket_path(QStringLiteral("/run/user/1000"), 1000, QStringLiteral("/opt/b/xinghe")));
    EXPECT_NE(here, app::instance_socket_path(QStringLiteral("/run/user/1000"), 1001, QStringLiteral("/opt/a/xinghe")));
    EXPECT_TRUE(here.startsWith(QStringLiteral("/run/user/1000/xinghe-1000-")));
    // sockaddr_un holds 108 bytes with the final zero.
    EXPECT_LT(app::instance_socket_path(QStringLiteral("/run/user/1000"), 1000, deep).toLocal8Bit().size(), 100);
}

}  // namespace
