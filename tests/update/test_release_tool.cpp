// xinghe-release: the key pair it makes, and the signature it writes into a version page only
// when the page names the file it offers.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/programs.h"
#include "tests/update/signed_pages.h"
#include "tests/update/update_fixture.h"
#include "text/charset.h"
#include "update/signature.h"

namespace {

using namespace update_test;

// Paths are wrapped in single quotes for the command line, since folder names such as "release
// key" hold spaces.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

test_support::ProgramRun release_tool(const ProgramFolder& folder, const std::string& arguments) {
    return test_support::run_program(quoted(XINGHE_RELEASE_TOOL) + " " + arguments, folder.path().string());
}

TEST(ReleaseTool, KeygenWritesAPairWhosePrivateKeyOnlyItsOwnerReads) {
    ProgramFolder folder;
    const fs::path keys = folder / "release key";
    // keygen is given a folder that does not exist yet and makes it with both files in it.
    ASSERT_EQ(release_tool(folder, "keygen " + quoted(keys)).exit_code, 0);

    struct stat info {};
    ASSERT_EQ(::stat((keys / "xinghe-release.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string public_line = read_file(keys / "xinghe-release.pub");
    ASSERT_FALSE(public_line.empty());
    EXPECT_EQ(public_line.back(), '\n');
    // The trailing line feed is cut off before the line is read as base64; the key decodes to 32
    // bytes.
    const auto raw = update::decode_base64(public_line.substr(0, public_line.size() - 1));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 32u);
    // The public key derived from the private file matches the written line, so the two files
    // belong to one pair.
    EXPECT_EQ(SigningKey((keys / "xinghe-release.key").string()).public_key() + "\n", public_line);

    // A second keygen never replaces the pair: a release's key is made once.
    const std::string private_key = read_file(keys / "xinghe-release.key");
    // Exit code 1 marks a refusal; the files are byte for byte as before.
    EXPECT_EQ(release_tool(folder, "keygen " + quoted(keys)).exit_code, 1);
    EXPECT_EQ(read_file(keys / "xinghe-release.key"), private_key);
    EXPECT_EQ(read_file(keys / "xinghe-release.pub"), public_line);
}

TEST(ReleaseTool, SignsAPageOnlyWhenItNamesTheFile) {
    ProgramFolder folder;
    ASSERT_EQ(release_tool(folder, "keygen " + quoted(folder / "keys")).exit_code, 0);
    const std::string key = quoted(folder / "keys" / "xinghe-release.key");
    const std::string public_key = SigningKey((folder / "keys" / "xinghe-release.key").string()).public_key();
    write_file(folder / "xinghe-3.3.7", "the new program");
    const std::string digest = sha256_hex("the new program");
    // The heading before the values lets the last check show that text ahead of the values is
    // kept.
    const std::string page =
        "<h1>星河影舱</h1>" + version_page("v3.3.7", "https://u.example/x", "xinghe-3.3.7", digest);

    // Exit code 0 means the page was signed; 1 means refused with the page untouched.
    const struct {
        const char* name;
        std::string page;  // UTF-8; written as GBK
        const char* file;  // the program the page offers, in the folder; nullptr: none given
        int exit_code;
    } cases[] = {
        {"the file's digest", page, "xinghe-3.3.7", 0},
        {"without the file", page, nullptr, 0},
        {"signed before: the signature is replaced",
         page + "<p>5：" + update::encode_base64(std::string(64, 'x')) + "</p>", "xinghe-3.3.7", 0},
        {"another file's digest",
         version_page("v3.3.7", "https://u.example/x", "xinghe-3.3.7", sha256_hex("another")), "xinghe-3.3.7",
         1},
        {"a digest in capitals", version_page("v3.3.7", "https://u.example/x", "n", "ABC" + digest.substr(3)),
         nullptr, 1},
        {"no digest", "<p>1：v3.3.7</p><p>2：https://u.example/x</p><p>3：n</p>", nullptr, 1},
        {"no name", version_page("v3.3.7", "https://u.example/x", "", digest), nullptr, 1},
        {"a version the program cannot compare",
         version_page("3.3.8-beta", "https://u.example/x", "xinghe-3.3.7", digest), nullptr, 1},
        {"a line feed in a value: a server could move it to the next one",
         version_page("v3.3.7", "https://u.example/x\n", "xinghe-3.3.7", digest), nullptr, 1},
        {"a file that is not there", page, "missing", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pages are written in GBK, and the later comparisons are made in GBK bytes too.
        const std::string gbk = text::utf8_to_gbk(c.page);
        write_file(folder / "version.html", gbk);
        const auto run = release_tool(folder, "sign " + key + " " + quoted(folder / "version.html") +
                                                  (c.file ? " " + quoted(folder / c.file) : std::string()));
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        const std::string written = read_file(folder / "version.html");
        // A refused page is left byte-identical, and the tool says why on its error stream.
        if (c.exit_code != 0) {
            EXPECT_EQ(written, gbk);
            EXPECT_FALSE(run.err.empty());
            continue;
        }
        const update::PageValues values = update::read_page_values(written);
        // The written signature verifies with the public key of the pair that signed it.
        EXPECT_EQ(update::check_signature(values, public_key), update::SignatureCheck::verified);
        EXPECT_EQ(values.digest, digest);
        // The page is as it was, with one "5：" value more (or the old one replaced).
        EXPECT_EQ(written.find(text::utf8_to_gbk("5：")), written.rfind(text::utf8_to_gbk("5：")));
        EXPECT_EQ(written.substr(0, text::utf8_to_gbk(page).size()), text::utf8_to_gbk(page));
    }
    // "sign" without a page is a usage error, exit code 2, apart from refusals.
    EXPECT_EQ(release_tool(folder, "sign " + key).exit_code, 2);
}

}  // namespace
