// Installation pieces: which downloads count as a program, the digest, the download's own
// temporary file and putting that very file in place (over a running program too).

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"
#include "update/install.h"

// posix_spawn below is handed this process's environment, and POSIX requires no header to declare
// environ.
extern char** environ;

namespace {

using namespace update_test;

// Takes the bytes by value and changes one; at() throws std::out_of_range when offset is past the
// end.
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
    // Every case rewrites the same "download" file, so each check sees only that case's contents.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(folder / "download", c.contents);
        EXPECT_EQ(update::is_platform_executable((folder / "download").string()), c.executable);
    }
    // A file that does not exist counts as no program rather than an error.
    EXPECT_FALSE(update::is_platform_executable((folder / "missing").string()));
}

// A download file made in `folder` holding `contents`.
std::unique_ptr<update::DownloadFile> download_of(const ProgramFolder& folder, const std::string& contents) {
    // EXPECT is used rather than ASSERT, since gtest's ASSERT macros only work in functions
    // returning void.
    auto file = std::make_unique<update::DownloadFile>((folder / "gx.tmp").string());
    EXPECT_GE(file->create(), 0);
    EXPECT_EQ(::write(file->descriptor(), contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
    return file;
}

// Whatever holds the temporary name before an update is neither written through nor reused:
// the download goes into a file made afresh, readable by its owner alone.
TEST(DownloadFile, IsMadeAfreshWhateverHeldItsName) {
    const struct {
        const char* name;
        std::function<void(const ProgramFolder&)> plant;
    } cases[] = {
        {"nothing", [](const ProgramFolder&) {}},
        {"an earlier download, open to everyone",
         [](const ProgramFolder& folder) {
             // The mode is set after writing, so the planted file is writable by everyone whatever
             // the umask.
             write_file(folder / "gx.tmp", "left over");
             ::chmod((folder / "gx.tmp").c_str(), 0666);
         }},
        {"a link to another file",
         [](const ProgramFolder& folder) { fs::create_symlink(folder / "victim", folder / "gx.tmp"); }},
        {"a dangling link",
         [](const ProgramFolder& folder) { fs::create_symlink(folder / "nowhere", folder / "gx.tmp"); }},
        {"a second name of another file",
         [](const ProgramFolder& folder) { fs::create_hard_link(folder / "victim", folder / "gx.tmp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        write_file(folder / "victim", "not to be touched");
        c.plant(folder);
        struct stat before {};
        // lstat looks at a link itself, so a dangling link also counts as planted.
        const bool planted = ::lstat((folder / "gx.tmp").c_str(), &before) == 0;
        // A second name keeps what was planted alive, so its inode number is not handed out again.
        if (planted) fs::create_hard_link(folder / "gx.tmp", folder / "planted");

        const auto file = download_of(folder, "new");
        struct stat now {};
        // lstat again: the name must now hold a regular file, not a link.
        ASSERT_EQ(::lstat((folder / "gx.tmp").c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        // 07777 keeps the permission, setuid, setgid and sticky bits, which must be owner read and
        // write only.
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        // A count of 1 shows the file shares its inode with no other name; writing through a
        // planted hard link would also count "victim" and "planted".
        EXPECT_EQ(now.st_nlink, 1u);
        if (planted) {
            EXPECT_NE(now.st_ino, before.st_ino);
        }
        EXPECT_EQ(read_file(folder / "gx.tmp"), "new");
        EXPECT_EQ(read_file(folder / "victim"), "not to be touched");
        // Following the dangling link would have created "nowhere".
        EXPECT_FALSE(fs::exists(folder / "nowhere"));
    }
}

TEST(DownloadFile, IsInstalledExecutableUnderTheTargetsName) {
    ProgramFolder folder;
    write_file(folder / "target", "old contents, longer than the new");
    auto file = download_of(folder, "new");

    // The target is longer than "new", so writing over it in place would leave its tail behind and
    // fail the next check.
    EXPECT_TRUE(file->install_as((folder / "target").string(), 0755));
    EXPECT_EQ(read_file(folder / "target"), "new");
    EXPECT_EQ(fs::status(folder / "target").permissions(), fs::perms(0755));
    // The temporary name is gone after installing, as when the file is moved into place rather
    // than copied.
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
}

TEST(DownloadFile, ReplacesARunningProgramWhichGoesOnRunning) {
    ProgramFolder folder;
    fs::copy_file("/bin/sleep", folder / "running");
    const std::string running = (folder / "running").string();
    char* argv[] = {const_cast<char*>(running.c_str()), const_cast<char*>("30"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, running.c_str(), nullptr, nullptr, argv, environ), 0);
    auto file = download_of(folder, new_program());

    // On Linux, writing into the file of a running program fails with ETXTBSY, so this passes only
    // if the name is given a different file.
    EXPECT_TRUE(file->install_as(running, 0755));
    EXPECT_EQ(read_file(folder / "running"), new_program());
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the running program ended";
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
}

TEST(DownloadFile, OnlyTheFileThatWasMadeIsInstalled) {
    const struct {
        const char* name;
        std::function<void(const ProgramFolder&)> meddle;
    } cases[] = {
        {"another file renamed over it",
         [](const ProgramFolder& folder) {
             write_file(folder / "other", "swapped in");
             fs::rename(folder / "other", folder / "gx.tmp");
         }},
        {"a link in its place",
         [](const ProgramFolder& folder) {
             write_file(folder / "other", "swapped in");
             fs::remove(folder / "gx.tmp");
             fs::create_symlink(folder / "other", folder / "gx.tmp");
         }},
        {"its name gone", [](const ProgramFolder& folder) { fs::remove(folder / "gx.tmp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        write_file(folder / "target", "old");
        auto file = download_of(folder, "new");
        c.meddle(folder);

        // Each meddling changes what the name points at, so the file that was opened is no longer
        // under it.
        EXPECT_FALSE(file->still_named());
        // Installing fails and the target keeps its old contents.
        EXPECT_FALSE(file->install_as((folder / "target").string(), 0755));
        EXPECT_EQ(read_file(folder / "target"), "old");
    }
}

TEST(DownloadFile, FailsWithoutTouchingEitherSideWhenTheTargetCannotBeReplaced) {
    ProgramFolder folder;
    auto file = download_of(folder, "new");
    fs::create_directory(folder / "target");
    write_file(folder / "target" / "inside", "kept");

    // A directory holding a file cannot be replaced by a file; the failure leaves the download in
    // place under its temporary name and the directory's contents as they were.
    EXPECT_FALSE(file->install_as((folder / "target").string(), 0755));
    EXPECT_EQ(read_file(folder / "gx.tmp"), "new");
    EXPECT_EQ(read_file(folder / "target" / "inside"), "kept");
}

TEST(FileDigest, IsTheSha256OfTheBytes) {
    ProgramFolder folder;
    write_file(folder / "abc", "abc");
    // The SHA-256 of "abc" is the standard's own test value.
    EXPECT_EQ(update::file_sha256((folder / "abc").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Digests compare without regard to hex letter case.
    EXPECT_TRUE(update::digest_matches(update::file_sha256((folder / "abc").string()),
                                       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_EQ(update::file_sha256((folder / "missing").string()), "");
    EXPECT_FALSE(
        update::digest_matches(update::file_sha256((folder / "missing").string()), std::string(64, '0')));
    // An empty digest never matches, not even another empty one.
    EXPECT_FALSE(update::digest_matches("", ""));
    // An open file is read from its start, wherever its position stands.
    auto file = download_of(folder, "abc");
    // The write in download_of left the position at the end, yet the digest covers the whole
    // contents.
    EXPECT_EQ(update::file_sha256(file->descriptor()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
