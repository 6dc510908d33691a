// CFile, CStdioFile and CFileException of the MFC layer, on real files in the temporary folder.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// GoogleTest uses this overload to print a CString in its failure messages.
void PrintTo(const CString& s, std::ostream* os);

namespace {

// Takes the length from the string itself, so a zero character inside would be kept.
std::wstring Wide(const CString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// A file made by GetTempFileNameW, deleted when the object goes.
class TempFile
{
public:
    TempFile()
    {
        wchar_t dir[MAX_PATH];
        wchar_t name[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, dir);
        EXPECT_GT(n, 0u) << "GetTempPathW " << GetLastError();
        // With 0 as its number the function picks a unique name and creates the empty file, so the
        // path exists from here on.
        UINT u = GetTempFileNameW(dir, L"vyx", 0, name);
        EXPECT_NE(0u, u) << "GetTempFileNameW " << GetLastError();
        m_path = name;
    }
    explicit TempFile(const std::string& bytes) : TempFile() { Write(bytes); }
    ~TempFile() { DeleteFileW(m_path.c_str()); }
    // Two copies would both delete the same file.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return m_path; }
    LPCWSTR c_str() const { return m_path.c_str(); }

    void Write(const std::string& bytes) const
    {
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << "CreateFileW " << GetLastError();
        DWORD written = 0;
        // Empty content needs no write, since CREATE_ALWAYS has already emptied the file. The
        // handle is closed before the result is asserted, because a failed ASSERT leaves the
        // function at once.
        BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
        CloseHandle(h);
        ASSERT_TRUE(ok) << "WriteFile " << GetLastError();
    }

    // Returns the raw bytes, read without the classes under test. It uses EXPECT and a return of
    // its own because ASSERT works only in functions that return void.
    std::string Read() const
    {
        std::string bytes;
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, h) << "CreateFileW " << GetLastError();
        if (h == INVALID_HANDLE_VALUE)
            return bytes;
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(h, chunk, sizeof(chunk), &got, NULL) && got)
            bytes.append(chunk, got);
        CloseHandle(h);
        return bytes;
    }

private:
    std::wstring m_path;
};

// Low byte first, so U+00E9 becomes E9 00; the optional mark is FF FE.
std::string Utf16Bytes(const std::wstring& text, bool withMark)
{
    std::string bytes;
    if (withMark)
        bytes += "\xFF\xFE";
    for (wchar_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// Reads to the end with the CString form of ReadString, which drops the line ending. A file that
// did not open gives an empty list along with the failure.
std::vector<std::wstring> ReadAllLines(LPCWSTR path, UINT flags = CFile::modeRead | CFile::typeText)
{
    std::vector<std::wstring> lines;
    CStdioFile file;
    CFileException error;
    EXPECT_TRUE(file.Open(path, flags, &error)) << "Open failed, cause " << error.m_cause << " error " << error.m_lOsError;
    if (file.m_hFile == CFile::hFileNull)
        return lines;
    CString line;
    // The guard stops a ReadString that never reports the end from hanging the test program.
    for (int guard = 0; guard < 100000 && file.ReadString(line); ++guard)
        lines.push_back(Wide(line));
    // Past the end ReadString keeps answering FALSE with an empty string.
    line = L"stale";
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_TRUE(line.IsEmpty()) << Wide(line);
    file.Close();
    return lines;
}

} // namespace

TEST(CStdioFile, ReadsCrLfAndLfLines)
{
    // After "three" come an empty CRLF line and an empty LF line, hence two empty strings. A CR
    // without an LF behind it is ordinary text and stays in its line.
    TempFile f("one\r\ntwo\nthree\r\n\r\n\nlone\rcr\r\nlast");
    std::vector<std::wstring> expected = {L"one", L"two", L"three", L"", L"", L"lone\rcr", L"last"};
    EXPECT_EQ(expected, ReadAllLines(f.c_str()));
}

TEST(CStdioFile, FinalLineWithAndWithoutNewline)
{
    // A newline ends a line and does not start another, so two terminated lines give two entries,
    // a lone "\n" gives one empty line and an empty file gives none. The CR at the very end has no
    // LF after it and is kept.
    TempFile withNewline("a\r\nb\r\n");
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), ReadAllLines(withNewline.c_str()));
    TempFile without("a\nb");
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), ReadAllLines(without.c_str()));
    TempFile onlyNewline("\n");
    EXPECT_EQ((std::vector<std::wstring>{L""}), ReadAllLines(onlyNewline.c_str()));
    TempFile trailingCr("x\r");
    EXPECT_EQ((std::vector<std::wstring>{L"x\r"}), ReadAllLines(trailingCr.c_str()));
    TempFile empty("");
    EXPECT_TRUE(ReadAllLines(empty.c_str()).empty());
}

