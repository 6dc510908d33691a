#pragma once
// Reading the published validation data of the ciphers and hashes.
//
// The files come from Debian's libcrypto++-utils package (installed by scripts/setup.sh) and are
// read where Wine shows the Linux root, drive Z:. Two formats: the TestData .dat files, rows of
// hexadecimal columns separated by white space, and the TestVectors .txt files, sections of
// "Name: value" fields where every "Test:" field is one test of the values in force.
#include <gtest/gtest.h>

#include "BlockTransformation.h"

#include <map>
#include <string>
#include <vector>

namespace cryptotest {

typedef std::vector<unsigned char> Bytes;

// The one place that says where the published data lies.
extern const wchar_t* const kPublishedDataFolder;

// Hexadecimal digits (white space and a leading 0x ignored) to bytes.
Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);
Bytes FromText(const std::string& text);
// Every 4-byte word with its bytes in reverse order.
Bytes SwapWordBytes(const Bytes& bytes);

// The rows of a .dat file (relative to the data folder), each a list of decoded columns. Fails
// with the file's full name when it cannot be read or holds no rows.
testing::AssertionResult ReadColumns(const wchar_t* relativePath, std::vector<std::vector<Bytes>>& rows);

// One test of a .txt file: the fields in force at its "Test:" field, values as written.
struct VectorTest
{
    std::map<std::string, std::string> fields;
    std::string Get(const std::string& name) const;
};

// The tests of a .txt file; a section of AlgorithmType "FileList" is followed into the files it
// names. Fails with the file's full name when a file cannot be read or holds no tests.
testing::AssertionResult ReadVectorTests(const wchar_t* relativePath, std::vector<VectorTest>& tests);

// An encoded value of the .txt format: "quoted text", hexadecimal digits (0x optional), each
// part optionally preceded by rN (repeated N times); the parts are concatenated.
Bytes DecodeValue(const std::string& encoded);

// The cipher's output over `input`, one block at a time (electronic code book); the input is a
// whole number of blocks.
Bytes Transform(const BlockTransformation& cipher, const Bytes& input);
// Checks Transform(cipher, input) == expected, naming the vector in the failure.
testing::AssertionResult TransformsTo(const BlockTransformation& cipher, const Bytes& input, const Bytes& expected,
                                      const std::string& what);

} // namespace cryptotest
