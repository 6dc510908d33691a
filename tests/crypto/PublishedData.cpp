/*
 * Turns published text files into bytes and runs ciphers over them. Both readers build a full
 * path, load the file as lines and report failure as an AssertionResult, so that a test's
 * ASSERT_TRUE prints the reason. ReadColumns decodes its columns at once, while ReadVectorTests
 * keeps values as text, which callers pass to DecodeValue for the fields they need. TransformsTo
 * then compares the output of Transform with the expected bytes. Apart from the constant folder
 * name, the functions share no state.
 */
#include "PublishedData.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace cryptotest {

// Must end in a separator, because FullPath appends the relative path directly.
const wchar_t* const kPublishedDataFolder = L"Z:\\usr\\share\\crypto++\\";

namespace {

std::wstring FullPath(const wchar_t* relativePath)
{
    std::wstring path = kPublishedDataFolder;
    for (const wchar_t* p = relativePath; *p; p++)
        path += (*p == L'/') ? L'\\' : *p;
    return path;
}

// Serves the failure messages only; a character outside ASCII becomes '?', so the result must not
// be used to open a file.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c < 128 ? c : '?');
    return out;
}

// Opens in binary mode and drops every carriage return itself, so both line endings read alike.
// Empty lines are kept, since ReadVectorTests takes them as the end of a section. Lines are
// appended to what the caller passes.
bool ReadLines(const std::wstring& path, std::vector<std::string>& lines)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    std::string content;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        content.append(buffer, n);
    fclose(file);

    std::string line;
    for (char c : content) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // Keeps a last line that has no newline; a file ending in a newline gets no extra empty line.
    if (!line.empty())
        lines.push_back(line);
    return true;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    // The cast is needed because isspace is undefined for negative char values.
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        b++;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        e--;
    return s.substr(b, e - b);
}

testing::AssertionResult Unreadable(const std::wstring& path)
{
    return testing::AssertionFailure() << "cannot read the published test data " << Narrow(path)
                                       << " (installed by Debian's libcrypto++-utils; run scripts/setup.sh)";
}

} // namespace

