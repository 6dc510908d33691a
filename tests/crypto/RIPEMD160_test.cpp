// RIPEMD-160 against the test values its authors publish with the algorithm.
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "RIPEMD160.h"

using namespace cryptotest;

// Hashes a table of messages with one RIPEMD160 object and compares each digest, as upper-case
// hexadecimal text, with the expected one, so a row also fails if DigestOf carries state over from
// the row before.
TEST(RIPEMD160, AuthorsTestValues)
{
    struct
    {
        std::string message;
        const char* digest;
    } values[] = {
        {"", "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
        {"a", "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE"},
        {"abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
        {"message digest", "5D0689EF49D2FAE572B881B123A85FFA21595F36"},
        {"abcdefghijklmnopqrstuvwxyz", "F71C27109C692C1B56BBDCEB5B9D2865B3708DBC"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12A053384A9C0C88E405A06C27DCF49ADA62EB2B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "B0E20B6E3116640286ED3A87A5713079B21F5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9B752E45573D4B39F4DBD3323CAB82BF63326BFB"},
        {std::string(1000000, 'a'), "52783243C1697BDBE16D37F97F68F08325DC1528"},
    };
    RIPEMD160 hash;
    // Stops the test on another size, since DigestOf writes through a bare pointer into buffers
    // fixed at 20 bytes.
    ASSERT_EQ(20u, hash.GetDigestSize());
    for (const auto& v : values) {
        const Bytes message = FromText(v.message);
        Bytes digest(20);
        hash.DigestOf(digest.data(), message.data(), static_cast<unsigned int>(message.size()));
        // Quotes at most 64 characters, so the million-letter row stays readable on failure.
        EXPECT_EQ(v.digest, ToHex(digest)) << '"' << v.message.substr(0, 64) << '"';
    }
}
