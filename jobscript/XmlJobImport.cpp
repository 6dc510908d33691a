// Legacy XML job files: reading and parsing, element and attribute access, and the mapping of a
// "dataset" job onto a job script (CJobScript::ImportDataset).
//
// TinyXML parses recursively, one level of its own call stack per level of element nesting, and
// deletes its tree the same way; a file that nests deeply enough would overflow the stack. Before
// TinyXML sees a text, XmlNestingScan walks it the way TinyXML's parser moves through it (the
// same white space, names, attribute values, entities, comments, CDATA sections, declarations and
// end tags) with a counter in place of the recursion, and measures the deepest nesting the parser
// would reach before it ends or stops at an error. Texts deeper than kXmlJobMaxDepth are not
// parsed.
#include "XmlJobImport.h"
#include "CJobScript.h"
#include "ScriptRules.h"
#include "Vyxw32sup.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <new>
#include <string>
#include <vector>

namespace {

// Elements with more attributes than this are not parsed: TinyXML looks up every new attribute
// among the ones before it, so a flood of them costs time with the square of their number.
const int kMaxAttributesPerElement = 4096;

// Text content keeps its inner white space (paths may hold runs of blanks); leading and trailing
// white space is trimmed where the text is read. This is TinyXML's process-wide setting, and this
// importer is the only user of TinyXML in the product.
void UseVerbatimWhiteSpace()
{
    static const bool done = (TiXmlBase::SetCondenseWhiteSpace(false), true);
    (void)done;
}

// --- The nesting scan -------------------------------------------------------------------------
// Each routine mirrors the TinyXML routine of the same part of the grammar, in UTF-8 mode: it gets
// the position TinyXML's routine gets and answers the position TinyXML's answers (null where it
// stops). Where TinyXML's own behaviour would leave the text (a multi-byte sequence cut by the
// terminator), the scan marks the text unsafe.
class XmlNestingScan
{
public:
    // True when TinyXML can parse the text within the nesting and attribute limits.
    static bool IsSafe(const char* text)
    {
        XmlNestingScan scan;
        scan.Document(text);
        return !scan.m_unsafe;
    }

private:
    enum NodeKind { kNone, kDeclaration, kComment, kCData, kUnknown, kElement };

    XmlNestingScan() : m_condense(TiXmlBase::IsWhiteSpaceCondensed()), m_unsafe(false) {}

    static bool IsWhite(char c) { return isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    static bool IsAlpha(unsigned char c) { return c < 127 ? isalpha(c) != 0 : true; }
    static bool IsAlphaNum(unsigned char c) { return c < 127 ? isalnum(c) != 0 : true; }
    static int Lower(int c) { return c < 128 ? tolower(c) : c; }

    static const char* SkipWhite(const char* p)
    {
        if (!p || !*p)
            return 0;
        while (*p) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            // UTF-8 byte-order marks and the two non-characters U+FFFE, U+FFFF count as white space.
            if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                p += 3;
                continue;
            }
            if (IsWhite(*p))
                ++p;
            else
                break;
        }
        return p;
    }

    static bool StartsWith(const char* p, const char* tag, bool ignoreCase)
    {
        if (!p || !*p)
            return false;
        const char* q = p;
        if (ignoreCase) {
            while (*q && *tag && Lower(*q) == Lower(*tag)) {
                ++q;
                ++tag;
            }
        } else {
            while (*q && *tag && *q == *tag) {
                ++q;
                ++tag;
            }
        }
        return *tag == 0;
    }

