/*
 * Checks search::size_in_bytes against a table of size strings and the byte counts they must give.
 * Units are powers of 1024 up to TB, and a bare number counts as bytes. Spaces around or before
 * the unit are allowed. A comma is read as a decimal point in "1,2" and as a thousands separator
 * in "1,234". Empty, unit-only, malformed, unknown-unit and overflowing strings must give no
 * value.
 */
#include "search/sizes.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SizeInBytes, ReadsSizesAsTheSitesWriteThem) {
    // Binary multiples, so "4 KiB" is 4096 and "3 TB" is 3 * 1024^4 bytes.
    const double k = 1024, m = k * k, g = m * k;
    struct Case {
        std::string size;
        std::optional<double> bytes;
    };
    const Case cases[] = {
        {"1.4 GB", 1.4 * g},
        {"700MB", 700 * m},
        {"123 B", 123},
        {"1,2 GB", 1.2 * g},
        {"2.1G", 2.1 * g},
        {" 88 MB ", 88 * m},
        {"1.37 gb", 1.37 * g},
        {"4 KiB", 4 * k},
        {"1,234 MB", 1234 * m},
        {"1,234.5 MB", 1234.5 * m},
        {"12", 12},
        {"3 TB", 3 * g * k},
        {"", std::nullopt},
        {"未知", std::nullopt},
        {"GB", std::nullopt},
        {"1.2.3 GB", std::nullopt},
        {"5 PB", std::nullopt},
        {"7 MBs", std::nullopt},
        // A number past what a double holds reads as no size, never as none at all (0 bytes).
        {std::string(400, '9') + " GB", std::nullopt},
        {"1" + std::string(320, '0') + "." + std::string(5, '0'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::optional<double> read = search::size_in_bytes(c.size);
        // Whether there is a value is asserted first, so *read and *c.bytes are compared only when
        // both hold one; EXPECT_DOUBLE_EQ absorbs rounding in products such as 1.4 * g.
        ASSERT_EQ(read.has_value(), c.bytes.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.bytes);
        }
    }
}

}  // namespace
