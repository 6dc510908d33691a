// The buffering shared by SHA-1, RIPEMD-160 and MD5 (and, for the feeding rules, CRC-32): any
// cutting of a message gives the digest of the whole, the length block closes the message in
// one block up to 55 bytes and needs another from 56, misaligned input counts the same, and an
// object starts over after each digest.
#include <gtest/gtest.h>

#include "CRC32.h"
#include "PublishedData.h"
#include "RIPEMD160.h"
#include "RSAMD5.h"
#include "SHA160.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace cryptotest;

namespace {

// Counts the blocks a digest compresses.
template <class H>
class Counting : public H
{
public:
    // Runs on over the object's whole life, since a digest does not reset it; each counting object
    // therefore serves a single message.
    int blocks = 0;

protected:
    // The blocks that carry the padding and length come through here too, so even an empty message
    // counts 1.
    void HashDataBlock(const unsigned long* block) override
    {
        blocks++;
        H::HashDataBlock(block);
    }
};

struct Algorithm
{
    const char* name;
    // The caller owns the object returned.
    std::function<HashModule*()> make;
};

const Algorithm kAlgorithms[] = {
    {"SHA-1", [] { return new SHA160; }},
    {"RIPEMD-160", [] { return new RIPEMD160; }},
    {"MD5", [] { return new RSAMD5; }},
    {"CRC-32", [] { return new CRC32; }},
};

// Byte i is (31 * i + 7) mod 256: byte 8 is 255, byte 9 is 30. As 31 is odd, the pattern repeats
// only after 256 bytes, so neighbouring 64-byte blocks differ and a swapped or repeated block
// would show.
Bytes Message(size_t length)
{
    Bytes m(length);
    for (size_t i = 0; i < length; i++)
        m[i] = static_cast<unsigned char>(i * 31 + 7);
    return m;
}

Bytes WholeDigest(HashModule& h, const Bytes& m)
{
    Bytes d(h.GetDigestSize());
    h.DigestOf(d.data(), m.data(), static_cast<unsigned int>(m.size()));
    return d;
}

// Takes the piece sizes in turn, starting over when they run out, and cuts the last piece to what
// remains: {127, 129} over 1000 bytes ends with a piece of 105. At least one size must be above
// zero, or the loop never ends.
Bytes PiecewiseDigest(HashModule& h, const Bytes& m, const std::vector<size_t>& pieces)
{
    size_t at = 0, k = 0;
    while (at < m.size()) {
        const size_t n = std::min(pieces[k++ % pieces.size()], m.size() - at);
        h.AddData(m.data() + at, static_cast<unsigned int>(n));
        at += n;
    }
    Bytes d(h.GetDigestSize());
    h.TakeDigest(d.data());
    return d;
}

} // namespace

TEST(IteratedHash, AnyCuttingGivesTheDigestOfTheWhole)
{
    // 63 then 1 fills a 64-byte block exactly, 65 leaves one more byte behind each time, and the
    // zeros check that an empty piece changes nothing.
    const std::vector<std::vector<size_t>> cuttings = {{1}, {63, 1}, {64}, {65}, {0, 3, 0, 61, 200}, {127, 129}};
    const Bytes message = Message(1000);
    for (const Algorithm& a : kAlgorithms) {
        std::unique_ptr<HashModule> whole(a.make());
        const Bytes expected = WholeDigest(*whole, message);
        for (const auto& pieces : cuttings) {
            std::unique_ptr<HashModule> h(a.make());
            EXPECT_EQ(ToHex(expected), ToHex(PiecewiseDigest(*h, message, pieces)))
                << a.name << " with pieces of " << pieces[0] << (pieces.size() > 1 ? ", ..." : "");
        }
    }
}

TEST(IteratedHash, LengthBlockNeedsAnExtraBlockFrom56Bytes)
{
    // Closing a message takes at least 9 bytes, one marker and 8 of length: 55 + 9 = 64 fits one
    // block, 56 + 9 = 65 needs two, and 120 + 9 = 129 needs three.
    struct
    {
        size_t length;
        int blocks;
    } cases[] = {{0, 1}, {55, 1}, {56, 2}, {63, 2}, {64, 2}, {119, 2}, {120, 3}, {128, 3}};
    for (const auto& c : cases) {
        const Bytes m = Message(c.length);
        Counting<SHA160> sha;
        Counting<RIPEMD160> ripemd;
        Counting<RSAMD5> md5;
        WholeDigest(sha, m);
        WholeDigest(ripemd, m);
        WholeDigest(md5, m);
        EXPECT_EQ(c.blocks, sha.blocks) << "SHA-1, " << c.length << " bytes";
        EXPECT_EQ(c.blocks, ripemd.blocks) << "RIPEMD-160, " << c.length << " bytes";
        EXPECT_EQ(c.blocks, md5.blocks) << "MD5, " << c.length << " bytes";
    }
}

TEST(IteratedHash, MisalignedInputCountsTheSameAndIsLeftAlone)
{
    const Bytes message = Message(300);
    for (const Algorithm& a : kAlgorithms) {
        std::unique_ptr<HashModule> aligned(a.make());
        const Bytes expected = WholeDigest(*aligned, message);
        for (size_t offset = 1; offset < 4; offset++) {
            // The alignment makes offsets 1 to 3 true misalignments for 4-byte words; the 8 spare
            // bytes leave room for the shift.
            alignas(8) unsigned char buffer[8 + 300];
            std::copy(message.begin(), message.end(), buffer + offset);
            std::unique_ptr<HashModule> h(a.make());
            Bytes d(h->GetDigestSize());
            h->DigestOf(d.data(), buffer + offset, 300);
            EXPECT_EQ(ToHex(expected), ToHex(d)) << a.name << " at offset " << offset;
            EXPECT_TRUE(std::equal(message.begin(), message.end(), buffer + offset)) << a.name << " changed its input";
        }
    }
}

TEST(IteratedHash, EachDigestStartsTheNextMessageAfresh)
{
    // 150 bytes are two blocks and 22 bytes over, so a stale buffer, count or chaining value would
    // alter the next digest.
    const Bytes message = Message(150);
    for (const Algorithm& a : kAlgorithms) {
        std::unique_ptr<HashModule> h(a.make());
        const Bytes first = WholeDigest(*h, message);
        EXPECT_EQ(ToHex(first), ToHex(WholeDigest(*h, message))) << a.name;

        std::unique_ptr<HashModule> fresh(a.make());
        const Bytes other = Message(10);
        EXPECT_EQ(ToHex(WholeDigest(*fresh, other)), ToHex(WholeDigest(*h, other))) << a.name;
    }
}