// Gathers the digits first and pairs them afterwards, so separators may fall anywhere, even inside
// a byte. Other characters are skipped, and an odd digit at the end yields no byte: "0x12 3" gives
// the single byte 0x12.
Bytes FromHex(const std::string& hex)
{
    Bytes out;
    std::string digits;
    for (size_t i = 0; i < hex.size(); i++) {
        // Without this the 0 of a "0x" prefix would count as a digit and shift all later pairs.
        // The prefix is recognised only between whole bytes; after an odd digit, the 0 completes
        // the pair.
        if (hex[i] == '0' && i + 1 < hex.size() && (hex[i + 1] == 'x' || hex[i + 1] == 'X') && digits.size() % 2 == 0) {
            i++;
            continue;
        }
        if (isxdigit(static_cast<unsigned char>(hex[i])))
            digits += hex[i];
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The length must be a multiple of 4, or the index runs past the end. For i = 5 the word starts at
// 4 and the source is 4 + 3 - 1 = 6. Applying it twice restores the input.
Bytes SwapWordBytes(const Bytes& bytes)
{
    Bytes out(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
        out[i] = bytes[(i & ~size_t(3)) + 3 - (i & 3)];
    return out;
}

testing::AssertionResult ReadColumns(const wchar_t* relativePath, std::vector<std::vector<Bytes>>& rows)
{
    const std::wstring path = FullPath(relativePath);
    std::vector<std::string> lines;
    if (!ReadLines(path, lines))
        return Unreadable(path);
    // Reached only after a successful read, so an unreadable file leaves the caller's rows as they
    // were.
    rows.clear();
    for (const std::string& line : lines) {
        std::vector<Bytes> columns;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isspace(static_cast<unsigned char>(line[i])))
                i++;
            size_t j = i;
            while (j < line.size() && !isspace(static_cast<unsigned char>(line[j])))
                j++;
            // White space at the end of a line leaves j equal to i, and no empty column is added.
            if (j > i)
                columns.push_back(FromHex(line.substr(i, j - i)));
            i = j;
        }
        if (!columns.empty())
            rows.push_back(columns);
    }
    // An empty result has to fail, since a test looping over no rows would pass without checking
    // anything.
    if (rows.empty())
        return testing::AssertionFailure() << "the published test data " << Narrow(path) << " holds no rows";
    return testing::AssertionSuccess();
}

// A missing field gives an empty string, the same as a field with no value.
std::string VectorTest::Get(const std::string& name) const
{
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// Appends to tests without clearing it, because the call for each listed file adds to the same
// vector.
testing::AssertionResult ReadVectorTests(const wchar_t* relativePath, std::vector<VectorTest>& tests)
{
    const std::wstring path = FullPath(relativePath);
    std::vector<std::string> lines;
    if (!ReadLines(path, lines))
        return Unreadable(path);

    std::map<std::string, std::string> fields;
    std::string pendingName, pendingValue;
    bool continued = false;
    std::vector<std::string> fileList;

    // A "Test" field takes a copy of the fields gathered so far, and they stay in force: Key,
    // Plaintext, Test, Plaintext, Test gives two tests with the same key. In a FileList section
    // its value is a file name instead.
    auto finishField = [&](const std::string& name, const std::string& value) {
        if (name == "Test") {
            if (fields["AlgorithmType"] == "FileList") {
                fileList.push_back(value);
            } else {
                VectorTest test;
                test.fields = fields;
                test.fields["Test"] = value;
                tests.push_back(test);
            }
        } else {
            fields[name] = value;
        }
    };

    for (std::string line : lines) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line = line.substr(0, hash);
        // Comes before the blank-line check, so a blank line here ends the continued value and not
        // the section. Parts are joined with nothing between them: "0011\" followed by "2233"
        // gives "00112233".
        if (continued) {
            std::string part = Trim(line);
            continued = !part.empty() && part.back() == '\\';
            if (continued)
                part.pop_back();
            pendingValue += part;
            if (!continued)
                finishField(pendingName, Trim(pendingValue));
            continue;
        }
        if (Trim(line).empty()) {
            fields.clear();  // sections stand alone
            continue;
        }
        // Splits at the first colon, so the value may itself contain colons.
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        pendingName = Trim(line.substr(0, colon));
        pendingValue = Trim(line.substr(colon + 1));
        continued = !pendingValue.empty() && pendingValue.back() == '\\';
        if (continued)
            pendingValue.pop_back();
        else
            finishField(pendingName, pendingValue);
    }

    for (const std::string& listed : fileList) {
        // Listed names are resolved against the data folder, not against the file that lists them.
        // Widening char by char suits ASCII names.
        std::wstring wide(listed.begin(), listed.end());
        testing::AssertionResult result = ReadVectorTests(wide.c_str(), tests);
        if (!result)
            return result;
    }
    if (tests.empty())
        return testing::AssertionFailure() << "the published test data " << Narrow(path) << " holds no tests";
    return testing::AssertionSuccess();
}

// Each pass reads one optional count and one part, and the count falls back to 1 for the next: r2
// "ab" 0x01 gives 61 62 61 62 01.
Bytes DecodeValue(const std::string& encoded)
{
    Bytes out;
    size_t i = 0;
    const std::string s = encoded;
    while (i < s.size()) {
        while (i < s.size() && isspace(static_cast<unsigned char>(s[i])))
            i++;
        if (i >= s.size())
            break;
        unsigned long repeat = 1;
        if (s[i] == 'r' && i + 1 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1]))) {
            size_t j = i + 1;
            while (j < s.size() && isdigit(static_cast<unsigned char>(s[j])))
                j++;
            repeat = strtoul(s.substr(i + 1, j - i - 1).c_str(), nullptr, 10);
            i = j;
            while (i < s.size() && isspace(static_cast<unsigned char>(s[i])))
                i++;
        }
        Bytes part;
        if (i < s.size() && s[i] == '"') {
            // A quoted part without a closing quote runs to the end of the value.
            const size_t end = s.find('"', i + 1);
            part = FromText(s.substr(i + 1, (end == std::string::npos ? s.size() : end) - i - 1));
            i = end == std::string::npos ? s.size() : end + 1;
        } else {
            // Hexadecimal digits up to the next repetition or quoted part.
            size_t j = i;
            // Spaces do not end a run of digits, so a count covers the whole run: "r2 00 11" gives
            // 00 11 00 11.
            while (j < s.size() && s[j] != '"' &&
                   !(s[j] == 'r' && j + 1 < s.size() && isdigit(static_cast<unsigned char>(s[j + 1]))))
                j++;
            part = FromHex(s.substr(i, j - i));
            i = j;
        }
        for (unsigned long k = 0; k < repeat; k++)
            out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Transform(const BlockTransformation& cipher, const Bytes& input)
{
    const size_t b = cipher.GetBlockSize();
    Bytes out(input.size());
    // Blocks do not depend on each other. Bytes after the last whole block are not transformed and
    // stay zero in the output.
    for (size_t i = 0; i + b <= input.size(); i += b)
        cipher.TransformBlock(input.data() + i, out.data() + i);
    return out;
}

testing::AssertionResult TransformsTo(const BlockTransformation& cipher, const Bytes& input, const Bytes& expected,
                                      const std::string& what)
{
    // Checked first because Transform would pass over a partial last block without an error.
    if (input.size() % cipher.GetBlockSize() != 0)
        return testing::AssertionFailure() << what << ": input of " << input.size() << " bytes is not whole blocks";
    const Bytes actual = Transform(cipher, input);
    if (actual == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << what << ": input " << ToHex(input) << " gave " << ToHex(actual)
                                       << ", published " << ToHex(expected);
}

} // namespace cryptotest