TEST(CStdioFile, LinesCrossingBufferBoundaries)
{
    // Line 1 puts its "\r" at byte 4095 and its "\n" at byte 4096; line 2 runs over two more
    // buffer edges; line 3 is short and ends the file without a newline.
    std::string first(4095, 'a');
    std::string second(9000, 'b');
    // In a run of equal letters, swapped pieces would go unnoticed; the one M pins down the order.
    second[4500] = 'M';
    std::string bytes = first + "\r\n" + second + "\n" + "tail";
    TempFile f(bytes);
    std::vector<std::wstring> lines = ReadAllLines(f.c_str());
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(4095u, lines[0].size());
    EXPECT_EQ(std::wstring(4095, L'a'), lines[0]);
    ASSERT_EQ(9000u, lines[1].size());
    EXPECT_EQ(L'M', lines[1][4500]);
    EXPECT_EQ(std::wstring(4500, L'b'), lines[1].substr(0, 4500));
    EXPECT_EQ(L"tail", lines[2]);

    // Many short lines: every line crosses or touches some edge at one point or another.
    std::string many;
    // Even numbers end in LF and odd ones in CRLF, and the growing digits keep shifting where an
    // ending falls in the buffer.
    for (int i = 0; i < 3000; ++i)
        many += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    TempFile g(many);
    lines = ReadAllLines(g.c_str());
    ASSERT_EQ(3000u, lines.size());
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(L"line " + std::to_wstring(i), lines[static_cast<size_t>(i)]) << "line " << i;
}

TEST(CStdioFile, AnsiBytesAreConvertedWithTheAnsiCodePage)
{
    const char bytes[] = "caf\xE9 cr\xE8me";
    wchar_t expected[32] = {};
    // The expected text comes from the system's own conversion, so the test holds under whichever
    // ANSI code page the machine uses.
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, bytes, -1, expected, 32), 0);
    TempFile f(std::string(bytes) + "\r\n");
    EXPECT_EQ((std::vector<std::wstring>{expected}), ReadAllLines(f.c_str()));
}

TEST(CStdioFile, Utf16FileWithByteOrderMark)
{
    std::wstring text = L"Gr\u00FC\u00DFe\r\nzwei\n";
    text += std::wstring(3000, L'\u4E2D');   // 6000 bytes: over the buffer edge
    text += L"\r\nend";
    TempFile f(Utf16Bytes(text, true));
    std::vector<std::wstring> lines = ReadAllLines(f.c_str());
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(L"Gr\u00FC\u00DFe", lines[0]);
    EXPECT_EQ(L"zwei", lines[1]);
    EXPECT_EQ(std::wstring(3000, L'\u4E2D'), lines[2]);
    EXPECT_EQ(L"end", lines[3]);

    // Writing into such a file appends UTF-16 text with CRLF.
    {
        CStdioFile file;
        // Opened without modeCreate, so the content stays. The block ends before the file is read
        // again, which closes it and gets the text onto the disk.
        ASSERT_TRUE(file.Open(f.c_str(), CFile::modeReadWrite | CFile::typeText));
        file.SeekToEnd();
        // The first "\n" only closes "end", which had no newline, so the file goes from four lines
        // to five and not six.
        file.WriteString(L"\n+\u00E9\n");
    }
    lines = ReadAllLines(f.c_str());
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(L"end", lines[3]);
    EXPECT_EQ(L"+\u00E9", lines[4]);
    // The bytes show what the lines cannot: each "\n" went out as CRLF in UTF-16, and no second
    // mark was written.
    EXPECT_EQ(Utf16Bytes(text + L"\r\n+\u00E9\r\n", true), f.Read());
}

