// MD5 against the test suite of RFC 1321 (appendix A.5), and the one-million-"a" message.
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "RSAMD5.h"

using namespace cryptotest;

// Runs each message of the table through the same RSAMD5 object and compares the results as
// hexadecimal text, which covers the empty message, messages longer than one 64-byte block and
// reuse of the object.
TEST(RSAMD5, Rfc1321TestSuite)
{
    struct
    {
        std::string message;
        const char* digest;
    } values[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21"},
    };
    RSAMD5 hash;
    // The 16-byte buffers below rely on this size, so a mismatch ends the test before anything is
    // written.
    ASSERT_EQ(16u, hash.GetDigestSize());
    for (const auto& v : values) {
        const Bytes message = FromText(v.message);
        Bytes digest(16);
        hash.DigestOf(digest.data(), message.data(), static_cast<unsigned int>(message.size()));
        EXPECT_EQ(v.digest, ToHex(digest)) << '"' << v.message.substr(0, 64) << '"';
    }
}
