// SHA-1 against FIPS 180's own examples and the NIST byte-oriented test vectors
// (TestVectors/sha1_fips_180.txt, which names the file of the NIST collection).
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "SHA160.h"

using namespace cryptotest;

namespace {

Bytes Digest(const Bytes& message)
{
    SHA160 sha;
    Bytes digest(sha.GetDigestSize());
    sha.DigestOf(digest.data(), message.data(), static_cast<unsigned int>(message.size()));
    return digest;
}

// Runs a check with the processor's SHA instructions (when this machine has them) and with the
// portable rounds.
template <class F> void OnBothPaths(F check)
{
    for (bool instructions : {true, false}) {
        SHA160::UseProcessorInstructions(instructions);
        SCOPED_TRACE(SHA160::UsesProcessorInstructions() ? "SHA instructions" : "portable rounds");
        check();
    }
    SHA160::UseProcessorInstructions(true);
}

} // namespace

TEST(SHA160, StandardExamples)
{
    OnBothPaths([] {
        struct
        {
            std::string message;
            const char* digest;
        } examples[] = {
            {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
            {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
            {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        };
        for (const auto& e : examples)
            EXPECT_EQ(e.digest, ToHex(Digest(FromText(e.message)))) << e.message.size() << "-byte example";
    });
}

TEST(SHA160, NistByteOrientedVectors)
{
    std::vector<VectorTest> tests;
    ASSERT_TRUE(ReadVectorTests(L"TestVectors/sha1_fips_180.txt", tests));
    OnBothPaths([&] {
        int checked = 0;
        for (const VectorTest& t : tests) {
            if (t.Get("Name") != "SHA-1" || t.Get("Test") != "Verify")
                continue;
            const Bytes message = DecodeValue(t.Get("Message"));
            EXPECT_EQ(ToHex(DecodeValue(t.Get("Digest"))), ToHex(Digest(message))) << t.Get("Comment");
            checked++;
        }
        EXPECT_GE(checked, 100) << "SHA-1 vectors found";
    });
}

TEST(SHA160, DigestSize)
{
    SHA160 sha;
    EXPECT_EQ(20u, sha.GetDigestSize());
}
