/*
 * Checks how legacy UTF-16 XML job files become a CJobScript, from raw bytes to finished settings.
 * A Job is turned into text by Xml, into bytes by Utf16 and written to a temporary folder; then
 * LoadXmlFile shows the parsed document, or ImportDataset fills a job whose fields are compared.
 * The tests go from reading the file, through element and attribute lookup, to the import itself.
 * They share no objects: each makes its own folder and jobs. Tables of cases reuse one file name,
 * so each case has to be written before it is read. Fields are often seeded with odd values first,
 * so that an untouched field can be told from one the import wrote.
 */
#include <gtest/gtest.h>
#include "CJobScript.h"
#include "XmlJobImport.h"
#include "TestTempDir.h"

#include <windows.h>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies by length instead of up to the first NUL, so a stray NUL inside a CString would show up
// as a difference in the comparison.
std::wstring Wide(const CString& s)
{
    return std::wstring(static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength()));
}

// UTF-8, for messages.
std::string A(const std::wstring& s)
{
    // The first call has no buffer and returns only the size in bytes, the second fills a string
    // of that size. The length is passed explicitly, so no terminator is counted. For an empty
    // string the call returns 0, and the result stays empty.
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, NULL, NULL);
    return out;
}

// UTF-16 little-endian bytes, behind the mark FF FE unless told otherwise.
std::string Utf16(const std::wstring& text, bool mark = true)
{
    // With the mark left off, the bytes start directly with the text; the tests for refused files
    // need that form.
    std::string bytes;
    if (mark)
        bytes += "\xFF\xFE";
    // wchar_t has 16 bits on Windows, so a character beyond U+FFFF is already a surrogate pair
    // here and goes out as two units. The low byte comes first: '<' is U+003C and becomes 3C 00.
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// The count must not be negative, because the cast would turn it into an enormous reservation.
// Reserving up front matters for the nesting tests, which ask for 100000 copies.
std::wstring Repeat(const std::wstring& piece, int count)
{
    std::wstring out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// A legacy job file: the operation's settings element holds devinfo, destination and `settings`;
// the dataset element holds bkpscript, settings and `body`.
struct Job
{
    std::wstring operation = L"backup";  // empty: no operation attribute
    // This and devinfo are raw attribute text. Xml pastes them in as they are, so quotes have to
    // be balanced and special characters written as entities by whoever sets them.
    std::wstring bkpscript = L"name=\"Weekly\" bkp_acl=\"1\" type=\"2\"";
    std::wstring devinfo = L"type=\"disk\" dispname=\"Local Disk (C:)\" append=\"N\"";
    // For a disk the last backslash parts folder from file name: here the import finds folder
    // C:\Backups, name Mon and extension qzd.
    std::wstring destination = L"file://C:\\Backups\\Mon.qzd";
    // Whole elements, not attributes. They land behind the destination, inside the element named
    // after the operation.
    std::wstring settings;
    std::wstring body;
};

// Nothing is escaped or checked, which lets tests slip in entities, odd values or incomplete parts
// simply by setting a field.
std::wstring Xml(const Job& job)
{
    // The settings element needs a name even when the operation attribute is left out. Falling
    // back to backup makes such a file differ from a valid one by the missing attribute alone.
    const std::wstring op = job.operation.empty() ? L"backup" : job.operation;
    std::wstring xml = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<dataset>\r\n  <bkpscript ";
    if (!job.operation.empty())
        xml += L"operation=\"" + job.operation + L"\" ";
    xml += job.bkpscript + L"/>\r\n  <settings>\r\n    <" + op + L">\r\n";
    xml += L"      <devinfo " + job.devinfo + L"/>\r\n";
    xml += L"      <destination>\r\n        <writedevice>" + job.destination + L"</writedevice>\r\n      </destination>\r\n";
    xml += job.settings;
    xml += L"    </" + op + L">\r\n  </settings>\r\n";
    xml += job.body;
    xml += L"</dataset>\r\n";
    return xml;
}

// Every part a legacy job can have.
Job FullJob(const std::wstring& operation)
{
    // bkpscript, devinfo and destination keep their defaults; the operation, settings and body are
    // replaced.
    Job job;
    job.operation = operation;
    // The values are chosen so that each conversion shows. The password and subject hold entities
    // that must be decoded, and keyval is four groups of three decimal digits, 075 101 121 049,
    // which read as the characters K, e, y and 1.
    job.settings =
        L"      <virus enable=\"Y\" action=\"skip\"/>\r\n"
        L"      <operations copy_overwrite=\"olderfiles\" enable_vss=\"Y\" compress_files=\"y\"/>\r\n"
        L"      <mailinfo email=\"Y\" from=\"backup@example.org\" send_name=\"Backup Zo\u00EB\" to=\"ops@example.org\""
        L" cc=\"boss@example.org\" smtp_host=\"mail.example.org\" smtp_auth=\"1\" usernm=\"mailer\""
        L" passwd=\"p&amp;ss&quot;w\u00F6rd\" send_subject=\"Job &lt;done&gt;\" retries=\"3\" time_int=\"7\"/>\r\n"
        L"      <logging log_write_opt=\"1\" log_notify_opt=\"2\" print_log=\"1\"/>\r\n"
        L"      <encryption enable=\"Y\" keyval=\"075101121049\"/>\r\n";
    // The second inclusion has two blanks in a row, accents and a surrogate pair, to show that
    // paths are not altered on the way. The exclusion lies under the first inclusion. The package
    // behind the system state entry is there to prove that reading stops before it.
    job.body =
        L"  <custom before=\"C:\\Tools\\pre.cmd /q\" after=\"C:\\Tools\\post.cmd\"/>\r\n"
        L"  <inclusions>\r\n    <path>\r\n"
        L"      <node>C:\\Data</node>\r\n"
        L"      <node>D:\\Fotos  2024\\\u00C9t\u00E9 \U0001F600</node>\r\n"
        L"    </path>\r\n  </inclusions>\r\n"
        L"  <exclusions><path><node>C:\\Data\\Temp</node></path></exclusions>\r\n"
        L"  <sqlserver><path><node>SQL Server\\MSSQLSERVER\\Sales</node></path></sqlserver>\r\n"
        L"  <exchangeserver><path><node>Exchange Server\\First Storage Group</node></path></exchangeserver>\r\n"
        L"  <abstractionlist>\r\n"
        L"    <abstraction pkg=\"Registry Writer\"/>\r\n"
        L"    <abstraction pkg=\"sysstate://System State\"/>\r\n"
        L"    <abstraction pkg=\"After System State\"/>\r\n"
        L"  </abstractionlist>\r\n";
    return job;
}

// Entries come back as the path behind '+' for selected or '-' for deselected. Sorting frees the
// tests from the order in which the set lists them, and since '+' sorts before '-', expected lists
// name the selected paths first.
std::vector<std::wstring> SelectionList(const CSelectionSet& s)
{
    CStringArray a;
    s.GetSelectionList(a);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back(Wide(a[i]));
    std::sort(out.begin(), out.end());
    return out;
}

// Every field the import can write, and the selection.
std::wstring JobSnapshot(const CJobScript& j)
{
    // Two snapshots are compared as one string, so a field missing here could change without a
    // test noticing. A field that the import learns to write has to be added here and in
    // PopulatedJob. The labels make a failed comparison readable.
    std::wostringstream o;
    o << L"JobType=" << j.JobType << L" BackupVerify=" << j.BackupVerify << L" CopyVerify=" << j.CopyVerify
      << L" BackupACL=" << j.BackupACL << L" CopyACL=" << j.CopyACL << L" BackupType=" << j.BackupType
      << L" CopyType=" << j.CopyType << L" VirusEnabled=" << j.VirusEnabled << L" VirusAction=" << j.VirusAction
      << L" BackupRunBefore=" << Wide(j.BackupRunBefore) << L" BackupRunAfter=" << Wide(j.BackupRunAfter)
      << L" CopyRunBefore=" << Wide(j.CopyRunBefore) << L" CopyRunAfter=" << Wide(j.CopyRunAfter)
      << L" DeviceClassId=" << Wide(j.DeviceClassId) << L" DeviceName=" << Wide(j.DeviceName)
      << L" DeviceUnit=" << Wide(j.DeviceUnit) << L" MediaName=" << Wide(j.MediaName)
      << L" MediaExtension=" << Wide(j.MediaExtension) << L" SessionName=" << Wide(j.SessionName)
      << L" BackupWriteMode=" << j.BackupWriteMode << L" BackupEjectMedia=" << j.BackupEjectMedia
      << L" CopyFileExist=" << j.CopyFileExist << L" BackupEnableVSS=" << j.BackupEnableVSS
      << L" CopyEnableVSS=" << j.CopyEnableVSS << L" BackupCompressFiles=" << j.BackupCompressFiles
      << L" EmailLog=" << j.EmailLog << L" EmailLogAttachment=" << j.EmailLogAttachment
      << L" EmailSender=" << Wide(j.EmailSender) << L" EmailSenderName=" << Wide(j.EmailSenderName)
      << L" EmailSendTo=" << Wide(j.EmailSendTo) << L" EmailSendCC=" << Wide(j.EmailSendCC)
      << L" SMTPHost=" << Wide(j.SMTPHost) << L" SMTPAuth=" << j.SMTPAuth << L" EmailUserName=" << Wide(j.EmailUserName)
      << L" EmailPassword=" << Wide(j.EmailPassword) << L" EmailSubject=" << Wide(j.EmailSubject)
      << L" Retries=" << j.Retries << L" Timeout=" << j.Timeout << L" SMTPPort=" << j.SMTPPort
      << L" LogWriteOpt=" << j.LogWriteOpt << L" LogNotifyOpt=" << j.LogNotifyOpt << L" PrintLog=" << j.PrintLog
      << L" BackupEncryptFiles=" << j.BackupEncryptFiles << L" SecretKey=" << Wide(j.SecretKey)
      << L" ScriptPath=" << Wide(j.ScriptPath) << L" selection=";
    for (const std::wstring& e : SelectionList(j))
        o << e << L"|";
    return o.str();
}

// A job whose every importable field holds a value no import gives.
std::unique_ptr<CJobScript> PopulatedJob()
{
    std::unique_ptr<CJobScript> j(new CJobScript());
    // JobType is 3 because the import sets 1 for backup jobs and 5 for copy jobs. The flags are 7
    // because the import turns them into 0 or 1.
    j->JobType = 3; j->BackupVerify = 7; j->CopyVerify = 7; j->BackupACL = 7; j->CopyACL = 7;
    j->BackupType = 7; j->CopyType = 7; j->VirusEnabled = 7; j->VirusAction = 7;
    j->BackupRunBefore = L"keep-bb"; j->BackupRunAfter = L"keep-ba"; j->CopyRunBefore = L"keep-cb";
    j->CopyRunAfter = L"keep-ca"; j->DeviceClassId = L"keep://"; j->DeviceName = L"keep-name";
    j->DeviceUnit = L"keep-unit"; j->MediaName = L"keep-media"; j->MediaExtension = L"keep-ext";
    j->SessionName = L"keep-session"; j->BackupWriteMode = 7; j->BackupEjectMedia = 7; j->CopyFileExist = 7;
    j->BackupEnableVSS = 7; j->CopyEnableVSS = 7; j->BackupCompressFiles = 7; j->EmailLog = 7;
    j->EmailLogAttachment = 7; j->EmailSender = L"keep-from"; j->EmailSenderName = L"keep-sendname";
    j->EmailSendTo = L"keep-to"; j->EmailSendCC = L"keep-cc"; j->SMTPHost = L"keep-host"; j->SMTPAuth = 7;
    j->EmailUserName = L"keep-user"; j->EmailPassword = L"keep-pw"; j->EmailSubject = L"keep-subject";
    j->Retries = 7; j->Timeout = 7; j->SMTPPort = 7; j->LogWriteOpt = 7; j->LogNotifyOpt = 7; j->PrintLog = 7;
    j->BackupEncryptFiles = 7; j->SecretKey = L"keep-key"; j->ScriptPath = L"C:\\keep.scr";
    // The folder is selected before its subfolder is taken out, so the starting selection is
    // +E:\Keep and -E:\Keep\Out. Tests compare against exactly these two entries.
    j->Select(L"E:\\Keep");
    j->Deselect(L"E:\\Keep\\Out");
    return j;
}

// The complete mask is compared, so the answer stays right if SEL_STATE_SELECTED consists of more
// than one bit.
bool IsSelected(const CJobScript& j, const wchar_t* path)
{
    return (j.QueryMarkState(path) & SEL_STATE_SELECTED) == SEL_STATE_SELECTED;
}

// Tells whether the tree has an entry for the path. Together with IsSelected it separates an
// excluded path, which is a node but not selected, from a path the tree has never heard of.
bool IsNode(const CJobScript& j, const wchar_t* path)
{
    return (j.QueryMarkState(path) & SEL_STATE_NODE) != 0;
}

} // namespace

// --- Reading the file ---------------------------------------------------------------------------

TEST(XmlJobFile, ReadsUtf16TextBehindTheMark)
{
    vyxtest::TempDir dir;
    // The name mixes accented letters, Chinese characters and a surrogate pair, so any detour
    // through a single 8-bit code page would damage it.
    const std::wstring path = dir.WriteFile(L"job.xml", Utf16(
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        L"<dataset><bkpscript name=\"\u00C9t\u00E9 \u4E2D\u6587 \U0001F600\" operation=\"backup\"/></dataset>"));
    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlFile(path.c_str(), doc)) << "path " << A(path);
    // Checked first and fatally, so that a document that failed to parse is not reported as a
    // wrong name.
    ASSERT_NE(nullptr, FindXmlElement("dataset.bkpscript", doc));
    CString name;
    EXPECT_TRUE(GetXmlAttribute(name, doc, "dataset.bkpscript", "name"));
    EXPECT_EQ(std::wstring(L"\u00C9t\u00E9 \u4E2D\u6587 \U0001F600"), Wide(name));
}

