// CRC-32 of IEEE 802.3 against its published check value: "123456789" gives 0xCBF43926,
// which the digest holds least significant byte first.
#include <gtest/gtest.h>

#include "CRC32.h"
#include "PublishedData.h"

using namespace cryptotest;

TEST(CRC32, CheckValueLeastSignificantByteFirst)
{
    CRC32 crc;
    ASSERT_EQ(4u, crc.GetDigestSize());
    const Bytes message = FromText("123456789");
    Bytes digest(4);
    crc.DigestOf(digest.data(), message.data(), static_cast<unsigned int>(message.size()));
    EXPECT_EQ("2639F4CB", ToHex(digest));
}

TEST(CRC32, EmptyMessageAndRestart)
{
    CRC32 crc;
    Bytes digest(4, 0xAA);
    crc.TakeDigest(digest.data());
    EXPECT_EQ("00000000", ToHex(digest));

    // After a digest, and after Restart, a new message begins.
    const Bytes message = FromText("123456789");
    crc.AddData(message.data(), 4);
    crc.Restart();
    crc.AddData(message.data(), static_cast<unsigned int>(message.size()));
    crc.TakeDigest(digest.data());
    EXPECT_EQ("2639F4CB", ToHex(digest));
    crc.DigestOf(digest.data(), message.data(), static_cast<unsigned int>(message.size()));
    EXPECT_EQ("2639F4CB", ToHex(digest));
}
