#include "store/store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, gone when the test ends.
class StoreTest : public testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in the buffer in place, which is why pattern is a writable
    // array.
    void SetUp() override {
        char pattern[] = "/tmp/xinghe-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The store's folder sits two levels below root and does not exist yet, so open_database
        // must make it, and tests can put a file or link at root/data or at the folder itself.
        folder = root + "/data/xinghe";
        path = folder + "/" + store::file_name;
    }
    // remove_all also removes files the tests hand to another user, since the tests run as root.
    void TearDown() override { fs::remove_all(root); }

    // Any log line from an ordinary open is a test failure; the database may still be null, so
    // callers assert on it.
    std::unique_ptr<store::Database> open() {
        store::Opened opened = store::open_database(folder);
        EXPECT_TRUE(opened.log_line.empty()) << opened.log_line;
        return std::move(opened.database);
    }

    // Lists the files in the folder whose names begin with file_name followed by ".damaged-", the
    // names damaged files are moved aside to.
    std::vector<fs::path> moved_aside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(std::string(store::file_name) + ".damaged-"))
                found.push_back(entry.path());
        return found;
    }

    std::string root, folder, path;
};

int pragma_number(store::Database& database, const char* pragma) {
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(database.handle, pragma, -1, &read, nullptr);
    const int value = sqlite3_step(read) == SQLITE_ROW ? sqlite3_column_int(read, 0) : -1;
    sqlite3_finalize(read);
    return value;
}

// Opens for output, which truncates, and writes in binary so NULs and any byte values land as
// given.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The whole file as bytes, used to compare a moved-aside file with what was there before.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A write comes first so SQLite has made the -wal file whose mode is checked below.
TEST_F(StoreTest, MakesAPrivateFolderAndFileWithTheNewestSchemaInWalMode) {
    auto database = open();
    ASSERT_NE(database, nullptr);
    store::remember(*database, store::History::keyword, "x");
    // Masking with perms::all drops set-id and sticky bits, leaving only the 0700 and 0600 modes
    // compared.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The log SQLite writes beside it takes the file's mode.
    EXPECT_EQ(fs::status(path + "-wal").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(pragma_number(*database, "PRAGMA user_version"), store::schema_version);
    EXPECT_EQ(store::integrity_check(*database), "ok");
    sqlite3_stmt* mode = nullptr;
    sqlite3_prepare_v2(database->handle, "PRAGMA journal_mode", -1, &mode, nullptr);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
}

// A folder and file open to everyone (0777) are narrowed to 0700 and 0600 rather than refused, and
// the empty file is brought up to the current schema.
TEST_F(StoreTest, OpensAFolderAndFileMadeOpenByOthersAsPrivate) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    write_file(path, "");  // an empty file is a database of version 0
    fs::permissions(path, fs::perms::all);
    auto database = open();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(pragma_number(*database, "PRAGMA user_version"), store::schema_version);
}

// XDG_DATA_HOME may point into another user's folders, or a folder others can write may hold a
// link planted there: the file is never opened through them, and nothing of theirs is changed.
TEST_F(StoreTest, LeavesAFolderOrFileOfAnotherUserOrALinkedFolderAlone) {
    constexpr uid_t other = 65534;  // nobody; the tests run as root, which may hand files over
    struct Case {
        const char* what;
        std::function<void(const std::string& folder, const std::string& path)> arrange;
    };
    // Each arrange builds one unusable layout: a folder owned by nobody, a file owned by nobody
    // inside our folder, or the folder replaced by a symlink to a world-writable folder.
    const Case cases[] = {
        {"a folder of another user, open to its group",
         [](const std::string& folder, const std::string&) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
             ASSERT_EQ(chown(folder.c_str(), other, other), 0);
         }},
        {"a file of another user in a folder of ours",
         [](const std::string& folder, const std::string& path) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all);
             write_file(path, "");
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::group_write);
             ASSERT_EQ(chown(path.c_str(), other, other), 0);
         }},
        {"the folder a link to another folder",
         [](const std::string& folder, const std::string&) {
             const std::string elsewhere = fs::path(folder).parent_path().string() + "/elsewhere";
             fs::create_directories(elsewhere);
             fs::permissions(elsewhere, fs::perms::all);
             fs::create_directory_symlink(elsewhere, folder);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty root/data, so one case's folder, file or link never
        // carries into the next.
        fs::remove_all(root + "/data");
        fs::create_directories(root + "/data");
        c.arrange(folder, path);
        // The mode and the file's presence are read before opening so the checks below can tell
        // that open_database changed neither.
        const auto folder_mode = fs::status(folder).permissions();
        const bool had_file = fs::exists(path);
        store::Opened opened = store::open_database(folder);
        EXPECT_EQ(opened.database, nullptr);
        EXPECT_NE(opened.log_line.find("cannot write"), std::string::npos) << opened.log_line;
        EXPECT_EQ(fs::status(folder).permissions(), folder_mode);
        EXPECT_EQ(fs::exists(path), had_file);
        if (had_file) {
            EXPECT_EQ(read_file(path), "");
        }
    }
}