TEST(XmlJobFile, RefusesFilesThatAreNotUtf16BehindTheMark)
{
    // The cases hold bytes instead of text, because most of them break the encoding itself.
    struct Case { const char* what; std::string bytes; };
    const std::wstring good = L"<dataset><bkpscript operation=\"backup\"/></dataset>";
    // The XML is valid in the longer cases, so only the bytes around it can cause the refusal. The
    // text has 50 characters: with the mark it takes 102 bytes, and the added x makes 103, which
    // cannot be whole UTF-16 units. The UTF-8 case has 50 bytes, an even size, so it is refused
    // for its missing mark and not for its length.
    const Case cases[] = {
        { "empty file", std::string() },
        { "one byte", std::string("\xFF") },
        { "the mark alone and one byte more (odd size)", std::string("\xFF\xFE<") },
        { "odd size", Utf16(good) + "x" },
        { "no mark", Utf16(good, false) },
        { "no mark, starting with a blank", Utf16(L" " + good, false) },
        { "big-endian mark", std::string("\xFE\xFF") + Utf16(good, false) },
        { "UTF-8 text of even size", std::string("<dataset><bkpscript operation=\"backup\"/></dataset>") },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        const std::wstring path = dir.WriteFile(L"bad.xml", c.bytes);
        // A new document for each case, so that the check for no children cannot be influenced by
        // an earlier file.
        TiXmlDocument doc;
        EXPECT_FALSE(LoadXmlFile(path.c_str(), doc)) << c.what;
        EXPECT_EQ(nullptr, doc.FirstChild()) << c.what;
        // The same bytes go through the import as well, which has to pass the refusal on.
        std::unique_ptr<CJobScript> job(new CJobScript());
        EXPECT_FALSE(job->ImportDataset(path.c_str())) << c.what;
    }
    TiXmlDocument doc;
    // A file that cannot be opened gives the same false as one with the wrong bytes.
    EXPECT_FALSE(LoadXmlFile((dir / L"missing.xml").c_str(), doc)) << "a missing file";
    EXPECT_FALSE(LoadXmlFile(L"", doc)) << "an empty path";
}