    static const char* ReadName(const char* p)
    {
        if (p && *p && (IsAlpha(static_cast<unsigned char>(*p)) || *p == '_')) {
            while (*p && (IsAlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
                ++p;
            return p;
        }
        return 0;
    }

    static bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    static const char* Entity(const char* p)
    {
        if (p[1] && p[1] == '#' && p[2]) {
            const char* q = 0;
            if (p[2] == 'x') {
                if (!p[3])
                    return 0;
                q = strchr(p + 3, ';');
                if (!q)
                    return 0;
                for (const char* d = q - 1; *d != 'x'; --d)
                    if (!IsHexDigit(*d))
                        return 0;
            } else {
                q = strchr(p + 2, ';');
                if (!q)
                    return 0;
                for (const char* d = q - 1; *d != '#'; --d)
                    if (*d < '0' || *d > '9')
                        return 0;
            }
            return q + 1;
        }
        static const char* const names[] = { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" };
        for (const char* name : names)
            if (strncmp(name, p, strlen(name)) == 0)
                return p + strlen(name);
        return p + 1;
    }

    const char* NextChar(const char* p)
    {
        const int length = TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)];
        if (length == 1)
            return *p == '&' ? Entity(p) : p + 1;
        if (length <= 0)
            return 0;
        for (int i = 1; i < length; ++i)
            if (!p[i]) {
                m_unsafe = true;
                return 0;
            }
        return p + length;
    }

    const char* ReadText(const char* p, bool trimWhiteSpace, const char* endTag)
    {
        if (!trimWhiteSpace || !m_condense) {
            while (p && *p && !StartsWith(p, endTag, false))
                p = NextChar(p);
        } else {
            p = SkipWhite(p);
            while (p && *p && !StartsWith(p, endTag, false))
                p = IsWhite(*p) ? p + 1 : NextChar(p);
        }
        if (p && *p)
            p += strlen(endTag);
        return (p && *p) ? p : 0;
    }

    const char* Attribute(const char* p)
    {
        p = SkipWhite(p);
        if (!p || !*p)
            return 0;
        p = ReadName(p);
        if (!p || !*p)
            return 0;
        p = SkipWhite(p);
        if (!p || !*p || *p != '=')
            return 0;
        p = SkipWhite(p + 1);
        if (!p || !*p)
            return 0;
        if (*p == '\'')
            return ReadText(p + 1, false, "'");
        if (*p == '"')
            return ReadText(p + 1, false, "\"");
        while (*p && !IsWhite(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"')
                return 0;
            ++p;
        }
        return p;
    }

    static NodeKind Identify(const char* p)
    {
        p = SkipWhite(p);
        if (!p || *p != '<')
            return kNone;
        if (StartsWith(p, "<?xml", true))
            return kDeclaration;
        if (StartsWith(p, "<!--", false))
            return kComment;
        if (StartsWith(p, "<![CDATA[", false))
            return kCData;
        if (StartsWith(p, "<!", false))
            return kUnknown;
        if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
            return kElement;
        return kUnknown;
    }

    const char* Declaration(const char* p)
    {
        p = SkipWhite(p);
        if (!p || !StartsWith(p, "<?xml", true))
            return 0;
        p += 5;
        while (p && *p) {
            if (*p == '>')
                return p + 1;
            p = SkipWhite(p);
            if (!p)
                break;
            if (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) || StartsWith(p, "standalone", true)) {
                p = Attribute(p);
            } else {
                while (*p && *p != '>' && !IsWhite(*p))
                    ++p;
            }
        }
        return 0;
    }

    static const char* Comment(const char* p)
    {
        p = SkipWhite(p);
        if (!StartsWith(p, "<!--", false))
            return 0;
        p += 4;
        while (*p && !StartsWith(p, "-->", false))
            ++p;
        return *p ? p + 3 : p;
    }

    const char* CData(const char* p)
    {
        if (!StartsWith(p, "<![CDATA[", false))
            return 0;
        p += 9;
        while (*p && !StartsWith(p, "]]>", false))
            ++p;
        return ReadText(p, false, "]]>");
    }

    static const char* Unknown(const char* p)
    {
        p = SkipWhite(p);
        if (!p || *p != '<')
            return 0;
        ++p;
        while (*p && *p != '>')
            ++p;
        return *p == '>' ? p + 1 : p;
    }

    const char* Text(const char* p)
    {
        p = ReadText(p, true, "<");
        return (p && *p) ? p - 1 : 0;
    }

    const char* Other(NodeKind kind, const char* p)
    {
        switch (kind) {
        case kDeclaration: return Declaration(p);
        case kComment: return Comment(p);
        case kCData: return CData(p);
        case kUnknown: return Unknown(p);
        default: return 0;
        }
    }

    // One element with everything inside it; the open elements are kept on a list instead of
    // the call stack. Answers the position after the element, or null.
    const char* Element(const char* p)
    {
        struct Open { const char* name; size_t length; };
        std::vector<Open> open;
        for (;;) {
            // A start tag.
            p = SkipWhite(p);
            if (!p || *p != '<')
                return 0;
            p = SkipWhite(p + 1);
            const char* name = p;
            p = ReadName(p);
            if (!p || !*p)
                return 0;
            const size_t nameLength = static_cast<size_t>(p - name);
            bool empty = false;
            int attributes = 0;
            for (;;) {
                p = SkipWhite(p);
                if (!p)
                    return 0;
                if (*p == '/') {
                    if (p[1] != '>')
                        return 0;
                    p += 2;
                    empty = true;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                if (++attributes > kMaxAttributesPerElement) {
                    m_unsafe = true;
                    return 0;
                }
                p = Attribute(p);
                if (!p || !*p)
                    return 0;
            }
            if (!empty) {
                open.push_back(Open{ name, nameLength });
                if (static_cast<int>(open.size()) > kXmlJobMaxDepth) {
                    m_unsafe = true;
                    return 0;
                }
            } else if (open.empty()) {
                return p;
            }

            // The content of the innermost open element, up to its end tag or a child element.
            bool child = false;
            for (;;) {
                const char* withWhiteSpace = p;
                p = SkipWhite(p);
                while (p && *p) {
                    if (*p != '<') {
                        p = Text(m_condense ? p : withWhiteSpace);
                    } else if (StartsWith(p, "</", false)) {
                        break;
                    } else {
                        const NodeKind kind = Identify(p);
                        if (kind == kElement) {
                            child = true;
                            break;
                        }
                        p = Other(kind, p);
                    }
                    withWhiteSpace = p;
                    p = SkipWhite(p);
                }
                if (child)
                    break;
                if (!p || !*p)
                    return 0;
                // The end tag: "</", the name, optional white space, '>'.
                const Open& top = open.back();
                if (p[1] != '/' || strncmp(p + 2, top.name, top.length) != 0)
                    return 0;
                p = SkipWhite(p + 2 + top.length);
                if (!p || *p != '>')
                    return 0;
                ++p;
                open.pop_back();
                if (open.empty())
                    return p;
            }
        }
    }

    void Document(const char* p)
    {
        p = SkipWhite(p);
        while (p && *p && !m_unsafe) {
            const NodeKind kind = Identify(p);
            if (kind == kNone)
                break;
            p = kind == kElement ? Element(p) : Other(kind, p);
            p = SkipWhite(p);
        }
    }

    const bool m_condense;
    bool m_unsafe;
};

// --- Text helpers -----------------------------------------------------------------------------

CString FromUtf8(const char* text)
{
    if (!text || !*text)
        return CString();
    // A UTF-8 text never has more UTF-16 units than bytes.
    std::vector<wchar_t> wide(SvcUtf8Size(text));
    if (!SvcUtf8ToUnicode(wide.data(), static_cast<DWORD>(wide.size()), text))
        return CString();
    return CString(wide.data());
}

// The path of a legacy job file as Windows takes it: absolute and in the long form, so that long
// paths work; a path that cannot be made absolute is used as it is.
CString WindowsPath(const wchar_t* path)
{
    const std::wstring full = jobscript::FullPath(path);
    return full.empty() ? CString(path) : CString(jobscript::LongPath(full).c_str());
}

class FileHandle
{
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

bool ReadExactly(HANDLE file, void* buffer, DWORD size)
{
    BYTE* at = static_cast<BYTE*>(buffer);
    while (size > 0) {
        DWORD read = 0;
        if (!ReadFile(file, at, size, &read, NULL) || read == 0)
            return false;
        at += read;
        size -= read;
    }
    return true;
}

} // namespace

// --- File and element access -------------------------------------------------------------------

bool LoadXmlFile(const wchar_t* path, TiXmlDocument& document)
{
    document.Clear();
    if (!path || !*path)
        return false;
    FileHandle file(CreateFileW(WindowsPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL));
    if (!file.IsValid())
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 2 || size.QuadPart > kXmlJobMaxFileSize
        || (size.QuadPart % 2) != 0)
        return false;

    BYTE mark[2] = {};
    if (!ReadExactly(file.Get(), mark, sizeof(mark)) || mark[0] != 0xFF || mark[1] != 0xFE)
        return false;
    const size_t units = static_cast<size_t>(size.QuadPart - 2) / sizeof(wchar_t);
    std::vector<wchar_t> wide(units + 1, L'\0');
    if (units > 0 && !ReadExactly(file.Get(), wide.data(), static_cast<DWORD>(units * sizeof(wchar_t))))
        return false;

    // Four bytes of UTF-8 per UTF-16 unit always suffice.
    std::vector<char> text(4 * static_cast<size_t>(SvcUnicodeSize(wide.data())));
    if (!SvcUnicodeToUtf8(text.data(), static_cast<DWORD>(text.size()), wide.data()))
        return true;  // not text: an empty document

    UseVerbatimWhiteSpace();
    if (!XmlNestingScan::IsSafe(text.data()))
        return true;
    try {
        document.Parse(text.data(), NULL, TIXML_ENCODING_UTF8);
    } catch (const std::bad_alloc&) {
        document.Clear();
        return true;
    }
    // What TinyXML took in before an error is not a document.
    if (document.Error())
        document.Clear();
    return true;
}

const TiXmlElement* FindXmlElement(const char* path, const TiXmlDocument& document)
{
    if (!path || !*path)
        return NULL;
    const TiXmlNode* node = &document;
    std::string name;
    for (const char* at = path;; ++at) {
        if (*at == '.' || *at == '\0') {
            const TiXmlElement* child = node->FirstChildElement(name.c_str());
            if (!child)
                return NULL;
            if (*at == '\0')
                return child;
            node = child;
            name.clear();
        } else {
            name += *at;
        }
    }
}

bool GetXmlAttribute(CString& value, const TiXmlDocument& document, const char* path, const char* name)
{
    value.Empty();
    const TiXmlElement* element = FindXmlElement(path, document);
    const char* text = element ? element->Attribute(name) : NULL;
    if (!text)
        return false;
    value = FromUtf8(text);
    return true;
}

bool GetXmlAttributeInt(int& value, const TiXmlDocument& document, const char* path, const char* name)
{
    value = 0;
    CString text;
    if (!GetXmlAttribute(text, document, path, name))
        return false;
    value = _wtoi(text);
    return true;
}

bool GetXmlAttributeFlag(bool& value, const TiXmlDocument& document, const char* path, const char* name)
{
    value = false;
    CString text;
    if (!GetXmlAttribute(text, document, path, name))
        return false;
    value = text == L"Y" || text == L"y";
    return true;
}

CString GetXmlElementText(const TiXmlElement* element)
{
    if (!element)
        return CString();
    CString text = FromUtf8(element->GetText());
    text.Trim();
    return text;
}

// --- The import ---------------------------------------------------------------------------------

namespace {

// The name and extension of a file name, split at its last '.' unless that is the first character.
void SplitExtension(const CString& fileName, CString& base, CString& extension)
{
    const int dot = fileName.ReverseFind(L'.');
    if (dot > 0) {
        base = fileName.Left(dot);
        extension = fileName.Mid(dot + 1);
    } else {
        base = fileName;
        extension.Empty();
    }
}

// What the device part of a legacy job sets. A file whose device part cannot be read is not a job.
struct XmlJobDevice
{
    bool backupWriteMode;    // append flag clear
    bool hasEject;
    bool eject;
    bool known;              // the type is disk, tape or disc
    bool setsMediaExtension;
    bool setsBackupWriteMode;  // disk: always 0 (overwrite)
    CString classId, name, unit, mediaName, mediaExtension, sessionName;
};

bool ReadXmlJobDevice(const TiXmlDocument& document, const std::string& settings, XmlJobDevice& device)
{
    const std::string devinfo = settings + ".devinfo";
    CString type, displayName;
    GetXmlAttribute(type, document, devinfo.c_str(), "type");
    GetXmlAttribute(displayName, document, devinfo.c_str(), "dispname");
    bool append = false;
    GetXmlAttributeFlag(append, document, devinfo.c_str(), "append");
    device.backupWriteMode = !append;
    device.hasEject = GetXmlAttributeFlag(device.eject, document, devinfo.c_str(), "eject");
    device.known = false;
    device.setsMediaExtension = false;
    device.setsBackupWriteMode = false;

    const CString destination =
        GetXmlElementText(FindXmlElement((settings + ".destination.writedevice").c_str(), document));
    const CString path = destination.Mid(7);  // after the device scheme ("file://")
    const int lastSlash = path.ReverseFind(L'\\');
    const CString fileName = lastSlash >= 0 ? path.Mid(lastSlash + 1) : CString();

    if (type.CompareNoCase(L"disk") == 0) {
        if (path.Left(2) == L"\\\\") {
            device.classId = L"ntwk://";
            device.name = L"Network";
        } else {
            device.classId = destination.Left(7);
            device.name = path.Left(3);
        }
        if (lastSlash < 0)
            return false;
        device.unit = path.Left(lastSlash);
        if (device.unit.GetLength() < 3)
            device.unit += L"\\";
        SplitExtension(fileName, device.mediaName, device.mediaExtension);
        device.sessionName = device.mediaName;
        device.setsMediaExtension = true;
        device.setsBackupWriteMode = true;
        device.known = true;
    } else if (type.CompareNoCase(L"tape") == 0) {
        device.classId = L"tape://";
        const int first = displayName.Find(L':');
        const int second = first >= 0 ? displayName.Find(L':', first + 1) : -1;
        if (second < 0)
            return false;
        device.unit.Empty();
        device.name = displayName.Left(second);
        device.name.Trim();
        if (lastSlash < 0)
            return false;
        device.mediaName = path.Left(lastSlash);
        CString extension;
        SplitExtension(fileName, device.sessionName, extension);
        device.known = true;
    } else if (type.CompareNoCase(L"disc") == 0) {
        device.classId = L"disc://";
        const int colon = displayName.Find(L':', 3);
        if (colon < 0)
            return false;
        device.unit = displayName.Left(2) + L"\\";
        device.name = device.unit + displayName.Mid(2, colon - 3);
        if (lastSlash < 0)
            return false;
        device.mediaName = path.Left(lastSlash);
        SplitExtension(fileName, device.sessionName, device.mediaExtension);
        device.setsMediaExtension = true;
        device.known = true;
    }
    return true;
}

// The secret key of a legacy job: each group of three decimal digits is the code of one
// character. A trailing shorter group is ignored, and so are groups that are not three digits or
// give the code 0 (they cannot come from a key).
CString DecodeSecretKey(const CString& digits)
{
    CString key;
    for (int at = 0; at + 3 <= digits.GetLength(); at += 3) {
        int code = 0;
        bool valid = true;
        for (int i = 0; i < 3; ++i) {
            const wchar_t c = digits[at + i];
            if (c < L'0' || c > L'9')
                valid = false;
            code = code * 10 + (c - L'0');
        }
        if (valid && code != 0)
            key += static_cast<wchar_t>(code);
    }
    return key;
}

template <class Action>
void ForEachNode(const TiXmlDocument& document, const char* path, const char* name, Action action)
{
    const TiXmlElement* parent = FindXmlElement(path, document);
    for (const TiXmlElement* node = parent ? parent->FirstChildElement(name) : NULL; node;
         node = node->NextSiblingElement(name))
        action(node);
}

} // namespace

bool CJobScript::ImportDataset(const wchar_t* path)
{
    TiXmlDocument document;
    if (!LoadXmlFile(path, document))
        return false;

    // Everything that can refuse the file is read before a field changes, so a file that is not a
    // legacy job leaves the object as it was.
    CString operation;
    GetXmlAttribute(operation, document, "dataset.bkpscript", "operation");
    bool backup = true;
    bool verify = false;
    const char* operationName = NULL;
    if (operation == L"backup") {
        operationName = "backup";
    } else if (operation == L"backupverify") {
        operationName = "backupverify";
        verify = true;
    } else if (operation == L"copy") {
        operationName = "copy";
        backup = false;
    } else if (operation == L"copyverify") {
        operationName = "copyverify";
        backup = false;
        verify = true;
    } else {
        return false;
    }
    const std::string settings = std::string("dataset.settings.") + operationName;
    XmlJobDevice device;
    if (!ReadXmlJobDevice(document, settings, device))
        return false;

    ScriptPath = path;
    GetXmlAttribute(MediaName, document, "dataset.bkpscript", "name");

    if (backup) {
        JobType = 1;
        if (verify)
            BackupVerify = 1;
    } else {
        JobType = 5;
        if (verify)
            CopyVerify = 1;
    }

    int acl = 0;
    GetXmlAttributeInt(acl, document, "dataset.bkpscript", "bkp_acl");
    BackupACL = acl;
    CopyACL = acl;

    int type = 0;
    GetXmlAttributeInt(type, document, "dataset.bkpscript", "type");
    if (backup && type >= 0 && type <= 3)
        BackupType = type;
    else if (!backup && (type == 0 || type == 1))
        CopyType = type;

    const std::string virus = settings + ".virus";
    bool flag = false;
    GetXmlAttributeFlag(flag, document, virus.c_str(), "enable");
    VirusEnabled = flag ? 1 : 0;
    CString text;
    GetXmlAttribute(text, document, virus.c_str(), "action");
    VirusAction = text == L"skip" ? 0 : 1;

    GetXmlAttribute(backup ? BackupRunBefore : CopyRunBefore, document, "dataset.custom", "before");
    GetXmlAttribute(backup ? BackupRunAfter : CopyRunAfter, document, "dataset.custom", "after");

    BackupWriteMode = device.backupWriteMode ? 1 : 0;
    if (device.hasEject)
        BackupEjectMedia = device.eject ? 1 : 0;
    if (device.known) {
        DeviceClassId = device.classId;
        DeviceName = device.name;
        DeviceUnit = device.unit;
        MediaName = device.mediaName;
        SessionName = device.sessionName;
        if (device.setsMediaExtension)
            MediaExtension = device.mediaExtension;
        if (device.setsBackupWriteMode)
            BackupWriteMode = 0;
    }

    const std::string operations = settings + ".operations";
    GetXmlAttribute(text, document, operations.c_str(), "copy_overwrite");
    if (text.CompareNoCase(L"Always") == 0)
        CopyFileExist = 2;
    else if (text.CompareNoCase(L"Never") == 0)
        CopyFileExist = 0;
    else if (text.CompareNoCase(L"OlderFiles") == 0)
        CopyFileExist = 1;
    GetXmlAttributeFlag(flag, document, operations.c_str(), "enable_vss");
    BackupEnableVSS = flag ? 1 : 0;
    CopyEnableVSS = BackupEnableVSS;
    GetXmlAttributeFlag(flag, document, operations.c_str(), "compress_files");
    BackupCompressFiles = flag ? 1 : 0;
    if (GetXmlAttributeFlag(flag, document, operations.c_str(), "eject"))
        BackupEjectMedia = flag ? 1 : 0;

    const std::string mail = settings + ".mailinfo";
    GetXmlAttributeFlag(flag, document, mail.c_str(), "email");
    EmailLog = flag ? 1 : 0;
    EmailLogAttachment = 0;
    GetXmlAttribute(EmailSender, document, mail.c_str(), "from");
    GetXmlAttribute(EmailSenderName, document, mail.c_str(), "send_name");
    GetXmlAttribute(EmailSendTo, document, mail.c_str(), "to");
    GetXmlAttribute(EmailSendCC, document, mail.c_str(), "cc");
    GetXmlAttribute(SMTPHost, document, mail.c_str(), "smtp_host");
    GetXmlAttributeInt(SMTPAuth, document, mail.c_str(), "smtp_auth");
    GetXmlAttribute(EmailUserName, document, mail.c_str(), "usernm");
    GetXmlAttribute(EmailPassword, document, mail.c_str(), "passwd");
    GetXmlAttribute(EmailSubject, document, mail.c_str(), "send_subject");
    GetXmlAttributeInt(Retries, document, mail.c_str(), "retries");
    GetXmlAttributeInt(Timeout, document, mail.c_str(), "time_int");
    SMTPPort = 25;

    const std::string logging = settings + ".logging";
    GetXmlAttributeInt(LogWriteOpt, document, logging.c_str(), "log_write_opt");
    GetXmlAttributeInt(LogNotifyOpt, document, logging.c_str(), "log_notify_opt");
    GetXmlAttributeInt(PrintLog, document, logging.c_str(), "print_log");

    const std::string encryption = settings + ".encryption";
    GetXmlAttributeFlag(flag, document, encryption.c_str(), "enable");
    if (flag) {
        BackupEncryptFiles = 1;
        GetXmlAttribute(text, document, encryption.c_str(), "keyval");
        SecretKey = DecodeSecretKey(text);
        text.Empty();
    } else {
        BackupEncryptFiles = 0;
    }

    ForEachNode(document, "dataset.inclusions.path", "node", [this](const TiXmlElement* node) {
        const CString item = GetXmlElementText(node);
        if (!item.IsEmpty())
            Select(item);
    });
    ForEachNode(document, "dataset.exclusions.path", "node", [this](const TiXmlElement* node) {
        const CString item = GetXmlElementText(node);
        if (!item.IsEmpty())
            Deselect(item);
    });
    for (const char* databases : { "dataset.sqlserver.path", "dataset.exchangeserver.path" })
        ForEachNode(document, databases, "node", [this](const TiXmlElement* node) {
            const CString item = GetXmlElementText(node);
            if (!item.IsEmpty())
                Select(item);
        });

    const TiXmlElement* list = FindXmlElement("dataset.abstractionlist", document);
    for (const TiXmlElement* entry = list ? list->FirstChildElement("abstraction") : NULL; entry;
         entry = entry->NextSiblingElement("abstraction")) {
        const CString package = FromUtf8(entry->Attribute("pkg"));
        if (package == L"sysstate://System State") {
            Select(L"System State");
            break;
        }
        if (!package.IsEmpty())
            Select(package);
    }
    return true;
}
