// AES against the published values: the Rijndael submission's rows (rijndael.dat: key, plain
// text, cipher text), the electronic-code-book and cipher-block-chaining examples of aes.txt
// (NIST SP 800-38A, RFC 3602), for 16-, 24- and 32-byte keys, each through the table rounds and
// through the processor's AES instructions where it has them; and the engine's key checks.
#include <gtest/gtest.h>

#include "AES.h"
#include "PublishedData.h"

#include <functional>
#include <set>
#include <stdexcept>

using namespace cryptotest;

namespace {

// Runs the checks with the processor's instructions (where it has them), then with the table
// rounds; the default is back on afterwards.
void WithEveryRoundForm(const std::function<void(const char*)>& checks)
{
    AdvancedEncryptionStandard::UseProcessorInstructions(true);
    checks(AdvancedEncryptionStandard::UsesProcessorInstructions() ? "AES instructions" : "table rounds");
    AdvancedEncryptionStandard::UseProcessorInstructions(false);
    EXPECT_FALSE(AdvancedEncryptionStandard::UsesProcessorInstructions());
    checks("table rounds");
    AdvancedEncryptionStandard::UseProcessorInstructions(true);
}

} // namespace

TEST(AES, PublishedRijndaelRowsEveryKeyLength)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/rijndael.dat", rows));
    WithEveryRoundForm([&](const char* form) {
        std::set<size_t> lengths;
        for (const auto& row : rows) {
            const unsigned int n = static_cast<unsigned int>(row[0].size());
            AES_Encryption encryption(row[0].data(), n);
            AES_Decryption decryption(row[0].data(), n);
            EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], std::string(form) + ", key " + ToHex(row[0])));
            EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], std::string(form) + ", key " + ToHex(row[0])));
            lengths.insert(n);
        }
        EXPECT_EQ((std::set<size_t>{16, 24, 32}), lengths) << form;
    });
}

TEST(AES, PublishedSP800_38AExamples)
{
    std::vector<VectorTest> tests;
    ASSERT_TRUE(ReadVectorTests(L"TestVectors/aes.txt", tests));
    WithEveryRoundForm([&](const char* form) {
        int checked = 0;
        for (const VectorTest& t : tests) {
            if (t.Get("Name") != "AES/ECB" || t.Get("Test") != "Encrypt" ||
                t.Get("Source").find("800-38A") == std::string::npos)
                continue;
            const Bytes key = DecodeValue(t.Get("Key"));
            const Bytes plain = DecodeValue(t.Get("Plaintext")), cipher = DecodeValue(t.Get("Ciphertext"));
            AES_Encryption encryption(key.data(), static_cast<unsigned int>(key.size()));
            AES_Decryption decryption(key.data(), static_cast<unsigned int>(key.size()));
            EXPECT_TRUE(TransformsTo(encryption, plain, cipher, std::string(form) + ", " + t.Get("Comment")));
            EXPECT_TRUE(TransformsTo(decryption, cipher, plain, std::string(form) + ", " + t.Get("Comment")));
            checked++;
        }
        EXPECT_EQ(3, checked) << form << ": ECB examples for the three key lengths";
    });
}