TEST(XmlJobFile, RefusesFilesLargerThanTheLimit)
{
    vyxtest::TempDir dir;
    const std::wstring path = dir / L"huge.xml";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << "error " << GetLastError();
    // The file starts with a valid job. The rest, added below without writing data, reads as zero
    // bytes. Text with a NUL inside would load as true with an empty document, so the false
    // expected here shows that the size was the reason.
    const std::string head = Utf16(Xml(Job()));
    DWORD written = 0;
    WriteFile(h, head.data(), static_cast<DWORD>(head.size()), &written, NULL);
    LARGE_INTEGER end;
    // Two bytes over the limit, one UTF-16 unit. With one byte more, an even limit would give an
    // odd size, which is refused on other grounds.
    end.QuadPart = kXmlJobMaxFileSize + 2;
    // Moving the file pointer and ending the file there sets the size without writing the data.
    // The check is not fatal, so the handle is closed below even when it fails.
    EXPECT_TRUE(SetFilePointerEx(h, end, NULL, FILE_BEGIN) && SetEndOfFile(h)) << "error " << GetLastError();
    // The handle was opened without sharing, so the file must be closed before LoadXmlFile can
    // open it.
    CloseHandle(h);
    TiXmlDocument doc;
    EXPECT_FALSE(LoadXmlFile(path.c_str(), doc));
    std::unique_ptr<CJobScript> job(new CJobScript());
    EXPECT_FALSE(job->ImportDataset(path.c_str()));
}

// Here the two results part: LoadXmlFile returns true because the bytes were readable UTF-16,
// while the document stays without children. The import then finds no job in it and fails. A
// caller therefore cannot take true to mean that there is XML to work with.
TEST(XmlJobFile, TextThatIsNotWellFormedGivesAnEmptyDocument)
{
    struct Case { const char* what; std::wstring text; };
    // Most cases are a valid small job with one thing broken. The NUL case is joined from pieces,
    // since a literal with a NUL inside would end there when turned into a string. The case with
    // too many attributes gives each of its 5000 extra attributes a name of its own, a0 to a4999,
    // so that it is not refused as a repeated attribute.
    const Case cases[] = {
        { "nothing behind the mark", L"" },
        { "blanks only", L"  \r\n " },
        { "plain text", L"[jobInfo]\r\nJobType=1\r\n" },
        { "unclosed element", L"<dataset><bkpscript operation=\"backup\"/>" },
        { "wrong end tag", L"<dataset><bkpscript operation=\"backup\"/></datasets>" },
        { "broken attribute", L"<dataset><bkpscript operation=\"backup/></dataset>" },
        { "attribute without value", L"<dataset><bkpscript operation/></dataset>" },
        { "twice the same attribute", L"<dataset><bkpscript operation=\"backup\" operation=\"copy\"/></dataset>" },
        { "end tag without '>'", L"<dataset><bkpscript operation=\"backup\"/></dataset" },
        { "cut inside a comment", L"<dataset><bkpscript operation=\"backup\"/><!-- </dataset>" },
        { "a NUL inside", std::wstring(L"<dataset><bkpscript operation=\"backup\"/>") + L'\0' + L"</dataset>" },
        { "bad character reference", L"<dataset><bkpscript operation=\"back&#xZ1;up\"/></dataset>" },
        { "too many attributes", L"<dataset><bkpscript operation=\"backup\" " +
              [] { std::wstring a; for (int i = 0; i < 5000; ++i) a += L"a" + std::to_wstring(i) + L"=\"\" "; return a; }() +
              L"/></dataset>" },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        const std::wstring path = dir.WriteFile(L"broken.xml", Utf16(c.text));
        TiXmlDocument doc;
        EXPECT_TRUE(LoadXmlFile(path.c_str(), doc)) << c.what;
        // No part of the text before the error may remain, or an import could take up half a job.
        EXPECT_EQ(nullptr, doc.FirstChild()) << c.what;
        std::unique_ptr<CJobScript> job(new CJobScript());
        EXPECT_FALSE(job->ImportDataset(path.c_str())) << c.what;
    }
}

// Each disguise nests elements one level deeper per repetition as TinyXML reads it, although a
// reader that only looked for "</" would see them closed.
TEST(XmlJobFile, DeepNestingIsNotParsedWhateverItsDisguise)
{
    struct Case { const char* what; std::wstring piece; };
    // In the comment case, for example, the first tag opens an element and the end tag that
    // follows is only comment text, so the element stays open and the next repetition lies inside
    // it. In the last case the "/>" is part of a quoted value and does not close the tag.
    const Case cases[] = {
        { "plain start tags", L"<a>" },
        { "end tags inside comments", L"<a><!-- >y</a> -->" },
        { "end tags inside CDATA", L"<a><![CDATA[>y</a>]]>" },
        { "end tags inside attribute values", L"<a x='>y</a>'>" },
        { "end tags inside hexadecimal references", L"<a>&#x</a>x41;" },
        { "end tags inside decimal references", L"<a>&#</a>#65;" },
        { "end tags inside declarations", L"<a><?xml version='>y</a>'?>" },
        { "self-closing look-alike in a value", L"<a b=\"/>\">" },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        // TinyXML goes one level deeper in its calls for each nested element, so 100000 levels
        // could exhaust the stack. The depth has to be noticed before the text reaches the parser.
        const std::wstring text = L"<dataset><bkpscript operation=\"backup\"/>" + Repeat(c.piece, 100000) + L"</dataset>";
        const std::wstring path = dir.WriteFile(L"deep.xml", Utf16(text));
        TiXmlDocument doc;
        EXPECT_TRUE(LoadXmlFile(path.c_str(), doc)) << c.what;
        EXPECT_EQ(nullptr, doc.FirstChild()) << c.what;
        std::unique_ptr<CJobScript> job(new CJobScript());
        EXPECT_FALSE(job->ImportDataset(path.c_str())) << c.what;
    }
}

