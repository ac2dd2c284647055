// One program, one window: starts of the same program meeting at one socket name, in one
// process (each SingleInstance stands for one start). The programs themselves are tried on a
// real desktop in tests/desktop/single_instance_test.sh.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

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