// The chained forms over the whole buffer at once and fed in two parts (the chain carried over),
// against every published CBC example of whole blocks (the filled ones are left out).
TEST(AES, PublishedCbcExamplesThroughTheChainedForms)
{
    std::vector<VectorTest> tests;
    ASSERT_TRUE(ReadVectorTests(L"TestVectors/aes.txt", tests));
    WithEveryRoundForm([&](const char* form) {
        std::set<size_t> lengths;
        int checked = 0;
        for (const VectorTest& t : tests) {
            if (t.Get("Name") != "AES/CBC" || t.Get("Test") != "Encrypt")
                continue;
            const Bytes key = DecodeValue(t.Get("Key")), iv = DecodeValue(t.Get("IV"));
            const Bytes plain = DecodeValue(t.Get("Plaintext")), cipher = DecodeValue(t.Get("Ciphertext"));
            if (plain.size() % 16 != 0 || plain.size() != cipher.size())
                continue;
            const std::string what = std::string(form) + ", " + t.Get("Comment");
            AES_Encryption encryption(key.data(), static_cast<unsigned int>(key.size()));
            AES_Decryption decryption(key.data(), static_cast<unsigned int>(key.size()));
            Bytes data = plain, chain = iv;
            encryption.EncipherChain(data.data(), data.size(), chain.data());
            EXPECT_EQ(ToHex(cipher), ToHex(data)) << what;
            EXPECT_EQ(ToHex(Bytes(cipher.end() - 16, cipher.end())), ToHex(chain)) << what << ": the chain is the last block";
            chain = iv;
            decryption.DecipherChain(data.data(), data.size(), chain.data());
            EXPECT_EQ(ToHex(plain), ToHex(data)) << what;
            EXPECT_EQ(ToHex(Bytes(cipher.end() - 16, cipher.end())), ToHex(chain)) << what << ": the chain is the last block";
            // In two parts, the first of one block, the rest (four blocks at a time deciphered side by side) after it.
            data = plain;
            chain = iv;
            encryption.EncipherChain(data.data(), 16, chain.data());
            encryption.EncipherChain(data.data() + 16, data.size() - 16, chain.data());
            EXPECT_EQ(ToHex(cipher), ToHex(data)) << what << " in two parts";
            chain = iv;
            decryption.DecipherChain(data.data(), 16, chain.data());
            decryption.DecipherChain(data.data() + 16, data.size() - 16, chain.data());
            EXPECT_EQ(ToHex(plain), ToHex(data)) << what << " in two parts";
            lengths.insert(key.size());
            checked++;
        }
        EXPECT_EQ((std::set<size_t>{16, 24, 32}), lengths) << form;
        EXPECT_GE(checked, 5) << form;
    });
}

TEST(AES, KeyChecksRaiseStandardExceptions)
{
    const unsigned char key[32] = {1, 2, 3};
    struct Case
    {
        const unsigned char* key;
        unsigned int length;
        const char* message;
    } cases[] = {
        {key, 20, "Incorrect key length"}, {key, 15, "Incorrect key length"}, {key, 33, "Incorrect key length"},
        {key, 0, "Empty key"},             {nullptr, 16, "Empty key"},
    };
    for (const Case& c : cases) {
        try {
            AES_Encryption encryption(c.key, c.length);
            ADD_FAILURE() << "no exception for length " << c.length;
        } catch (const std::exception& e) {
            EXPECT_STREQ(c.message, e.what()) << "length " << c.length;
        }
        try {
            AES_Decryption decryption(c.key, c.length);
            ADD_FAILURE() << "no exception for length " << c.length;
        } catch (const std::exception& e) {
            EXPECT_STREQ(c.message, e.what()) << "length " << c.length;
        }
    }
}

TEST(AES, EngineWithoutKeyRefusesBlocks)
{
    AdvancedEncryptionStandard engine;
    unsigned char block[16] = {};
    EXPECT_FALSE(engine.IsKeySet());
    try {
        engine.EncryptBlock(block, block);
        ADD_FAILURE() << "EncryptBlock without a key";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("Object not Initialized", e.what());
    }
    try {
        engine.DecryptBlock(block, block);
        ADD_FAILURE() << "DecryptBlock without a key";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("Object not Initialized", e.what());
    }

    // A rejected key leaves the engine without one; a good key then makes it ready.
    EXPECT_THROW(engine.MakeKey(block, 20), std::invalid_argument);
    EXPECT_FALSE(engine.IsKeySet());
    engine.MakeKey(block, 24);
    EXPECT_TRUE(engine.IsKeySet());
    EXPECT_EQ(12u, engine.GetRounds());
    EXPECT_EQ(16u, engine.GetBlockSize());
    EXPECT_NO_THROW(engine.EncryptBlock(block, block));
}

TEST(AES, RoundsFollowTheKeyLength)
{
    const unsigned char key[32] = {};
    for (unsigned int length : {16u, 24u, 32u}) {
        AdvancedEncryptionStandard engine(key, length);
        EXPECT_EQ(length / 4 + 6, engine.GetRounds()) << "key length " << length;
        EXPECT_EQ(length, engine.GetKeyLength());
    }
}