TEST(XmlJobFile, NestingUpToTheLimitIsParsed)
{
    vyxtest::TempDir dir;
    // One depth exactly at the limit and one just beyond it, to pin down the boundary.
    for (int depth : { kXmlJobMaxDepth, kXmlJobMaxDepth + 1 }) {
        // dataset and bkpscript are two levels; the rest is padding inside bkpscript.
        const int padding = depth - 2;
        // Every element is closed, so both texts are well formed and depth is the only difference.
        // The x is text and does not count as a level. The padding is passed to Repeat, so the
        // limit has to be at least 2.
        const std::wstring text = L"<dataset><bkpscript operation=\"backup\">" + Repeat(L"<p>", padding) + L"x" +
                                  Repeat(L"</p>", padding) + L"</bkpscript></dataset>";
        const std::wstring path = dir.WriteFile(L"nest.xml", Utf16(text));
        TiXmlDocument doc;
        ASSERT_TRUE(LoadXmlFile(path.c_str(), doc)) << "depth " << depth;
        // Both files load as true. Beyond the limit the document is empty, just as it is for
        // broken XML, and the element is not found.
        EXPECT_EQ(depth <= kXmlJobMaxDepth, FindXmlElement("dataset.bkpscript", doc) != nullptr) << "depth " << depth;
    }
}

TEST(XmlJobFile, ReadsLongAndRelativePaths)
{
    vyxtest::TempDir dir;
    std::wstring folder = L"\\\\?\\" + dir.Path();
    for (int i = 0; i < 3; ++i) {
        // Three folders of 100 characters and a backslash each add 303 characters, more than
        // MAX_PATH (260) by themselves, wherever the temporary folder lies. Each name stays within
        // the 255 characters allowed for one folder.
        folder += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL)) << "error " << GetLastError();
    }
    // Cuts off the four characters of the prefix. The file is created through the prefixed path
    // but imported through the plain one, so the import must cope with the length itself.
    const std::wstring longPath = folder.substr(4) + L"\\job.xml";
    ASSERT_GT(longPath.size(), static_cast<size_t>(MAX_PATH));
    const std::string bytes = Utf16(Xml(Job()));
    HANDLE h = CreateFileW((L"\\\\?\\" + longPath).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << "error " << GetLastError();
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    // Closed before the import, since the handle shares the file with nobody.
    CloseHandle(h);
    std::unique_ptr<CJobScript> job(new CJobScript());
    EXPECT_TRUE(job->ImportDataset(longPath.c_str())) << "a path of " << longPath.size() << " characters";
    // The job remembers the path as it was passed in, without a prefix.
    EXPECT_EQ(longPath, Wide(job->ScriptPath));

    dir.WriteFile(L"relative.xml", bytes);
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // A fatal check is fine here: if it fails, the current folder has not changed and there is
    // nothing to restore.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    std::unique_ptr<CJobScript> relative(new CJobScript());
    // The result is kept until the folder is restored. The current folder belongs to the whole
    // process, so leaving it changed would affect later tests, and Windows does not delete a
    // folder that is still current.
    const bool imported = relative->ImportDataset(L"relative.xml");
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(imported) << "a path relative to the current folder";
}

// --- Elements and attributes --------------------------------------------------------------------

TEST(XmlElementAccess, DottedPathsFollowTheFirstChildOfEachName)
{
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"e.xml", Utf16(
        L"<dataset>"
        L"<a id=\"first\"><b id=\"b1\"/></a>"
        L"<a id=\"second\"><c id=\"c2\"/></a>"
        L"<A id=\"upper\"/>"
        L"<n int=\"12abc\" neg=\"-3\" f1=\"Y\" f2=\"y\" f3=\"N\" f4=\"yes\" f5=\"\"/>"
        L"</dataset>"));
    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlFile(path.c_str(), doc));

    struct Text { const char* path; const char* name; bool found; const wchar_t* value; };
    // A path starts at the document, so "a" without its root finds nothing, and neither does an
    // empty path. Names are case-sensitive, which is why the upper-case element is a match of its
    // own.
    const Text texts[] = {
        { "dataset.a", "id", true, L"first" },
        { "dataset.a.b", "id", true, L"b1" },
        { "dataset.a.c", "id", false, L"" },  // only the first a is followed
        { "dataset.A", "id", true, L"upper" },
        { "dataset.a", "missing", false, L"" },
        { "dataset.x.b", "id", false, L"" },
        { "a", "id", false, L"" },
        { "", "id", false, L"" },
    };
    for (const Text& t : texts) {
        // The old text has to be gone even when the attribute is not found, so callers can use the
        // value without looking at the result.
        CString value = L"stale";
        EXPECT_EQ(t.found, GetXmlAttribute(value, doc, t.path, t.name)) << t.path << " @" << t.name;
        EXPECT_EQ(std::wstring(t.value), Wide(value)) << t.path << " @" << t.name;
    }

    struct Int { const char* name; bool found; int value; };
    // Leading digits count and the rest is dropped: "12abc" gives 12. Text without a number gives
    // 0 but still counts as found, so the result tells whether the attribute exists, not whether
    // it held a number. A missing one overwrites the 99 with 0.
    const Int ints[] = { { "int", true, 12 }, { "neg", true, -3 }, { "f1", true, 0 }, { "none", false, 0 } };
    for (const Int& t : ints) {
        int value = 99;
        EXPECT_EQ(t.found, GetXmlAttributeInt(value, doc, "dataset.n", t.name)) << t.name;
        EXPECT_EQ(t.value, value) << t.name;
    }

    struct Flag { const char* name; bool found; bool value; };
    // Only Y in either case is true; "yes" is not. As with numbers, the result says that the
    // attribute exists, even if it is empty.
    const Flag flags[] = { { "f1", true, true }, { "f2", true, true }, { "f3", true, false },
                           { "f4", true, false }, { "f5", true, false }, { "none", false, false } };
    for (const Flag& t : flags) {
        // Starts as true, so the false values in the table must have been written by the call,
        // also for the missing attribute.
        bool value = true;
        EXPECT_EQ(t.found, GetXmlAttributeFlag(value, doc, "dataset.n", t.name)) << t.name;
        EXPECT_EQ(t.value, value) << t.name;
    }
}

// --- The import ---------------------------------------------------------------------------------