// remember puts an entry first and, if it is already there, moves it instead of adding it twice;
// an empty entry is not kept; bytes are stored exactly, NUL included; and each History kind is a
// list of its own.
TEST_F(StoreTest, HistoriesKeepTheNewestFirstEachEntryOnceAndAtMostTheLimit) {
    auto database = open();
    ASSERT_NE(database, nullptr);
    using store::History;
    const std::string gbk_with_nul("\xba\xda\xbf\xcd\0x", 6);  // bytes as given, a NUL too
    for (const char* entry : {"a", "b", "c"}) store::remember(*database, History::keyword, entry);
    store::remember(*database, History::keyword, "a");
    // Left out of the expected list: an empty keyword is not remembered.
    store::remember(*database, History::keyword, "");
    store::remember(*database, History::keyword, gbk_with_nul);
    // A different kind, so the keyword list and this one do not mix.
    store::remember(*database, History::cloud_address, "http://x/");
    EXPECT_EQ(store::history(*database, History::keyword),
              (std::vector<std::string>{gbk_with_nul, "a", "c", "b"}));
    EXPECT_EQ(store::history(*database, History::cloud_address), std::vector<std::string>{"http://x/"});
    EXPECT_TRUE(store::history(*database, History::hd_address).empty());

    store::forget(*database, History::keyword, "c");
    EXPECT_EQ(store::history(*database, History::keyword),
              (std::vector<std::string>{gbk_with_nul, "a", "b"}));
    // forget_all clears only the kind it is given; the cloud-address entry stays.
    store::forget_all(*database, History::keyword);
    EXPECT_TRUE(store::history(*database, History::keyword).empty());
    EXPECT_EQ(store::history(*database, History::cloud_address).size(), 1u);

    // Entries "0" to limit+19 are added, newest last, so the twenty oldest have dropped off by the
    // end of the loop.
    for (int i = 0; i < store::history_limit + 20; ++i)
        store::remember(*database, History::hd_address, std::to_string(i));
    // 20 ... 519 are kept. "5" comes back and pushes "20" out; "25" only moves up.
    store::remember(*database, History::hd_address, "5");
    store::remember(*database, History::hd_address, "25");
    const std::vector<std::string> kept = store::history(*database, History::hd_address);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(store::history_limit));
    // The list now reads 25, 5, then limit+19 down to 21, with 25 gone from its old place; only
    // the return of 5 added an entry, so one drop keeps the count at the limit.
    EXPECT_EQ(kept[0], "25");
    EXPECT_EQ(kept[1], "5");
    EXPECT_EQ(kept[2], std::to_string(store::history_limit + 19));
    EXPECT_EQ(kept.back(), "21");
}

