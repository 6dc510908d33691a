// oscdimg.exe of the deployment kit: writes an ISO 9660 image of a folder tree, with Joliet names
// (-n: the full Unicode names beside the 8.3-style primary names) and, with -b<file>, an El
// Torito boot catalog whose default entry loads that file without emulation.
//
//   oscdimg [-n] [-b<boot sector file>] [-l<volume label>] <source folder> <target file>
//
// Layout: system area (sectors 0-15), primary descriptor (16), boot record (17, with -b), Joliet
// descriptor (with -n), terminator; the boot catalog; the path tables (type L and M of each
// tree); the directories of the primary tree, then of the Joliet tree; the boot file; the files'
// data, shared by both trees.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include "KitTool.h"

using namespace winpe;

namespace {

// Positions in the image are counted in these sectors, and what is written is padded to a whole
// number of them.
const uint32_t kSector = 2048;

// One file or folder of the source, used by both trees. A node owns its children; parent is a
// plain back pointer, null only for the root. ReadTree fills the source fields, SetNames the
// identifiers, Levels the numbers, and Body the sector positions, in that order.
struct Node
{
    std::wstring name;         // as in the source
    bool folder = false;
    uint64_t size = 0;
    FILETIME written = {};
    std::wstring source;       // full path
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
    // Stays 0 for an empty file, which takes up no sector.
    uint32_t dataAt = 0;       // a file's first sector
    // per tree (0 primary, 1 Joliet)
    std::string id[2];         // the identifier bytes
    // Both must be final before any directory is written, because the records of parents and
    // subfolders quote them.
    uint32_t dirAt[2] = {}, dirSize[2] = {};
    // Counts from 1, which is the root; PathTable writes it as the parent reference of the
    // subfolders.
    uint16_t number[2] = {};   // path table number
};

// Stores the value little-endian, then big-endian: 2048 (0x0800) becomes 00 08 08 00. The caller's
// buffer must reach at least at + 4.
void Put16Both(std::vector<unsigned char>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}

void Put32Le(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put32Be(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

// Takes eight bytes: 0x12345678 becomes 78 56 34 12 12 34 56 78.
void Put32Both(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    Put32Le(b, at, v);
    Put32Be(b, at + 4, v);
}

// Two bytes for each UTF-16 unit, high byte first, so "A" becomes 00 41 and the result is twice as
// long as the text.
std::string Ucs2Be(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s) {
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

// A primary identifier: d-characters (A-Z, 0-9, _), a file gets "NAME.EXT;1".
std::string DChars(const std::wstring& s, size_t max)
{
    std::string out;
    for (wchar_t c : s) {
        if (out.size() >= max)
            break;
        // Raising the case first keeps lower-case letters; what is still outside the set turns
        // into an underscore, so "read-me" becomes "READ_ME".
        const wchar_t u = static_cast<wchar_t>(towupper(c));
        out.push_back((u >= L'A' && u <= L'Z') || (u >= L'0' && u <= L'9') ? static_cast<char>(u) : '_');
    }
    return out;
}

// Attempt 0 gives the plain short name and higher attempts add a tag: "readme.html" is
// "README.HTM;1", then "README~1.HTM;1". A file without an extension keeps the dot, as in
// "LICENSE.;1".
std::string PrimaryName(const Node& n, int attempt)
{
    std::wstring base = n.name, ext;
    if (!n.folder) {
        // Only the last dot splits a file name: "a.b.txt" becomes "A_B.TXT;1". A folder name is
        // not split, so "v1.2" becomes "V1_2".
        const size_t dot = base.find_last_of(L'.');
        if (dot != std::wstring::npos) {
            ext = base.substr(dot + 1);
            base = base.substr(0, dot);
        }
    }
    std::string b = DChars(base, 8), e = DChars(ext, 3);
    if (attempt > 0) {
        const std::string tag = "~" + std::to_string(attempt);
        // The base gives up as many characters as the tag needs, so the result stays within 8:
        // with "~10" at most 5 remain.
        b = b.substr(0, 8 - std::min<size_t>(8, tag.size())) + tag;
    }
    if (n.folder)
        return b;
    return b + "." + e + ";1";
}

// Raises the attempt until the primary identifier is free within this folder; the same name may
// occur again in another folder. It must run before Levels, which sorts by these identifiers.
void SetNames(Node& folder, bool joliet)
{
    std::map<std::string, bool> used;
    for (auto& c : folder.children) {
        for (int attempt = 0;; ++attempt) {
            const std::string id = PrimaryName(*c, attempt);
            if (!used.count(id)) {
                used[id] = true;
                c->id[0] = id;
                break;
            }
        }
        if (joliet) {
            // 64 characters become 128 bytes, so even with the version suffix the record length
            // (33 + 132 + 1 = 166) fits its single byte.
            std::wstring name = c->name.substr(0, 64);
            // The suffix is ";1" in big-endian UCS-2. The explicit length 4 is needed because the
            // text contains zero bytes, and the octal escape ends after three digits, leaving "1"
            // as a character of its own.
            c->id[1] = Ucs2Be(name) + (c->folder ? "" : std::string("\0;\0001", 4));
        }
        if (c->folder)
            SetNames(*c, joliet);
    }
}

// Reads depth first below folder.source, which the caller must have set. A folder that cannot be
// read ends the program, so no image is made from part of a tree.
void ReadTree(Node& folder)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder.source + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        Fail(::GetLastError(), L"The folder " + folder.source + L" could not be read.");
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        auto n = std::make_unique<Node>();
        n->name = fd.cFileName;
        n->folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        n->size = n->folder ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        n->written = fd.ftLastWriteTime;
        n->source = folder.source + L"\\" + fd.cFileName;
        n->parent = &folder;
        // A directory record holds the size in 32 bits, so 4294967295 bytes is the most a file can
        // have.
        if (n->size > 0xFFFFFFFFull)
            Fail(ERROR_FILE_TOO_LARGE, L"The file " + n->source + L" is larger than one extent can hold.");
        // A link to a folder stays in the image as an empty directory; entering it could leave the
        // source or loop.
        if (n->folder && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            ReadTree(*n);
        // Moving the pointer leaves the node where it is, so the parent pointers its children
        // already hold remain valid.
        folder.children.push_back(std::move(n));
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

// Sorts the children in place, so after both trees are done they stand in the order of the one
// sorted last.
void SortTree(Node& folder, int tree)
{
    std::sort(folder.children.begin(), folder.children.end(),
              [tree](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) { return a->id[tree] < b->id[tree]; });
    for (auto& c : folder.children) {
        if (c->folder)
            SortTree(*c, tree);
    }
}

// The folders of a tree in path-table order: by level, within a level by parent number, then by
// identifier (the children are sorted already).
std::vector<Node*> Levels(Node& root, int tree)
{
    SortTree(root, tree);
    std::vector<Node*> order{ &root };
    // The list grows while it is walked, which gives the breadth-first order. An index is used
    // because push_back may move the elements and would invalidate an iterator.
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->number[tree] = static_cast<uint16_t>(i + 1);
        for (auto& c : order[i]->children) {
            if (c->folder)
                order.push_back(c.get());
        }
    }
    return order;
}

// Seven bytes with the year counted from 1900, so 2024 is stored as 124. The last byte is the
// offset from UTC, and FileTimeToSystemTime already gives UTC.
void DateTime7(unsigned char* p, const FILETIME& ft)
{
    SYSTEMTIME st = {};
    ::FileTimeToSystemTime(&ft, &st);
    p[0] = static_cast<unsigned char>(st.wYear >= 1900 ? st.wYear - 1900 : 0);
    p[1] = static_cast<unsigned char>(st.wMonth);
    p[2] = static_cast<unsigned char>(st.wDay);
    p[3] = static_cast<unsigned char>(st.wHour);
    p[4] = static_cast<unsigned char>(st.wMinute);
    p[5] = static_cast<unsigned char>(st.wSecond);
    p[6] = 0;
}

// Builds one directory record. Its length depends only on the identifier, which lets Body measure
// directories before the sector numbers are known.
std::vector<unsigned char> Record(const std::string& id, uint32_t at, uint32_t size, bool folder, const FILETIME& ft)
{
    // Records must have an even length: a 1-byte identifier gives 34, while a 12-byte one gives 45
    // and gets a padding byte to make 46.
    const size_t length = 33 + id.size() + ((id.size() % 2 == 0) ? 1 : 0);
    std::vector<unsigned char> r(length, 0);
    r[0] = static_cast<unsigned char>(length);
    Put32Both(r, 2, at);
    Put32Both(r, 10, size);
    DateTime7(&r[18], ft);
    r[25] = folder ? 2 : 0;
    Put16Both(r, 28, 1);
    r[32] = static_cast<unsigned char>(id.size());
    memcpy(&r[33], id.data(), id.size());
    return r;
}

// A directory's records, laid into sectors (a record never crosses a sector's end).
std::vector<unsigned char> Directory(const Node& dir, int tree)
{
    std::vector<std::vector<unsigned char>> records;
    // The root has no parent and names itself in its ".." record.
    const Node& parent = dir.parent ? *dir.parent : dir;
    // The identifiers of "." and ".." are the single bytes 0 and 1; they come first, ahead of the
    // sorted children.
    records.push_back(Record(std::string(1, '\0'), dir.dirAt[tree], dir.dirSize[tree], true, dir.written));
    records.push_back(Record(std::string(1, '\1'), parent.dirAt[tree], parent.dirSize[tree], true, parent.written));
    std::vector<const Node*> children;
    for (const auto& c : dir.children)
        children.push_back(c.get());
    // Sorts its own list of pointers because the children may be in the other tree's order by now.
    std::sort(children.begin(), children.end(), [tree](const Node* a, const Node* b) { return a->id[tree] < b->id[tree]; });
    for (const Node* c : children) {
        if (c->folder)
            records.push_back(Record(c->id[tree], c->dirAt[tree], c->dirSize[tree], true, c->written));
        else
            records.push_back(Record(c->id[tree], c->dataAt, static_cast<uint32_t>(c->size), false, c->written));
    }
    std::vector<unsigned char> out;
    for (const auto& r : records) {
        const size_t used = out.size() % kSector;
        // With 2000 bytes used in the sector, a 60-byte record would cross its end, so 48 zero
        // bytes are added and the record starts the next sector.
        if (used + r.size() > kSector)
            out.resize(out.size() + (kSector - used), 0);
        out.insert(out.end(), r.begin(), r.end());
    }
    // The size is a whole number of sectors, at least one since "." and ".." are present, so Body
    // can divide it by kSector without a remainder.
    out.resize((out.size() + kSector - 1) / kSector * kSector, 0);
    return out;
}

// Rounds up: 0 bytes need 0 sectors, 2048 need 1 and 2049 need 2.
uint32_t Sectors(uint64_t bytes)
{
    return static_cast<uint32_t>((bytes + kSector - 1) / kSector);
}

// Relies on the order and numbers set by Levels, because an entry refers to its parent by position
// in this list. The two byte orders differ in content but not in size.
std::vector<unsigned char> PathTable(const std::vector<Node*>& order, int tree, bool bigEndian)
{
    std::vector<unsigned char> t;
    for (const Node* n : order) {
        // The root's identifier is one zero byte, so its entry takes 8 + 1 + 1 padding = 10 bytes.
        const std::string id = n->parent ? n->id[tree] : std::string(1, '\0');
        std::vector<unsigned char> e(8 + id.size() + (id.size() % 2), 0);
        e[0] = static_cast<unsigned char>(id.size());
        // The root counts as its own parent, number 1.
        const uint16_t parent = n->parent ? n->parent->number[tree] : 1;
        if (bigEndian) {
            Put32Be(e, 2, n->dirAt[tree]);
            e[6] = static_cast<unsigned char>(parent >> 8);
            e[7] = static_cast<unsigned char>(parent);
        } else {
            Put32Le(e, 2, n->dirAt[tree]);
            e[6] = static_cast<unsigned char>(parent);
            e[7] = static_cast<unsigned char>(parent >> 8);
        }
        memcpy(&e[8], id.data(), id.size());
        t.insert(t.end(), e.begin(), e.end());
    }
    return t;
}

// Fills the field with spaces, as 00 20 pairs for UCS-2, then lays the text over its start; longer
// text is cut at the field's end. In an odd field of 37 bytes the last filler byte is 0.
void PadText(std::vector<unsigned char>& b, size_t at, size_t length, const std::string& text, bool ucs2)
{
    for (size_t i = 0; i < length; ++i)
        b[at + i] = (ucs2 && i % 2 == 0) ? 0 : ' ';
    memcpy(&b[at], text.data(), std::min(length, text.size()));
}

void DecDate(std::vector<unsigned char>& b, size_t at, const SYSTEMTIME* st)
{
    // Sixteen digits and the terminating zero that snprintf writes; only the digits are copied.
    char text[17];
    if (st)
        snprintf(text, sizeof(text), "%04u%02u%02u%02u%02u%02u00", st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute,
                 st->wSecond);
    else
        memcpy(text, "0000000000000000", 16);
    memcpy(&b[at], text, 16);
    b[at + 16] = 0;
}

struct TreeLayout
{
    std::vector<Node*> order;
    uint32_t lTable = 0, mTable = 0, tableSize = 0;
    std::vector<unsigned char> l, m;
};

// Builds the descriptor of one tree, type 1 for primary and 2 for Joliet. The root's position and
// size, the table positions and the total must be settled before the call.
std::vector<unsigned char> Descriptor(int type, const Node& root, int tree, const TreeLayout& t, uint32_t totalSectors,
                                      const std::wstring& label)
{
    std::vector<unsigned char> d(kSector, 0);
    d[0] = static_cast<unsigned char>(type);
    memcpy(&d[1], "CD001", 5);
    d[6] = 1;
    const bool ucs2 = tree == 1;
    PadText(d, 8, 32, ucs2 ? Ucs2Be(L"WIN32") : std::string("WIN32"), ucs2);
    // Both forms fill at most 32 bytes: 16 characters of two bytes, or 32 of one.
    PadText(d, 40, 32, ucs2 ? Ucs2Be(label.substr(0, 16)) : DChars(label, 32), ucs2);
    Put32Both(d, 80, totalSectors);
    if (ucs2)
        memcpy(&d[88], "%/E", 3);  // UCS-2 level 3
    Put16Both(d, 120, 1);
    Put16Both(d, 124, 1);
    Put16Both(d, 128, static_cast<uint16_t>(kSector));
    Put32Both(d, 132, t.tableSize);
    Put32Le(d, 140, t.lTable);
    Put32Be(d, 148, t.mTable);
    const std::vector<unsigned char> r = Record(std::string(1, '\0'), root.dirAt[tree], root.dirSize[tree], true, root.written);
    // The root's record has a 1-byte identifier and so is exactly 34 bytes, the room it has here.
    memcpy(&d[156], r.data(), 34);
    for (size_t at : { 190u, 318u, 446u, 574u })
        PadText(d, at, 128, ucs2 ? Ucs2Be(at == 574 ? L"OSCDIMG" : L"") : std::string(at == 574 ? "OSCDIMG" : ""), ucs2);
    for (size_t at : { 702u, 739u, 776u })
        PadText(d, at, 37, "", ucs2);
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    DecDate(d, 813, &now);
    DecDate(d, 830, &now);
    DecDate(d, 847, NULL);
    DecDate(d, 864, &now);
    d[881] = 1;
    return d;
}

// Owns the image file while it is written. Unless Finish has succeeded, the destructor deletes the
// file, so a Failure thrown midway leaves no broken image behind.
class Output
{
public:
    explicit Output(const std::wstring& path) : m_path(path)
    {
        // Replaces an existing file and shares it with no one while it is open.
        m_h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (m_h == INVALID_HANDLE_VALUE)
            Fail(::GetLastError(), L"The image " + path + L" could not be created.");
    }
    ~Output()
    {
        if (m_h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_h);
            if (!m_done)
                ::DeleteFileW(m_path.c_str());
        }
    }
    // Writes at an absolute sector, so the parts may come in any order. The data should fill whole
    // sectors, as nothing is padded here.
    void At(uint32_t sector, const std::vector<unsigned char>& data)
    {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(sector) * kSector;
        DWORD written = 0;
        // A short write can leave no error code, in which case ERROR_WRITE_FAULT stands in for it.
        if (!::SetFilePointerEx(m_h, li, NULL, FILE_BEGIN) ||
            (!data.empty() && (!::WriteFile(m_h, data.data(), static_cast<DWORD>(data.size()), &written, NULL) || written != data.size())))
            Fail(::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT, L"The image " + m_path + L" could not be written.");
    }
    // Copies exactly size bytes, the length ReadTree saw and the layout was planned for, in pieces
    // of up to 1 MiB (512 sectors).
    void CopyFile(uint32_t sector, const std::wstring& source, uint64_t size)
    {
        HANDLE in = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (in == INVALID_HANDLE_VALUE)
            Fail(::GetLastError(), L"The file " + source + L" could not be read.");
        std::vector<unsigned char> buffer(1024 * 1024);
        uint64_t done = 0;
        uint32_t at = sector;
        while (done < size) {
            DWORD got = 0;
            if (!::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL) || got == 0)
                break;
            // If the file has grown since it was listed, the extra bytes are dropped so they
            // cannot run into the next file's sectors.
            got = static_cast<DWORD>(std::min<uint64_t>(got, size - done));
            std::vector<unsigned char> part(buffer.begin(), buffer.begin() + got);
            // Fills the last sector with zeros: a 5000-byte file is written as 6144 bytes, 3
            // sectors.
            part.resize(Sectors(got) * kSector, 0);
            At(at, part);
            at += Sectors(got);
            done += got;
        }
        ::CloseHandle(in);
        // A file that became shorter ends the loop early, and its record would then promise bytes
        // that are not there.
        if (done != size)
            Fail(ERROR_READ_FAULT, L"The file " + source + L" changed while it was written.");
    }
    // Sets the file's length to match the total in the descriptors. Call it last, since it also
    // marks the image to be kept.
    void Finish(uint32_t totalSectors)
    {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(totalSectors) * kSector;
        if (!::SetFilePointerEx(m_h, li, NULL, FILE_BEGIN) || !::SetEndOfFile(m_h))
            Fail(::GetLastError(), L"The image " + m_path + L" could not be completed.");
        m_done = true;
    }

private:
    std::wstring m_path;
    HANDLE m_h = INVALID_HANDLE_VALUE;
    bool m_done = false;
};

// Lists the files depth first; Body gives out data sectors in this order and later copies in it
// too.
void Files(Node& folder, std::vector<Node*>* files)
{
    for (auto& c : folder.children) {
        if (c->folder)
            Files(*c, files);
        else
            files->push_back(c.get());
    }
}

// Plans first and writes after: reads the tree, names and orders it, gives each part its sectors,
// and only then creates the image. Errors in the arguments, the boot file or the source tree
// therefore leave an existing target untouched.
int Body(const Arguments& args)
{
    bool joliet = false;
    std::wstring boot, label = L"CD_ROM";
    std::vector<std::wstring> plain;
    // Goes through All rather than Plain because only "-" starts an option here; Plain would drop
    // a path that begins with "/".
    for (const std::wstring& a : args.All()) {
        if (a.size() >= 2 && a[0] == L'-') {
            const wchar_t o = static_cast<wchar_t>(towlower(a[1]));
            // -n must stand alone, so "-nt" is refused as unknown, while -b and -l take the rest
            // of the argument as their value.
            if (o == L'n' && a.size() == 2)
                joliet = true;
            else if (o == L'b')
                boot = a.substr(2);
            else if (o == L'l')
                label = a.substr(2);
            else if (o == L'h' || o == L'o' || o == L'm')
                ;  // hidden files, optimisation and size checks: nothing to do here
            else
                Fail(ERROR_INVALID_PARAMETER, L"Unknown option " + a + L".");
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() != 2)
        Fail(ERROR_INVALID_PARAMETER, L"Usage: oscdimg [-n] [-b<boot file>] [-l<label>] <source folder> <target file>");
    Node root;
    root.folder = true;
    root.source = FullPath(plain[0]);
    const std::wstring target = FullPath(plain[1]);
    if (!IsFolder(root.source))
        Fail(ERROR_PATH_NOT_FOUND, L"The source folder " + root.source + L" was not found.");
    WIN32_FILE_ATTRIBUTE_DATA rootData = {};
    ::GetFileAttributesExW(root.source.c_str(), GetFileExInfoStandard, &rootData);
    root.written = rootData.ftLastWriteTime;
    std::vector<unsigned char> bootData;
    if (!boot.empty()) {
        HANDLE h = ::CreateFileW(boot.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (h == INVALID_HANDLE_VALUE)
            Fail(::GetLastError(), L"The boot sector file " + boot + L" could not be opened.");
        bootData.resize(64 * 1024);
        DWORD got = 0;
        ::ReadFile(h, bootData.data(), static_cast<DWORD>(bootData.size()), &got, NULL);
        ::CloseHandle(h);
        // A failed read leaves got at 0 and ends here too. The boot catalog counts in 512-byte
        // units, so 1000 bytes could not be described.
        if (got == 0 || got % 512 != 0)
            Fail(ERROR_INVALID_DATA, L"The boot sector file " + boot + L" is not a whole number of 512-byte sectors.");
        bootData.resize(got);
    }
    ReadTree(root);
    SetNames(root, joliet);
    const int trees = joliet ? 2 : 1;
    TreeLayout layout[2];
    for (int t = 0; t < trees; ++t)
        layout[t].order = Levels(root, t);

    // Sectors: descriptors from 16, then the boot catalog.
    uint32_t next = 16;
    const uint32_t primaryAt = next++;
    // 0 stands for "not present" here and for the Joliet descriptor and the catalog; real
    // positions start at 16. With both options the order is 16 primary, 17 boot record, 18 Joliet,
    // 19 terminator, 20 catalog.
    const uint32_t bootRecordAt = bootData.empty() ? 0 : next++;
    const uint32_t jolietAt = joliet ? next++ : 0;
    const uint32_t terminatorAt = next++;
    const uint32_t catalogAt = bootData.empty() ? 0 : next++;
    // Path tables: their size does not depend on where the directories go.
    for (int t = 0; t < trees; ++t) {
        // Measured with directory positions still 0, which is fine as only the length is used; the
        // tables are built again once the positions are known.
        layout[t].tableSize = static_cast<uint32_t>(PathTable(layout[t].order, t, false).size());
        layout[t].lTable = next;
        next += Sectors(layout[t].tableSize);
        layout[t].mTable = next;
        next += Sectors(layout[t].tableSize);
    }
    // Directories: their sizes first (a record's size does not depend on the numbers in it).
    for (int t = 0; t < trees; ++t) {
        for (Node* n : layout[t].order)
            n->dirSize[t] = static_cast<uint32_t>(Directory(*n, t).size());
        // Sectors are given out in path-table order, after the sizes of the whole tree are known.
        for (Node* n : layout[t].order) {
            n->dirAt[t] = next;
            next += n->dirSize[t] / kSector;
        }
    }
    const uint32_t bootAt = next;
    // Without a boot file this adds nothing, and the first file's data starts at bootAt.
    next += Sectors(bootData.size());
    std::vector<Node*> files;
    Files(root, &files);
    for (Node* f : files) {
        // An empty file gets position 0 and moves next by nothing.
        f->dataAt = f->size ? next : 0;
        next += Sectors(f->size);
    }
    const uint32_t total = next;

    Output out(target);
    out.At(0, std::vector<unsigned char>(16 * kSector, 0));
    out.At(primaryAt, Descriptor(1, root, 0, layout[0], total, label));
    if (bootRecordAt) {
        std::vector<unsigned char> d(kSector, 0);
        memcpy(&d[1], "CD001", 5);
        d[6] = 1;
        memcpy(&d[7], "EL TORITO SPECIFICATION", 23);
        // The boot record leads to the catalog, and the catalog's default entry leads to the boot
        // file at bootAt.
        Put32Le(d, 71, catalogAt);
        out.At(bootRecordAt, d);
        std::vector<unsigned char> c(kSector, 0);
        c[0] = 1;    // validation entry, platform 0 (x86)
        memcpy(&c[4], "Microsoft Corporation", 21);
        c[30] = 0x55;
        c[31] = 0xAA;
        uint16_t sum = 0;
        // The 16 little-endian words of the validation entry must add up to 0 modulo 0x10000. With
        // the checksum field still 0 they add up to 0xB6B4, so 0x494C is stored, as 4C 49.
        for (int i = 0; i < 32; i += 2)
            sum = static_cast<uint16_t>(sum + (c[i] | (c[i + 1] << 8)));
        const uint16_t check = static_cast<uint16_t>(0x10000 - sum);
        c[28] = static_cast<unsigned char>(check);
        c[29] = static_cast<unsigned char>(check >> 8);
        c[32] = 0x88;  // bootable, no emulation, load segment 0 (0x7C0)
        // The number of 512-byte units to load, not of 2048-byte sectors: a 2048-byte boot file
        // gives 4.
        const uint16_t count = static_cast<uint16_t>(bootData.size() / 512);
        c[38] = static_cast<unsigned char>(count);
        c[39] = static_cast<unsigned char>(count >> 8);
        Put32Le(c, 40, bootAt);
        out.At(catalogAt, c);
    }
    if (jolietAt)
        out.At(jolietAt, Descriptor(2, root, 1, layout[1], total, label));
    std::vector<unsigned char> term(kSector, 0);
    term[0] = 255;
    memcpy(&term[1], "CD001", 5);
    term[6] = 1;
    out.At(terminatorAt, term);
    for (int t = 0; t < trees; ++t) {
        // Built again because the first pass served only for the size; now the directory positions
        // are filled in.
        std::vector<unsigned char> l = PathTable(layout[t].order, t, false), m = PathTable(layout[t].order, t, true);
        l.resize(Sectors(l.size()) * kSector, 0);
        m.resize(Sectors(m.size()) * kSector, 0);
        out.At(layout[t].lTable, l);
        out.At(layout[t].mTable, m);
        for (Node* n : layout[t].order)
            out.At(n->dirAt[t], Directory(*n, t));
    }
    if (!bootData.empty()) {
        // Padded only now, after the count in the catalog was taken from the real length.
        bootData.resize(Sectors(bootData.size()) * kSector, 0);
        out.At(bootAt, bootData);
    }
    for (Node* f : files) {
        // Empty files have no sector of their own, and their position 0 would point into the
        // system area.
        if (f->size)
            out.CopyFile(f->dataAt, f->source, f->size);
    }
    // Reached only if each write before it succeeded, since a failure throws out of Body.
    out.Finish(total);
    Print(L"Image " + target + L": " + std::to_wstring(files.size()) + L" files, " + std::to_wstring(total) + L" sectors.");
    Print(L"Done.");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Print(L"CD-ROM and DVD-ROM image maker");
    // Body's failures become a message and an exit code here, after the Output object has been
    // destroyed and an unfinished image removed.
    return Run(L"oscdimg", Body, argc, argv);
}