TEST(XmlJobImport, FullBackupJobMapsEverySetting)
{
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"full.xml", Utf16(Xml(FullJob(L"backupverify"))));
    std::unique_ptr<CJobScript> j(new CJobScript());
    // Cleared first, so the 1 expected below can only come from the operation backupverify.
    j->BackupVerify = 0;
    ASSERT_TRUE(j->ImportDataset(path.c_str()));

    EXPECT_EQ(path, Wide(j->ScriptPath));
    EXPECT_EQ(1, j->JobType);
    EXPECT_EQ(1, j->BackupVerify);
    // The one attribute bkp_acl sets the field for backups and the one for copies. enable_vss does
    // the same further down.
    EXPECT_EQ(1, j->BackupACL);
    EXPECT_EQ(1, j->CopyACL);
    EXPECT_EQ(2, j->BackupType);
    EXPECT_EQ(1, j->VirusEnabled);
    // The action "skip" maps to 0.
    EXPECT_EQ(0, j->VirusAction);
    EXPECT_EQ(std::wstring(L"C:\\Tools\\pre.cmd /q"), Wide(j->BackupRunBefore));
    EXPECT_EQ(std::wstring(L"C:\\Tools\\post.cmd"), Wide(j->BackupRunAfter));
    // The custom commands go to the fields of the job's own kind; the copy fields of a backup job
    // stay empty.
    EXPECT_EQ(std::wstring(), Wide(j->CopyRunBefore));
    EXPECT_EQ(std::wstring(L"file://"), Wide(j->DeviceClassId));
    // Name and folder come from the destination, not from dispname, which reads "Local Disk (C:)"
    // in this job.
    EXPECT_EQ(std::wstring(L"C:\\"), Wide(j->DeviceName));
    EXPECT_EQ(std::wstring(L"C:\\Backups"), Wide(j->DeviceUnit));
    EXPECT_EQ(std::wstring(L"Mon"), Wide(j->MediaName));
    EXPECT_EQ(std::wstring(L"qzd"), Wide(j->MediaExtension));
    EXPECT_EQ(std::wstring(L"Mon"), Wide(j->SessionName));
    // devinfo says append="N", yet the mode is 0: for a disk the append attribute makes no
    // difference.
    EXPECT_EQ(0, j->BackupWriteMode);
    EXPECT_EQ(1, j->CopyFileExist);
    EXPECT_EQ(1, j->BackupEnableVSS);
    EXPECT_EQ(1, j->CopyEnableVSS);
    EXPECT_EQ(1, j->BackupCompressFiles);

    EXPECT_EQ(1, j->EmailLog);
    EXPECT_EQ(0, j->EmailLogAttachment);
    EXPECT_EQ(std::wstring(L"backup@example.org"), Wide(j->EmailSender));
    EXPECT_EQ(std::wstring(L"Backup Zo\u00EB"), Wide(j->EmailSenderName));
    EXPECT_EQ(std::wstring(L"ops@example.org"), Wide(j->EmailSendTo));
    EXPECT_EQ(std::wstring(L"boss@example.org"), Wide(j->EmailSendCC));
    EXPECT_EQ(std::wstring(L"mail.example.org"), Wide(j->SMTPHost));
    EXPECT_EQ(1, j->SMTPAuth);
    EXPECT_EQ(std::wstring(L"mailer"), Wide(j->EmailUserName));
    EXPECT_EQ(std::wstring(L"p&ss\"w\u00F6rd"), Wide(j->EmailPassword));
    EXPECT_EQ(std::wstring(L"Job <done>"), Wide(j->EmailSubject));
    EXPECT_EQ(3, j->Retries);
    // The timeout comes from time_int.
    EXPECT_EQ(7, j->Timeout);
    // The file names no port; the import sets 25.
    EXPECT_EQ(25, j->SMTPPort);

    EXPECT_EQ(1, j->LogWriteOpt);
    EXPECT_EQ(2, j->LogNotifyOpt);
    EXPECT_EQ(1, j->PrintLog);
    EXPECT_EQ(1, j->BackupEncryptFiles);
    EXPECT_EQ(std::wstring(L"Key1"), Wide(j->SecretKey));

    EXPECT_TRUE(IsSelected(*j, L"C:\\Data"));
    EXPECT_TRUE(IsSelected(*j, L"D:\\Fotos  2024\\\u00C9t\u00E9 \U0001F600")) << "inner blanks and non-ASCII kept";
    // An exclusion stays in the tree as a deselected entry under C:\Data, so both checks are
    // needed to tell it from a path that was never there.
    EXPECT_TRUE(IsNode(*j, L"C:\\Data\\Temp"));
    EXPECT_FALSE(IsSelected(*j, L"C:\\Data\\Temp")) << "the exclusion";
    EXPECT_TRUE(IsSelected(*j, L"SQL Server\\MSSQLSERVER\\Sales"));
    EXPECT_TRUE(IsSelected(*j, L"Exchange Server\\First Storage Group"));
    EXPECT_TRUE(IsSelected(*j, L"Registry Writer"));
    EXPECT_TRUE(IsSelected(*j, L"System State"));
    EXPECT_FALSE(IsNode(*j, L"After System State")) << "the list ends at the system state";
    EXPECT_EQ((std::vector<std::wstring>{ L"+C:\\Data", L"+D:\\Fotos  2024\\\u00C9t\u00E9 \U0001F600",
                                          L"+Exchange Server\\First Storage Group", L"+Registry Writer",
                                          L"+SQL Server\\MSSQLSERVER\\Sales", L"+System State", L"-C:\\Data\\Temp" }),
              SelectionList(*j));
}

TEST(XmlJobImport, LoadingAPlainPathImportsALegacyJob)
{
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"legacy.xml", Utf16(Xml(FullJob(L"copy"))));
    std::unique_ptr<CJobScript> j(new CJobScript());
    // LoadScript reports success as 0, unlike ImportDataset, which returns true.
    ASSERT_EQ(0u, j->LoadScript(path.c_str())) << A(path);
    EXPECT_EQ(5, j->JobType);
    EXPECT_EQ(std::wstring(L"Mon"), Wide(j->SessionName));
    CString scriptPath;
    EXPECT_TRUE(j->GetScriptPath(scriptPath));
    EXPECT_EQ(path, Wide(scriptPath));
    EXPECT_TRUE(IsSelected(*j, L"C:\\Data"));
}

TEST(XmlJobImport, CopyJobUsesTheCopyFields)
{
    Job job = FullJob(L"copyverify");
    // Differs from the default job in both values, so the fields below must have been read from
    // this file's own attributes.
    job.bkpscript = L"name=\"Mirror\" bkp_acl=\"0\" type=\"1\"";
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"copy.xml", Utf16(Xml(job)));
    std::unique_ptr<CJobScript> j(new CJobScript());
    // The verify flag is cleared so that a 1 must come from the import. The text in the backup
    // command shows that a copy job leaves that field alone.
    j->CopyVerify = 0;
    j->BackupRunBefore = L"untouched";
    ASSERT_TRUE(j->ImportDataset(path.c_str()));
    EXPECT_EQ(5, j->JobType);
    EXPECT_EQ(1, j->CopyVerify);
    EXPECT_EQ(1, j->CopyType);
    EXPECT_EQ(0, j->BackupType) << "the default stays";
    EXPECT_EQ(0, j->CopyACL);
    EXPECT_EQ(0, j->BackupACL);
    EXPECT_EQ(std::wstring(L"C:\\Tools\\pre.cmd /q"), Wide(j->CopyRunBefore));
    EXPECT_EQ(std::wstring(L"C:\\Tools\\post.cmd"), Wide(j->CopyRunAfter));
    EXPECT_EQ(std::wstring(L"untouched"), Wide(j->BackupRunBefore));
    EXPECT_EQ(std::wstring(L"Key1"), Wide(j->SecretKey)) << "settings are read under the copy element";
}