// Values written in the inner block are read back through a second connection after the first is
// closed.
TEST_F(StoreTest, ChoicesAndActionsOutliveTheConnection) {
    {
        auto database = open();
        ASSERT_NE(database, nullptr);
        store::set_choice(*database, "engine", "old");
        // set_choice replaces the earlier value under the same name rather than adding a second.
        store::set_choice(*database, "engine", "new");
        store::set_choice(*database, "sort", "2 1");
        // An Action is a key, what was done and a time; hash-a gets two rows at time 200 to show
        // how ties order.
        store::record_action(*database, {"hash-a", "play", 100});
        store::record_action(*database, {"hash-b", "copy", 150});
        store::record_action(*database, {"hash-a", "copy", 200});
        store::record_action(*database, {"hash-a", "download", 200});
        store::record_action(*database, {"", "play", 300});  // a row without a key is not remembered
        // A copy of several rows at once: one write, keyless rows left out.
        store::record_actions(*database,
                              {{"hash-c", "copy", 150}, {"", "copy", 400}, {"hash-c", "copy", 120}});
    }
    auto database = open();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(store::choice(*database, "engine"), "new");
    EXPECT_EQ(store::choice(*database, "sort"), "2 1");
    EXPECT_EQ(store::choice(*database, "none"), std::nullopt);
    using A = store::Action;
    // Newest time first, and of two rows at the same time the one recorded later comes first, so
    // download precedes copy at 200.
    EXPECT_EQ(
        store::actions(*database, {"hash-a"}),
        (std::vector<A>{{"hash-a", "download", 200}, {"hash-a", "copy", 200}, {"hash-a", "play", 100}}));
    // Rows for every listed key are merged into one newest-first list, whatever the order of the
    // keys.
    EXPECT_EQ(store::actions(*database, {"hash-b", "hash-a"}), (std::vector<A>{{"hash-a", "download", 200},
                                                                               {"hash-a", "copy", 200},
                                                                               {"hash-b", "copy", 150},
                                                                               {"hash-a", "play", 100}}));
    // An empty key matches nothing, since keyless rows were never stored; hash-c's rows come by
    // time, 150 before 120, though 120 was recorded last.
    EXPECT_EQ(store::actions(*database, {"", "hash-c"}),
              (std::vector<A>{{"hash-c", "copy", 150}, {"hash-c", "copy", 120}}));
    // What the list marks: the newest of each action per resource, in the order last done.
    EXPECT_EQ(store::latest_actions(*database), (std::vector<A>{{"hash-a", "play", 100},
                                                                {"hash-b", "copy", 150},
                                                                {"hash-a", "copy", 200},
                                                                {"hash-a", "download", 200},
                                                                {"hash-c", "copy", 150}}));
}

