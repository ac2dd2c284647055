// Installation pieces: which downloads count as a program, the digest, and putting a file in
// place (over a running program too).

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"
#include "update/install.h"

extern char** environ;

namespace {

using namespace update_test;

std::string patched(std::string bytes, std::size_t offset, unsigned char value) {
    bytes.at(offset) = static_cast<char>(value);
    return bytes;
}

TEST(PlatformExecutable, OnlyAnExecutableForThisMachineCounts) {
    ProgramFolder folder;
    const std::string program = new_program();
    const struct {
        const char* name;
        std::string contents;
        bool executable;
    } cases[] = {
        {"the new program", program, true},
        {"padded with zeros", new_program(1048576), true},
        {"empty file", "", false},
        {"error page", "<html><body>404 Not Found</body></html>", false},
        {"magic only",
         "\x7f"
         "ELF",
         false},
        {"shell script", "#!/bin/sh\necho new\n", false},
        {"object file, not a program", patched(program, 16, 1), false},                     // e_type ET_REL
        {"other machine", patched(program, 18, program[18] == 0x28 ? 0x3e : 0x28), false},  // e_machine
        {"other class", patched(program, 4, program[4] == 1 ? 2 : 1), false},               // EI_CLASS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(folder / "download", c.contents);
        EXPECT_EQ(update::is_platform_executable((folder / "download").string()), c.executable);
    }
    EXPECT_FALSE(update::is_platform_executable((folder / "missing").string()));
}

TEST(PlaceFile, MovesTheFileInAndMakesItExecutable) {
    ProgramFolder folder;
    write_file(folder / "gx.tmp", "new");
    ::chmod((folder / "gx.tmp").c_str(), 0644);
    write_file(folder / "target", "old contents, longer than the new");

    EXPECT_TRUE(update::place_file((folder / "gx.tmp").string(), (folder / "target").string()));
    EXPECT_EQ(read_file(folder / "target"), "new");
    EXPECT_TRUE(is_executable(folder / "target"));
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
}

TEST(PlaceFile, ReplacesARunningProgramWhichGoesOnRunning) {
    ProgramFolder folder;
    fs::copy_file("/bin/sleep", folder / "running");
    const std::string running = (folder / "running").string();
    char* argv[] = {const_cast<char*>(running.c_str()), const_cast<char*>("30"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, running.c_str(), nullptr, nullptr, argv, environ), 0);
    write_file(folder / "gx.tmp", new_program());

    EXPECT_TRUE(update::place_file((folder / "gx.tmp").string(), running));
    EXPECT_EQ(read_file(folder / "running"), new_program());
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the running program ended";
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
}

TEST(PlaceFile, FailsWithoutTouchingEitherSideWhenTheTargetCannotBeReplaced) {
    ProgramFolder folder;
    write_file(folder / "gx.tmp", "new");
    fs::create_directory(folder / "target");
    write_file(folder / "target" / "inside", "kept");

    EXPECT_FALSE(update::place_file((folder / "gx.tmp").string(), (folder / "target").string()));
    EXPECT_EQ(read_file(folder / "gx.tmp"), "new");
    EXPECT_EQ(read_file(folder / "target" / "inside"), "kept");
}

TEST(FileDigest, IsTheSha256OfTheBytes) {
    ProgramFolder folder;
    write_file(folder / "abc", "abc");
    EXPECT_EQ(update::file_sha256((folder / "abc").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(update::digest_matches((folder / "abc").string(),
                                       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_EQ(update::file_sha256((folder / "missing").string()), "");
    EXPECT_FALSE(update::digest_matches((folder / "missing").string(), std::string(64, '0')));
}

}  // namespace