TEST(XmlJobImport, OperationDecidesTheJobType)
{
    struct Case { const wchar_t* operation; bool imported; int jobType; int backupVerify; int copyVerify; };
    // Matching is exact, so "Backup" is as unknown as "restore". The verifying forms set the flag
    // of their own job type only. For refused operations the table expects the seeded 4.
    const Case cases[] = {
        { L"backup", true, 1, 0, 0 },
        { L"backupverify", true, 1, 1, 0 },
        { L"copy", true, 5, 0, 0 },
        { L"copyverify", true, 5, 0, 1 },
        { L"Backup", false, 4, 0, 0 },
        { L"restore", false, 4, 0, 0 },
        { L"", false, 4, 0, 0 },  // no operation attribute
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        Job job;
        job.operation = c.operation;
        const std::wstring path = dir.WriteFile(L"op.xml", Utf16(Xml(job)));
        std::unique_ptr<CJobScript> j(new CJobScript());
        // Neither 1 nor 5, the two types an import can set, so a refused file shows by leaving it
        // in place.
        j->JobType = 4;
        j->BackupVerify = 0;
        j->CopyVerify = 0;
        EXPECT_EQ(c.imported, j->ImportDataset(path.c_str())) << "operation \"" << A(c.operation) << "\"";
        EXPECT_EQ(c.jobType, j->JobType) << "operation \"" << A(c.operation) << "\"";
        EXPECT_EQ(c.backupVerify, j->BackupVerify) << "operation \"" << A(c.operation) << "\"";
        EXPECT_EQ(c.copyVerify, j->CopyVerify) << "operation \"" << A(c.operation) << "\"";
    }
}

TEST(XmlJobImport, DeviceKinds)
{
    // Fields are seeded with this text, so finding it as an expected value means that the import
    // must not write that field.
    const wchar_t* const kKeep = L"keep";
    struct Case
    {
        const char* what;
        // The type is compared without regard to case and picks the rules for the fields below.
        // The write mode is 0 for a disk whatever append says. Otherwise it is 0 for append="Y" in
        // either case and 1 when append is something else or missing.
        const wchar_t* devinfo;
        const wchar_t* destination;
        const wchar_t* classId;
        const wchar_t* name;
        const wchar_t* unit;
        // Without a device type the import knows, this is the name attribute of bkpscript,
        // "Weekly" in the default job.
        const wchar_t* media;
        // The text behind the last dot of the file name, so "Tue.v2.qzd" splits into Tue.v2 and
        // qzd. Dots in folders do not count, and neither does a leading one: ".hidden" is all
        // name. A tape drops the extension from the session without storing it.
        const wchar_t* extension;
        const wchar_t* session;
        int writeMode;
    };
    const Case cases[] = {
        { "local disk", L"type=\"disk\" dispname=\"C:\" append=\"Y\"", L"file://C:\\Backups\\Mon.qzd",
          L"file://", L"C:\\", L"C:\\Backups", L"Mon", L"qzd", L"Mon", 0 },
        { "disk in capitals, file in the root", L"type=\"DISK\" append=\"N\"", L"file://D:\\Mon",
          L"file://", L"D:\\", L"D:\\", L"Mon", L"", L"Mon", 0 },
        { "disk, name with a leading dot and two dots", L"type=\"Disk\"", L"file://E:\\Sets\\a.b\\.hidden",
          L"file://", L"E:\\", L"E:\\Sets\\a.b", L".hidden", L"", L".hidden", 0 },
        { "network disk", L"type=\"disk\"", L"file://\\\\nas\\backup\\jobs\\Tue.v2.qzd",
          L"ntwk://", L"Network", L"\\\\nas\\backup\\jobs", L"Tue.v2", L"qzd", L"Tue.v2", 0 },
        { "tape, appending", L"type=\"tape\" dispname=\" Tape0 : 2 : HP Ultrium 3\" append=\"Y\"",
          L"tape://Weekly Set\\Session 12.qzd", L"tape://", L"Tape0 : 2", L"", L"Weekly Set", kKeep,
          L"Session 12", 0 },
        { "tape, overwriting", L"type=\"TAPE\" dispname=\"0:1:\" append=\"n\"", L"tape://Pool\\Sub\\Full",
          L"tape://", L"0:1", L"", L"Pool\\Sub", kKeep, L"Full", 1 },
        { "disc", L"type=\"disc\" dispname=\"E:TSSTcorp DVD :\"", L"disc://Disc Set\\Full.qzd",
          L"disc://", L"E:\\TSSTcorp DVD", L"E:\\", L"Disc Set", L"qzd", L"Full", 1 },
        { "disc, no extension", L"type=\"Disc\" dispname=\"F: Burner: x\" append=\"y\"", L"disc://Set\\Incr",
          L"disc://", L"F:\\ Burne", L"F:\\", L"Set", L"", L"Incr", 0 },
        { "another type sets no device field", L"type=\"ftp\" append=\"N\"", L"ftpp://server\\dir\\x.qzd",
          kKeep, kKeep, kKeep, L"Weekly", kKeep, kKeep, 1 },
        { "no devinfo type", L"dispname=\"x\"", L"", kKeep, kKeep, kKeep, L"Weekly", kKeep, kKeep, 1 },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        Job job;
        job.devinfo = c.devinfo;
        job.destination = c.destination;
        const std::wstring path = dir.WriteFile(L"dev.xml", Utf16(Xml(job)));
        std::unique_ptr<CJobScript> j(new CJobScript());
        j->DeviceClassId = j->DeviceName = j->DeviceUnit = j->MediaName = j->MediaExtension = j->SessionName = kKeep;
        // Neither 0 nor 1, so a mode that was never written would fail the comparison.
        j->BackupWriteMode = 9;
        ASSERT_TRUE(j->ImportDataset(path.c_str())) << c.what;
        EXPECT_EQ(std::wstring(c.classId), Wide(j->DeviceClassId)) << c.what;
        EXPECT_EQ(std::wstring(c.name), Wide(j->DeviceName)) << c.what;
        EXPECT_EQ(std::wstring(c.unit), Wide(j->DeviceUnit)) << c.what;
        EXPECT_EQ(std::wstring(c.media), Wide(j->MediaName)) << c.what;
        EXPECT_EQ(std::wstring(c.extension), Wide(j->MediaExtension)) << c.what;
        EXPECT_EQ(std::wstring(c.session), Wide(j->SessionName)) << c.what;
        EXPECT_EQ(c.writeMode, j->BackupWriteMode) << c.what;
    }
}