// Four kinds of unusable file: plain text, a SQLite database with a foreign table, the same with
// user_version 1, and a real store with overwritten pages. Each must be moved aside unchanged and
// replaced by a fresh, empty, working database, with the reason given on one log line.
TEST_F(StoreTest, MovesADamagedOrForeignFileAsideAndStartsAfresh) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const auto foreign = [](const std::string& at) {
        sqlite3* other = nullptr;
        sqlite3_open(at.c_str(), &other);
        sqlite3_exec(other, "CREATE TABLE bookmarks(url TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    };
    // SQLite's version field is free for any program to use, and many start theirs at 1.
    const auto foreign_of_our_version = [](const std::string& at) {
        sqlite3* other = nullptr;
        sqlite3_open(at.c_str(), &other);
        sqlite3_exec(other, "CREATE TABLE bookmarks(url TEXT); PRAGMA user_version = 1", nullptr, nullptr,
                     nullptr);
        sqlite3_close(other);
    };
    // Builds a real store, then a TRUNCATE checkpoint folds the write-ahead log into the main file
    // so the bytes read next are the whole database; from byte 4196 on, every 7th byte is
    // overwritten with a fixed value.
    const auto torn = [this](const std::string& at) {
        {
            auto database = open();
            for (int i = 0; i < 2000; ++i)
                store::remember(*database, store::History::keyword, std::to_string(i));
            sqlite3_exec(database->handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        }
        std::string bytes = read_file(at);
        for (std::size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = '\x5a';
        write_file(at, bytes);
    };
    const Case cases[] = {
        {"text", [](const std::string& at) { write_file(at, "these are not the bytes of a database\n"); }},
        {"a foreign database", foreign},
        {"a foreign database of our version number", foreign_of_our_version},
        {"pages overwritten", torn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with only the empty folder, so the earlier case's file and its
        // moved-aside copy are gone.
        fs::remove_all(root + "/data");
        fs::create_directories(folder);
        c.make(path);
        // Kept to show the moved-aside file matches what was found before opening.
        const std::string before = read_file(path);
        store::Opened opened = store::open_database(folder);
        ASSERT_NE(opened.database, nullptr) << opened.log_line;
        EXPECT_NE(opened.log_line.find("damaged"), std::string::npos) << opened.log_line;
        // The log line must be a single line.
        EXPECT_EQ(opened.log_line.find('\n'), std::string::npos);
        EXPECT_TRUE(store::history(*opened.database, store::History::keyword).empty());
        // A write to the fresh database, checked by the integrity check that follows.
        store::remember(*opened.database, store::History::keyword, "fresh");
        EXPECT_EQ(store::integrity_check(*opened.database), "ok");
        const std::vector<fs::path> aside = moved_aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(read_file(aside.front()) == before);  // as it was found, byte for byte
    }
}

// A file moved aside earlier in the same second (or the next, should the clock turn meanwhile)
// is kept as it was beside the one moved now.
TEST_F(StoreTest, ADamagedFileMovedAsideNeverTakesTheNameOfOneMovedBefore) {
    fs::create_directories(folder);
    std::vector<std::pair<fs::path, std::string>> earlier;
    const std::time_t now = std::time(nullptr);
    // Names stamped for this second and the next two, in the same local-time format, are taken in
    // advance, so a name built from the clock during the open cannot be free unless the store
    // chooses another.
    for (std::time_t second = now; second <= now + 2; ++second) {
        std::tm parts{};
        localtime_r(&second, &parts);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
        const fs::path at = path + ".damaged-" + stamp;
        earlier.emplace_back(at, "moved aside before at " + std::string(stamp));
        write_file(at, earlier.back().second);
    }
    write_file(path, "damaged now\n");
    store::Opened opened = store::open_database(folder);
    ASSERT_NE(opened.database, nullptr) << opened.log_line;
    // Every file placed earlier still holds its own bytes, so none was overwritten.
    for (const auto& [at, bytes] : earlier) EXPECT_EQ(read_file(at), bytes) << at;
    const std::vector<fs::path> aside = moved_aside();
    // Exactly one new file, and exactly one file holds the damaged bytes, so the current file went
    // to a name of its own.
    ASSERT_EQ(aside.size(), earlier.size() + 1);
    EXPECT_EQ(std::count_if(aside.begin(), aside.end(),
                            [](const fs::path& at) { return read_file(at) == "damaged now\n"; }),
              1);
}

TEST_F(StoreTest, LeavesAFileOfANewerProgramAsItIsAndRemembersNothing) {
    {
        auto database = open();
        ASSERT_NE(database, nullptr);
        // A user_version of 999 stands above the version this build writes.
        sqlite3_exec(database->handle, "PRAGMA user_version = 999", nullptr, nullptr, nullptr);
    }
    store::Opened opened = store::open_database(folder);
    // A newer file is refused, not treated as damaged: no database, "newer" in the log, and
    // nothing moved aside.
    EXPECT_EQ(opened.database, nullptr);
    EXPECT_NE(opened.log_line.find("newer"), std::string::npos) << opened.log_line;
    EXPECT_TRUE(moved_aside().empty());
}

TEST_F(StoreTest, AFolderThatCannotBeWrittenGivesNoDatabase) {
    // Tests run as root, which file modes do not stop: a folder under a regular file cannot be
    // made by anyone.
    write_file(root + "/data", "a file where the folder would be");
    store::Opened opened = store::open_database(folder);
    EXPECT_EQ(opened.database, nullptr);
    EXPECT_NE(opened.log_line.find("cannot write"), std::string::npos) << opened.log_line;
    // An empty folder name also gives no database.
    EXPECT_EQ(store::open_database("").database, nullptr);
}

TEST_F(StoreTest, AWriterKilledInABurstLeavesAFileThatOpensWhole) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    // The child loops forever writing a keyword, an action and a choice per pass; after pass 300
    // it writes one byte to the pipe to say the writes are under way. _exit skips the handlers a
    // forked copy of the test process would otherwise run.
    if (writer == 0) {
        close(ready[0]);
        store::Opened opened = store::open_database(folder);
        if (opened.database == nullptr) _exit(1);
        for (long i = 0;; ++i) {
            store::remember(*opened.database, store::History::keyword, "keyword " + std::to_string(i));
            store::record_action(*opened.database, {"hash " + std::to_string(i % 50), "play", i});
            store::set_choice(*opened.database, "sort", std::to_string(i));
            if (i == 300 && write(ready[1], "x", 1) != 1) _exit(1);
        }
    }
    // The parent closes its write end so that, should the child die before writing, read sees end
    // of file and the assert fails instead of blocking.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // SIGKILL lands in the middle of the child's writes, since the child never stops on its own.
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    // A signalled exit shows the child died by the kill and not by one of its _exit(1) paths.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto database = open();
    ASSERT_NE(database, nullptr);
    // The file left by the killed writer must open without being called damaged: the integrity
    // check passes, nothing is moved aside, and at least the 300 keywords written before the
    // signal are there.
    EXPECT_EQ(store::integrity_check(*database), "ok");
    EXPECT_TRUE(moved_aside().empty());
    const std::vector<std::string> kept = store::history(*database, store::History::keyword);
    EXPECT_GE(kept.size(), 300u);
    EXPECT_LE(kept.size(), static_cast<std::size_t>(store::history_limit));
}

}  // namespace