TEST(CStdioFile, ReadStringIntoBufferKeepsTheNewline)
{
    TempFile f("ab\r\ncdefgh\nij");
    CStdioFile file;
    ASSERT_TRUE(file.Open(f.c_str(), CFile::modeRead | CFile::typeText));
    // Room for four characters and the final zero. "ab\r\n" fits as "ab\n" without its CR;
    // "cdefgh\n" is split and the next call goes on at "gh\n" without losing anything.
    wchar_t buf[5];
    ASSERT_EQ(buf, file.ReadString(buf, 5));
    EXPECT_STREQ(L"ab\n", buf);
    ASSERT_EQ(buf, file.ReadString(buf, 5));
    EXPECT_STREQ(L"cdef", buf);   // nMax - 1 characters
    ASSERT_EQ(buf, file.ReadString(buf, 5));
    EXPECT_STREQ(L"gh\n", buf);
    ASSERT_EQ(buf, file.ReadString(buf, 5));
    EXPECT_STREQ(L"ij", buf);
    EXPECT_EQ(nullptr, file.ReadString(buf, 5));
    EXPECT_STREQ(L"", buf);
}

TEST(CStdioFile, PositionFollowsWhatWasRead)
{
    TempFile f("12345\r\nabc\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(f.c_str(), CFile::modeRead | CFile::typeText));
    // 5 + 2 + 3 + 1 bytes, line endings included.
    EXPECT_EQ(11u, file.GetLength());
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    // The position counts what the caller has consumed, 5 characters plus CRLF, however far the
    // file has read ahead.
    EXPECT_EQ(7u, file.GetPosition());
    // Seeking has to discard the text read ahead; from offset 2 the line is "345".
    file.Seek(2, CFile::begin);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(L"345", line);
    file.SeekToBegin();
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(L"12345", line);
    char raw[3] = {};
    // Read goes on at offset 7, right behind the line that ReadString returned.
    EXPECT_EQ(3u, file.Read(raw, 3));
    EXPECT_EQ(std::string("abc"), std::string(raw, 3));
}

TEST(CStdioFile, WriteStringWritesAnsiWithCrLf)
{
    TempFile f;
    const wchar_t text[] = L"caf\u00E9";
    // Converted by the system for the same reason as above: what the accent becomes depends on the
    // code page.
    char ansi[16] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, 16, NULL, NULL), 0);
    {
        CStdioFile file(f.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString(L"first\nsecond\n");
        // No newline is added on its own: this text stays open, the empty string writes nothing,
        // and the "\n" after it ends the line.
        file.WriteString(text);
        file.WriteString(L"");
        file.WriteString(L"\n");
        file.Close();
    }
    EXPECT_EQ(std::string("first\r\nsecond\r\n") + ansi + "\r\n", f.Read());
    EXPECT_EQ((std::vector<std::wstring>{L"first", L"second", text}), ReadAllLines(f.c_str()));

    {
        // modeNoTruncate makes modeCreate keep an existing file. Neither text nor binary is asked
        // for, and the CRLF after "more" shows that text is the default.
        CStdioFile file(f.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        CString line;
        ASSERT_TRUE(file.ReadString(line));
        EXPECT_EQ(L"first", line);
        // Reading has left the position behind the first line, so without this the new text would
        // overwrite the second.
        file.SeekToEnd();
        file.WriteString(L"more\n");
    }
    EXPECT_EQ(std::string("first\r\nsecond\r\n") + ansi + "\r\nmore\r\n", f.Read());
}

TEST(CStdioFile, BinaryModeReadsUtf16Units)
{
    TempFile f(Utf16Bytes(L"x\r\ny", false));
    // In binary mode the bytes are taken as UTF-16 units and only the "\n" is removed, so the CR
    // stays in the line.
    std::vector<std::wstring> lines = ReadAllLines(f.c_str(), CFile::modeRead | CFile::typeBinary);
    EXPECT_EQ((std::vector<std::wstring>{L"x\r", L"y"}), lines);
}

TEST(CStdioFile, LongPathPrefixIsPassedThrough)
{
    TempFile f("long\n");
    // The prefix makes Windows take the path as it stands, so it needs a full path with
    // backslashes.
    std::wstring prefixed = L"\\\\?\\" + f.Path();
    EXPECT_EQ((std::vector<std::wstring>{L"long"}), ReadAllLines(prefixed.c_str()));
}

TEST(CFileException, MissingFileGivesFileNotFound)
{
    TempFile dir;   // a name that surely exists, so one beside it does not
    std::wstring missing = dir.Path() + L".missing";
    CStdioFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(missing.c_str(), CFile::modeRead | CFile::typeText, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(2, error.m_lOsError);
    EXPECT_EQ(missing, Wide(error.m_strFileName));
    // A failed Open leaves the object closed, which is why it can be used again for the bad folder
    // below.
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);

    wchar_t text[512];
    EXPECT_TRUE(error.GetErrorMessage(text, 512));
    EXPECT_NE(nullptr, wcsstr(text, missing.c_str())) << testing::PrintToString(std::wstring(text));
    EXPECT_NE(nullptr, wcsstr(text, L"not found")) << testing::PrintToString(std::wstring(text));

    // A short buffer cuts the message to 7 characters plus the zero and still counts as success.
    wchar_t small[8];
    EXPECT_TRUE(error.GetErrorMessage(small, 8));
    EXPECT_EQ(7u, wcslen(small));

    CFileException* thrown = nullptr;
    try
    {
        CStdioFile other(missing.c_str(), CFile::modeRead);
    }
    catch (CFileException* e)
    {
        // The constructor has no error parameter and throws a pointer instead. Whoever catches it
        // owns the object and must call Delete, here after the checks.
        thrown = e;
    }
    ASSERT_NE(nullptr, thrown);
    EXPECT_EQ(CFileException::fileNotFound, thrown->m_cause);
    EXPECT_EQ(2, thrown->m_lOsError);
    EXPECT_EQ(missing, Wide(thrown->m_strFileName));
    thrown->Delete();

    // The folder itself is missing, which Windows reports as error 3 and not 2, so the cause is
    // badPath.
    std::wstring badDir = dir.Path() + L".nodir\\file.txt";
    EXPECT_FALSE(file.Open(badDir.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(CFileException::badPath, error.m_cause);
    EXPECT_EQ(3, error.m_lOsError);
}

TEST(CFileException, OsErrorMapping)
{
    EXPECT_EQ(CFileException::none, CFileException::OsErrorToException(0));
    EXPECT_EQ(CFileException::fileNotFound, CFileException::OsErrorToException(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CFileException::badPath, CFileException::OsErrorToException(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(CFileException::accessDenied, CFileException::OsErrorToException(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CFileException::sharingViolation, CFileException::OsErrorToException(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(CFileException::lockViolation, CFileException::OsErrorToException(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(CFileException::diskFull, CFileException::OsErrorToException(ERROR_DISK_FULL));
    EXPECT_EQ(CFileException::endOfFile, CFileException::OsErrorToException(ERROR_HANDLE_EOF));
    // A code outside the table falls back to the generic cause.
    EXPECT_EQ(CFileException::genericException, CFileException::OsErrorToException(123456));

    CFileException* caught = nullptr;
    try
    {
        CFileException::ThrowOsError(ERROR_SHARING_VIOLATION, L"x.dat");
    }
    catch (CException* e)
    {
        // Caught through the base class as MFC code often does; the cast proves the real type
        // before its fields are read.
        caught = dynamic_cast<CFileException*>(e);
        ASSERT_NE(nullptr, caught);
    }
    EXPECT_EQ(CFileException::sharingViolation, caught->m_cause);
    EXPECT_EQ(ERROR_SHARING_VIOLATION, caught->m_lOsError);
    EXPECT_EQ(L"x.dat", caught->m_strFileName);
    caught->Delete();
}

TEST(CFile, BinaryReadWriteSeekAndLength)
{
    TempFile f;
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(f.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite, &error))
        << error.m_lOsError;
    // Plain CFile does not translate: the "\n" stays one byte, and the length is 11.
    file.Write("hello\nworld", 11);
    EXPECT_EQ(11u, file.GetLength());
    EXPECT_EQ(11u, file.GetPosition());
    file.SeekToBegin();
    char buf[16] = {};
    EXPECT_EQ(11u, file.Read(buf, sizeof(buf)));
    EXPECT_EQ(std::string("hello\nworld"), std::string(buf, 11));
    EXPECT_EQ(0u, file.Read(buf, sizeof(buf)));
    // 11 - 5 = 6, the "w". Reading two bytes moves to 8, and going back 4 from there gives 4.
    EXPECT_EQ(6u, file.Seek(-5, CFile::end));
    EXPECT_EQ(2u, file.Read(buf, 2));
    EXPECT_EQ(std::string("wo"), std::string(buf, 2));
    EXPECT_EQ(4u, file.Seek(-4, CFile::current));
    file.SetLength(3);
    EXPECT_EQ(3u, file.GetLength());
    // SeekToEnd returns the new length of 3, and 3 + 8 = 11.
    EXPECT_EQ(11u, file.SeekToEnd() + 8);
    file.Flush();

    wchar_t full[MAX_PATH];
    ASSERT_GT(GetFullPathNameW(f.c_str(), MAX_PATH, full, NULL), 0u);
    EXPECT_EQ(std::wstring(full), Wide(file.GetFilePath()));
    // The part after the last backslash; the title is the same without its extension.
    std::wstring name = f.Path().substr(f.Path().find_last_of(L'\\') + 1);
    EXPECT_EQ(name, Wide(file.GetFileName()));
    EXPECT_EQ(name.substr(0, name.rfind(L'.')), Wide(file.GetFileTitle()));

    // Exclusive sharing by another opener fails while this handle is open.
    CFile second;
    // That the second opener denies nothing does not help: the first one's shareDenyWrite refuses
    // the write access it asks for.
    EXPECT_FALSE(second.Open(f.c_str(), CFile::modeWrite | CFile::shareDenyNone, &error));
    EXPECT_EQ(CFileException::sharingViolation, error.m_cause) << error.m_lOsError;

    file.Close();
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);
    // Cut by SetLength(3) above and checked on the disk after Close.
    EXPECT_EQ(std::string("hel"), f.Read());

    CFile reopened(f.c_str(), CFile::modeRead | CFile::shareDenyNone);
    bool threw = false;
    try
    {
        // Opening for reading succeeds, so the refusal comes with the write itself, as an
        // exception and not as a return value.
        reopened.Write("x", 1);   // read-only handle
    }
    catch (CFileException* e)
    {
        threw = true;
        EXPECT_EQ(CFileException::accessDenied, e->m_cause) << e->m_lOsError;
        e->Delete();
    }
    EXPECT_TRUE(threw);
}