// The import is all or nothing. Everything that can be refused, including the device name and
// destination, has to be examined before the first field is written; a check moved behind an
// assignment would fail here.
TEST(XmlJobImport, RefusedFilesLeaveTheJobAsItWas)
{
    struct Case { const char* what; std::string bytes; };
    std::vector<Case> cases;
    const std::string full = Utf16(Xml(FullJob(L"backup")));
    cases.push_back({ "odd size", full + "!" });
    cases.push_back({ "no mark", Utf16(Xml(FullJob(L"backup")), false) });
    // Takes 20 characters off the end: the closing dataset tag and part of the one before it. The
    // number of bytes removed is even, so the file still counts as UTF-16 and fails as XML.
    cases.push_back({ "broken XML", full.substr(0, full.size() - 40) });
    cases.push_back({ "deep nesting", Utf16(L"<dataset><bkpscript operation=\"backup\"/>" + Repeat(L"<a>", 50000)) });
    // Each variant starts from a complete valid job and changes only what its case is about, so
    // the refusal can be traced to that change. The lambdas capture nothing, which is what allows
    // them to be passed as plain function pointers.
    auto variant = [](void (*change)(Job&)) {
        Job job = FullJob(L"backup");
        change(job);
        return Utf16(Xml(job));
    };
    cases.push_back({ "no bkpscript element", Utf16(L"<dataset><settings><backup/></settings></dataset>") });
    cases.push_back({ "another root element", Utf16(L"<job><bkpscript operation=\"backup\"/></job>") });
    cases.push_back({ "no operation", variant([](Job& j) { j.operation.clear(); }) });
    cases.push_back({ "operation in capitals", variant([](Job& j) { j.operation = L"Backup"; }) });
    cases.push_back({ "disk destination without a backslash", variant([](Job& j) { j.destination = L"file://C:"; }) });
    cases.push_back({ "disk without a destination", variant([](Job& j) { j.destination.clear(); }) });
    // A tape name needs two colons, because the device is what stands before the second one.
    cases.push_back({ "tape name with one colon",
                      variant([](Job& j) { j.devinfo = L"type=\"tape\" dispname=\"Tape0: HP\""; j.destination = L"tape://Set\\S1"; }) });
    cases.push_back({ "tape destination without a backslash",
                      variant([](Job& j) { j.devinfo = L"type=\"tape\" dispname=\"0:1:2\""; j.destination = L"tape://Set"; }) });
    // The only colon is the one behind the drive letter, so there is none to end the name.
    cases.push_back({ "disc name with its colon too early",
                      variant([](Job& j) { j.devinfo = L"type=\"disc\" dispname=\"E: DVD\""; j.destination = L"disc://Set\\S1"; }) });
    cases.push_back({ "disc destination without a backslash",
                      variant([](Job& j) { j.devinfo = L"type=\"disc\" dispname=\"E:DVD :\""; j.destination = L"disc://Set"; }) });

    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        const std::wstring path = dir.WriteFile(L"refused.xml", c.bytes);
        std::unique_ptr<CJobScript> j = PopulatedJob();
        // Taken just before the import. It includes the script path and the selection, so a
        // refused file may not leave even its path behind.
        const std::wstring before = JobSnapshot(*j);
        EXPECT_FALSE(j->ImportDataset(path.c_str())) << c.what;
        EXPECT_EQ(before, JobSnapshot(*j)) << c.what;
    }
}

TEST(XmlJobImport, MissingAttributesReadAsEmptyOrZero)
{
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"bare.xml", Utf16(L"<dataset><bkpscript operation=\"backup\"/></dataset>"));
    // Starting from a filled job separates the outcomes: a field that is reset to empty or 0, one
    // that gets a fixed value, and one that keeps its 7 or "keep" text.
    std::unique_ptr<CJobScript> j = PopulatedJob();
    ASSERT_TRUE(j->ImportDataset(path.c_str()));
    EXPECT_EQ(1, j->JobType);
    EXPECT_EQ(7, j->BackupVerify) << "only backupverify sets it";
    EXPECT_EQ(0, j->BackupACL);
    EXPECT_EQ(0, j->CopyACL);
    EXPECT_EQ(0, j->BackupType) << "type 0 read from the missing attribute";
    EXPECT_EQ(0, j->VirusEnabled);
    EXPECT_EQ(1, j->VirusAction) << "anything but skip";
    EXPECT_EQ(std::wstring(), Wide(j->BackupRunBefore));
    EXPECT_EQ(std::wstring(), Wide(j->BackupRunAfter));
    EXPECT_EQ(std::wstring(L"keep-cb"), Wide(j->CopyRunBefore));
    // The name attribute is missing and no device supplies another name, so the old one is
    // cleared.
    EXPECT_EQ(std::wstring(), Wide(j->MediaName));
    EXPECT_EQ(std::wstring(L"keep://"), Wide(j->DeviceClassId)) << "no device type: no device field";
    // Without append="Y" and without a disk, the mode is 1.
    EXPECT_EQ(1, j->BackupWriteMode);
    EXPECT_EQ(7, j->BackupEjectMedia) << "no eject attribute anywhere";
    // Kept, because only a known copy_overwrite value changes it. The VSS flags below are
    // different: there a missing attribute means off.
    EXPECT_EQ(7, j->CopyFileExist);
    EXPECT_EQ(0, j->BackupEnableVSS);
    EXPECT_EQ(0, j->CopyEnableVSS);
    EXPECT_EQ(0, j->BackupCompressFiles);
    EXPECT_EQ(0, j->EmailLog);
    EXPECT_EQ(0, j->EmailLogAttachment);
    EXPECT_EQ(std::wstring(), Wide(j->EmailSender));
    EXPECT_EQ(std::wstring(), Wide(j->EmailPassword));
    EXPECT_EQ(0, j->SMTPAuth);
    EXPECT_EQ(0, j->Retries);
    EXPECT_EQ(0, j->Timeout);
    EXPECT_EQ(25, j->SMTPPort);
    EXPECT_EQ(0, j->LogWriteOpt);
    EXPECT_EQ(0, j->LogNotifyOpt);
    EXPECT_EQ(0, j->PrintLog);
    EXPECT_EQ(0, j->BackupEncryptFiles);
    EXPECT_EQ(std::wstring(L"keep-key"), Wide(j->SecretKey)) << "encryption off keeps the key";
    // A file without any lists adds nothing to the selection and removes nothing from it.
    EXPECT_EQ((std::vector<std::wstring>{ L"+E:\\Keep", L"-E:\\Keep\\Out" }), SelectionList(*j));
}

TEST(XmlJobImport, TypeAttributeWithinItsRange)
{
    struct Case { const wchar_t* operation; const wchar_t* type; int backupType; int copyType; };
    // A backup takes types up to 3, while a copy takes 1 but not 2. A value outside the range is
    // not an error: the import succeeds and the field keeps its 9. The field of the other job kind
    // is never touched.
    const Case cases[] = {
        { L"backup", L"0", 0, 9 }, { L"backup", L"3", 3, 9 }, { L"backup", L"4", 9, 9 }, { L"backup", L"-1", 9, 9 },
        { L"copy", L"1", 9, 1 }, { L"copy", L"2", 9, 9 }, { L"copy", L"3", 9, 9 },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        Job job;
        job.operation = c.operation;
        job.bkpscript = std::wstring(L"type=\"") + c.type + L"\"";
        const std::wstring path = dir.WriteFile(L"type.xml", Utf16(Xml(job)));
        std::unique_ptr<CJobScript> j(new CJobScript());
        j->BackupType = 9;
        j->CopyType = 9;
        ASSERT_TRUE(j->ImportDataset(path.c_str()));
        EXPECT_EQ(c.backupType, j->BackupType) << A(c.operation) << " type " << A(c.type);
        EXPECT_EQ(c.copyType, j->CopyType) << A(c.operation) << " type " << A(c.type);
    }
}

TEST(XmlJobImport, OverwriteAndEjectRules)
{
    struct Case
    {
        const char* what;
        const wchar_t* devinfo;
        const wchar_t* operations;
        int copyFileExist;
        int eject;
    };
    // The overwrite names are compared without regard to case. Eject can stand in devinfo and in
    // operations; when both have it, operations decides, so "Y" followed by "n" ends as 0. With
    // neither present the field keeps its 9.
    const Case cases[] = {
        { "Always", L"", L"copy_overwrite=\"ALWAYS\"", 2, 9 },
        { "Never", L"", L"copy_overwrite=\"never\"", 0, 9 },
        { "OlderFiles", L"", L"copy_overwrite=\"OlderFiles\"", 1, 9 },
        { "unknown value keeps it", L"", L"copy_overwrite=\"Sometimes\"", 9, 9 },
        { "device eject alone", L"eject=\"Y\"", L"", 9, 1 },
        { "device eject cleared", L"eject=\"N\"", L"", 9, 0 },
        { "operations eject wins", L"eject=\"Y\"", L"eject=\"n\"", 9, 0 },
        { "operations eject alone", L"", L"eject=\"y\"", 9, 1 },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        Job job;
        // A disk is named in each case so that the default destination fits; only the attributes
        // added to it vary.
        job.devinfo = std::wstring(L"type=\"disk\" ") + c.devinfo;
        job.settings = std::wstring(L"      <operations ") + c.operations + L"/>\r\n";
        const std::wstring path = dir.WriteFile(L"ops.xml", Utf16(Xml(job)));
        std::unique_ptr<CJobScript> j(new CJobScript());
        j->CopyFileExist = 9;
        j->BackupEjectMedia = 9;
        ASSERT_TRUE(j->ImportDataset(path.c_str())) << c.what;
        EXPECT_EQ(c.copyFileExist, j->CopyFileExist) << c.what;
        EXPECT_EQ(c.eject, j->BackupEjectMedia) << c.what;
    }
}

TEST(XmlJobImport, SecretKeyFromGroupsOfThreeDigits)
{
    struct Case { const wchar_t* encryption; int encrypt; const wchar_t* key; };
    // Each group of three digits is one character code, so 065 066 067 gives ABC. Groups left
    // incomplete at the end are dropped, as in "06506". "0650x0000067" splits into 065, 0x0, 000
    // and 067; the middle two are skipped and AC remains. Codes are not limited to one byte: 999
    // becomes U+03E7. With encryption on, a missing keyval empties the key; with it off, the old
    // key stays.
    const Case cases[] = {
        { L"enable=\"Y\" keyval=\"065066067\"", 1, L"ABC" },
        { L"enable=\"y\" keyval=\"0650660674\"", 1, L"ABC" },      // a tenth digit is ignored
        { L"enable=\"Y\" keyval=\"06506\"", 1, L"A" },
        { L"enable=\"Y\" keyval=\"233252999\"", 1, L"\u00E9\u00FC\u03E7" },
        { L"enable=\"Y\" keyval=\"0650x0000067\"", 1, L"AC" },     // not three digits, or code 0
        { L"enable=\"Y\"", 1, L"" },
        { L"enable=\"N\" keyval=\"065066067\"", 0, L"old" },
        { L"keyval=\"065\"", 0, L"old" },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        Job job;
        job.settings = std::wstring(L"      <encryption ") + c.encryption + L"/>\r\n";
        const std::wstring path = dir.WriteFile(L"key.xml", Utf16(Xml(job)));
        std::unique_ptr<CJobScript> j(new CJobScript());
        j->SecretKey = L"old";
        j->BackupEncryptFiles = 5;
        ASSERT_TRUE(j->ImportDataset(path.c_str()));
        EXPECT_EQ(c.encrypt, j->BackupEncryptFiles) << A(c.encryption);
        EXPECT_EQ(std::wstring(c.key), Wide(j->SecretKey)) << A(c.encryption);
    }
}

TEST(XmlJobImport, AbstractionListStopsAtTheSystemState)
{
    struct Case { const char* what; std::wstring list; std::vector<std::wstring> selection; };
    // An entry without pkg is passed over and does not end the list. The upper-case form is no
    // match for the system state, so it is selected like any package and Gamma is still read. Its
    // two slashes come back as one backslash, since the selection treats it as a path.
    const Case cases[] = {
        { "system state first",
          L"<abstraction pkg=\"sysstate://System State\"/><abstraction pkg=\"Other\"/>", { L"+System State" } },
        { "packages in order",
          L"<abstraction pkg=\"Alpha\"/><abstraction/><abstraction pkg=\"Beta\\Sub\"/>", { L"+Alpha", L"+Beta\\Sub" } },
        { "system state name compared exactly",
          L"<abstraction pkg=\"SYSSTATE://System State\"/><abstraction pkg=\"Gamma\"/>",
          { L"+Gamma", L"+SYSSTATE:\\System State" } },
        { "other elements are skipped",
          L"<other pkg=\"Nope\"/><abstraction pkg=\"Delta\"/>", { L"+Delta" } },
    };
    vyxtest::TempDir dir;
    for (const Case& c : cases) {
        Job job;
        job.body = L"<abstractionlist>" + c.list + L"</abstractionlist>";
        const std::wstring path = dir.WriteFile(L"abs.xml", Utf16(Xml(job)));
        std::unique_ptr<CJobScript> j(new CJobScript());
        ASSERT_TRUE(j->ImportDataset(path.c_str())) << c.what;
        EXPECT_EQ(c.selection, SelectionList(*j)) << c.what;
    }
}

TEST(XmlJobImport, SelectionMergesIntoTheExistingTree)
{
    Job job;
    // The first node has blanks around it, which are trimmed, and the second is empty and skipped.
    // An exclusion registers only beneath something selected: F:\New\Skip does because F:\New has
    // been added by then, whereas G:\NotSelected leaves no entry.
    job.body =
        L"<inclusions><path><node>  E:\\Keep\\Out\\Back  </node><node></node><node>F:\\New</node></path></inclusions>"
        L"<exclusions><path><node>F:\\New\\Skip</node><node>G:\\NotSelected</node></path></exclusions>"
        L"<sqlserver><path><node>SQL\\DB1</node></path></sqlserver>";
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"merge.xml", Utf16(Xml(job)));
    std::unique_ptr<CJobScript> j = PopulatedJob();
    ASSERT_TRUE(j->ImportDataset(path.c_str()));
    // The old entries survive. E:\Keep\Out stays deselected while the folder Back inside it is
    // selected again, so the tree holds three alternating levels.
    EXPECT_EQ((std::vector<std::wstring>{ L"+E:\\Keep", L"+E:\\Keep\\Out\\Back", L"+F:\\New", L"+SQL\\DB1",
                                          L"-E:\\Keep\\Out", L"-F:\\New\\Skip" }),
              SelectionList(*j));
}

TEST(XmlJobImport, LongAttributeValuesAreKeptWhole)
{
    // The host has 312 characters and the package 407, more than a buffer of 256 or of MAX_PATH
    // characters could hold, so a fixed buffer of that size on the way would show as a cut value.
    const std::wstring longHost = std::wstring(300, L'h') + L".example.org";
    const std::wstring longPackage = L"Plugin\\" + std::wstring(400, L'\u00E4');
    Job job;
    job.settings = L"<mailinfo smtp_host=\"" + longHost + L"\"/>";
    job.body = L"<abstractionlist><abstraction pkg=\"" + longPackage + L"\"/></abstractionlist>";
    vyxtest::TempDir dir;
    const std::wstring path = dir.WriteFile(L"long.xml", Utf16(Xml(job)));
    std::unique_ptr<CJobScript> j(new CJobScript());
    ASSERT_TRUE(j->ImportDataset(path.c_str()));
    EXPECT_EQ(longHost, Wide(j->SMTPHost));
    // The package is one long name behind "Plugin", so the selection has to keep a single path
    // part of 400 characters.
    EXPECT_EQ((std::vector<std::wstring>{ L"+" + longPackage }), SelectionList(*j));
}
