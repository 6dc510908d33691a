// The engine's devices: the local folder device of the data folder, folder devices on local
// drives and network shares, and the online, FTP and web stores, which this engine keeps in
// folders of its own.
#include "EngineCore.h"
#include "EngineIds.h"
#include "EngineText.h"
#include "remote/RemoteMedium.h"
#include "Vyxw32sup.h"
#include "VyxUtils.h"

#include <stdlib.h>

namespace vyxeng {

namespace {

// Keeps the engine's device records in the devices table and translates between them, the caller's
// structures and "Key=Value" device data. Adding or changing a device parses the data, takes out
// the name and folder, checks the rest and stores what is left as the record's extra text. The
// checks that reach folders or servers run before m_dbLock is taken, and the change event is
// posted after it is released. The table of kinds below decides whether a type is named by its
// folder or is a store whose folder the engine chooses.
struct DeviceKind
{
    int devtype;
    const wchar_t* cls;
    const wchar_t* typeName;  // as JbrSdsGetAddDeviceTypes lists it
    const wchar_t* model;
    bool folderDevice;        // named by its folder; else a store kept in the data folder
};

// FillAddTypes lists the types in this order. The class text is stored with each added device, and
// ReadDevice compares it to recognise old FTP records.
const DeviceKind kKinds[] = {
    {JBR_DEVTYPE_FOLDER, L"disk://", L"Folder", L"Folder", true},
    {JBR_DEVTYPE_NETWORK, L"ntwk://", L"Network folder", L"Network folder", true},
    {JBR_DEVTYPE_ONLINE, L"vlwb://", L"Online backup", L"Online backup store", false},
    {JBR_DEVTYPE_FTP, L"ftpp://", L"FTP server", L"FTP store", false},
    {JBR_DEVTYPE_WEB, L"webp://", L"Web storage", L"Web store", false},
};

// Gives null for a type outside the table. ResolveUnit and PutDeviceData then answer
// JBR_E_NOT_SUPPORTED, while FillDevice goes on with the store flags and an empty model.
const DeviceKind* KindOf(int devtype)
{
    for (const DeviceKind& k : kKinds)
        if (k.devtype == devtype)
            return &k;
    return nullptr;
}

// Deleting and configuring are left out here because FillDevice adds them for folder devices that
// are not built in.
const DWORD kFolderFlags = JBR_DEVFLAG_MEDIA_NAMES | JBR_DEVFLAG_IDENTITY | JBR_DEVFLAG_ERASE | JBR_DEVFLAG_ERASE_QUICK |
                           JBR_DEVFLAG_ERASE_FULL | JBR_DEVFLAG_FORMAT | JBR_DEVFLAG_IMPORT | JBR_DEVFLAG_COPY |
                           JBR_DEVFLAG_COPY_BROWSE | JBR_DEVFLAG_COPY_FOLDERS | JBR_DEVFLAG_RESTORE_BROWSE |
                           JBR_DEVFLAG_BACKUP | JBR_DEVFLAG_BACKUP_BROWSE | JBR_DEVFLAG_BACKUP_FOLDERS | JBR_DEVFLAG_WIZARD;
const DWORD kStoreFlags = JBR_DEVFLAG_IDENTITY | JBR_DEVFLAG_ERASE | JBR_DEVFLAG_ERASE_QUICK | JBR_DEVFLAG_ERASE_FULL |
                          JBR_DEVFLAG_DELETE | JBR_DEVFLAG_DELETE_OBJECTS | JBR_DEVFLAG_RESTORE_BROWSE |
                          JBR_DEVFLAG_BACKUP | JBR_DEVFLAG_BACKUP_BROWSE | JBR_DEVFLAG_BACKUP_FOLDERS | JBR_DEVFLAG_WIZARD;
// Kept apart from kStoreFlags because FillDevice grants copying to FTP and web stores but not to
// the online store.
const DWORD kCopyStoreFlags = JBR_DEVFLAG_COPY | JBR_DEVFLAG_COPY_BROWSE | JBR_DEVFLAG_COPY_FOLDERS;

// The number alone does not mark an old FTP record: ReadDevice also requires the FTP class, so a
// record of another class keeps its type.
const int kEarlierFtpType = 11;

// Columns are taken by position, so this order and the column list in kDeviceColumns must change
// together.
DeviceRecord ReadDevice(CSqlStmt& q)
{
    DeviceRecord d;
    d.number = static_cast<DWORD>(q.Int(0));
    d.stamp = static_cast<ULONGLONG>(q.Int(1));
    d.devtype = static_cast<int>(q.Int(2));
    d.cls = q.Text(3);
    // An FTP store of an earlier version, stored with the number it had then.
    if (d.devtype == kEarlierFtpType && SameText(d.cls, L"ftpp://"))
        d.devtype = JBR_DEVTYPE_FTP;
    d.name = q.Text(4);
    d.folder = q.Text(5);
    d.extra = q.Text(6);
    d.builtIn = q.Int(7) != 0;
    d.created = q.Int(8);
    return d;
}

// Callers append their own clause, which has to begin with a space because this text ends without
// one.
const char kDeviceColumns[] = "SELECT number, stamp, devtype, class, name, folder, extra, builtin, created FROM devices";

// Joins two 32-bit random numbers into one stamp: 1 and 2 give 0x0000000100000002. Zero is
// replaced by 1, so a stamp is never zero. The stamp goes into the device's id, which lets
// ResolveDevice refuse an id made for another device that had the same number.
ULONGLONG NewStamp()
{
    unsigned int a = 0, b = 0;
    rand_s(&a);
    rand_s(&b);
    ULONGLONG stamp = (static_cast<ULONGLONG>(a) << 32) | b;
    return stamp ? stamp : 1;
}

// "Key=Value" lines of device data, in order.
struct DataLine
{
    std::wstring key, value;
};

// Splits the text into lines and cuts each at its first equals sign, so "Path=a=b" has the key
// "Path" and the value "a=b". Empty lines are skipped and a value may be empty, but one line
// without a key or an equals sign refuses the whole text. Keys and values are not trimmed.
DWORD ParseDeviceData(const JBR_DEVICE_DATA* data, std::vector<DataLine>& lines)
{
    lines.clear();
    if (!data)
        return JBR_E_INVALID_ARGUMENT;
    const wchar_t* text = JbrGetDeviceDataText(data);
    if (!text)
        return JBR_E_INVALID_ARGUMENT;
    for (const std::wstring& line : SplitTextLines(text)) {
        if (!line.empty()) {
            const size_t eq = line.find(L'=');
            if (eq == std::wstring::npos || eq == 0)
                return JBR_E_INVALID_ARGUMENT;
            DataLine l;
            l.key = line.substr(0, eq);
            l.value = line.substr(eq + 1);
            bool replaced = false;
            // A repeated key keeps its first place and takes the last value, so each key occurs
            // once in the result. TakeValue relies on this when it removes just the first match.
            for (DataLine& old : lines)
                if (SameText(old.key, l.key)) {
                    old.value = l.value;
                    replaced = true;
                }
            if (!replaced)
                lines.push_back(l);
        }
    }
    return ERROR_SUCCESS;
}

// Removes the line it finds, so that whatever the callers have not taken can be stored as the
// device's extra text. The value is left as it was when the key is absent.
bool TakeValue(std::vector<DataLine>& lines, const wchar_t* key, std::wstring& value)
{
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (SameText(it->key, key)) {
            value = it->value;
            lines.erase(it);
            return true;
        }
    return false;
}

// Every line ends with a line break, the last one too, and no lines give an empty text. The result
// can be put straight after other lines, as GetDeviceData does.
std::wstring JoinLines(const std::vector<DataLine>& lines)
{
    std::wstring text;
    for (const DataLine& l : lines)
        text += l.key + L"=" + l.value + L"\n";
    return text;
}

// Accepts 1 to 99 characters that are not all spaces. Slashes are refused because the name may
// stand as the first part of a unit path, where UnitNames compares it with a single path element.
bool IsStoreName(const std::wstring& name)
{
    if (name.empty() || name.size() >= 100 || name.find_first_of(L"\\/") != std::wstring::npos)
        return false;
    for (wchar_t c : name)
        if (c < 0x20)
            return false;
    return name.find_first_not_of(L' ') != std::wstring::npos;
}

// A folder for a folder device of a type: its full path, which must exist; the device's name.
DWORD CheckDeviceFolder(int devtype, const std::wstring& given, std::wstring& folder)
{
    if (given.empty())
        return JBR_E_INVALID_ARGUMENT;
    folder = FullPath(given);
    if (folder.empty())
        return JBR_E_INVALID_ARGUMENT;
    // The path has to suit the type: a network device needs a network path and a folder device a
    // drive path. A share given for a folder device is refused even when it exists.
    if (devtype == JBR_DEVTYPE_NETWORK ? !IsNetworkPath(folder) : !IsDrivePath(folder))
        return JBR_E_INVALID_ARGUMENT;
    if (folder.size() >= 100)
        return JBR_E_TEXT_TOO_LONG;  // a folder device is named by its folder
    if (!FolderExists(folder))
        return JBR_E_FOLDER_NOT_FOUND;
    return ERROR_SUCCESS;
}

// A remote store's lines before they are saved: a password given in clear is stored in its
// encoded form only, and a store that names a server is saved only once its server answers
// (logs in and has or makes the store's folder).
DWORD CheckStoreLines(int devtype, std::vector<DataLine>& lines)
{
    // Passwords are replaced inside the caller's lines, so the extra text must be joined after
    // this function has run, or it would hold them in clear.
    for (DataLine& l : lines) {
        if (!SameText(l.key, L"Password") || l.value.empty())
            continue;
        if (l.value.compare(0, 4, L"dp1:") == 0 || l.value.compare(0, 4, L"dp2:") == 0) {
            // Already in the encoded form: kept as it is when it reads back, refused when damaged.
            const std::string encoded(l.value.begin(), l.value.end());
            // The decoded text only shows whether the stored form reads back. The buffer is wiped
            // before the result is tested, so the refusal does not skip the wipe.
            std::vector<char> plain(4096, '\0');
            const DWORD rc = SvcDecodeSecret(encoded.c_str(), static_cast<DWORD>(plain.size()), plain.data());
            SecureZeroMemory(plain.data(), plain.size());
            if (rc != ERROR_SUCCESS)
                return JBR_E_INVALID_ARGUMENT;
            continue;
        }
        std::string plain(l.value.begin(), l.value.end());
        // A length of -1 makes the count include the closing null, so a password of three ASCII
        // letters needs 4 bytes.
        const int n = WideCharToMultiByte(CP_UTF8, 0, l.value.c_str(), -1, NULL, 0, NULL, NULL);
        plain.assign(static_cast<size_t>(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, l.value.c_str(), -1, &plain[0], n, NULL, NULL);
        std::vector<char> stored(4096, '\0');
        const DWORD rc = SvcEncodeSecret(plain.c_str(), static_cast<DWORD>(stored.size()), stored.data());
        // The wipes come before the result is tested, so they happen when the encoding fails as
        // well.
        SecureZeroMemory(&plain[0], plain.size());
        SecureZeroMemory(&l.value[0], l.value.size() * sizeof(wchar_t));
        if (rc != ERROR_SUCCESS)
            return JBR_E_INVALID_ARGUMENT;
        l.value = std::wstring(stored.data(), stored.data() + strlen(stored.data()));
    }
    const std::wstring text = JoinLines(lines);
    RemoteEndpoint endpoint;
    std::wstring why;
    DWORD rc = RemoteEndpointFromData(devtype, text, endpoint, why);
    if (rc == JBR_E_NOT_SUPPORTED) {
        // The same result has two meanings here. With a Server line present, even an empty one,
        // the error stands; without one the store is accepted and no connection is tried.
        bool named = false;
        for (const DataLine& l : lines)
            named = named || SameText(l.key, L"Server");
        return named ? rc : ERROR_SUCCESS;  // no server yet: saved, not usable until it has one
    }
    if (rc == ERROR_SUCCESS)
        rc = TestRemoteStore(endpoint, why);
    return rc;
}

// An empty Server value does not count as a server, so AddDevice starts no rebuild for it.
bool NamesServer(const std::vector<DataLine>& lines)
{
    for (const DataLine& l : lines)
        if (SameText(l.key, L"Server") && !l.value.empty())
            return true;
    return false;
}

} // namespace

// Brings the one built-in record in line with the current data folder, and inserts it when there
// is none. An update leaves the number and stamp alone, so ids already given out for the local
// device stay valid.
void CEngineCore::EnsureLocalDevice()
{
    const std::wstring folder = m_dataFolder + L"\\Devices\\Local";
    // The device is named by its folder, as every folder device; a data folder too deep for a
    // device name leaves it a plain name.
    const std::wstring name = folder.size() < 100 ? folder : L"Local Folder";
    std::lock_guard<std::mutex> guard(m_dbLock);
    CSqlTransaction t(m_db);
    CSqlStmt q(m_db, "SELECT number, folder, name FROM devices WHERE builtin = 1");
    if (q.Step()) {
        if (SameText(q.Text(1), folder) && q.Text(2) == name)
            return;
        // The number is read out before the reset, and the query is reset before the table it
        // reads is changed.
        const long long number = q.Int(0);
        q.Reset();
        // The data folder moved: the local device follows it.
        CSqlStmt u(m_db, "UPDATE devices SET folder = ?2, name = ?3, key = ?4 WHERE number = ?1");
        // The key is rewritten together with the name, because AddDevice and PutDeviceData look
        // for duplicates by key.
        u.Bind(1, number).Bind(2, folder).Bind(3, name).Bind(4, FoldKey(name));
        u.Run();
    } else {
        q.Reset();
        CSqlStmt a(m_db,
                   "INSERT INTO devices(stamp, devtype, class, name, key, folder, extra, builtin, created)"
                   " VALUES(?1, 0, 'disk://', ?2, ?3, ?4, '', 1, ?5)");
        a.Bind(1, static_cast<long long>(NewStamp())).Bind(2, name).Bind(3, FoldKey(name)).Bind(4, folder).Bind(5, Now());
        a.Run();
    }
    t.Commit();
}

// The result is a copy of the rows taken under the lock. Another thread may change or delete a
// device as soon as this returns.
std::vector<DeviceRecord> CEngineCore::Devices()
{
    std::vector<DeviceRecord> devices;
    std::lock_guard<std::mutex> guard(m_dbLock);
    CSqlStmt q(m_db, (std::string(kDeviceColumns) + " ORDER BY number").c_str());
    while (q.Step())
        devices.push_back(ReadDevice(q));
    return devices;
}

// The caller's record is written only when the device exists.
bool CEngineCore::GetDevice(DWORD number, DeviceRecord& device)
{
    std::lock_guard<std::mutex> guard(m_dbLock);
    CSqlStmt q(m_db, (std::string(kDeviceColumns) + " WHERE number = ?1").c_str());
    q.Bind(1, static_cast<long long>(number));
    if (!q.Step())
        return false;
    device = ReadDevice(q);
    return true;
}

// The number goes in twice and the stamp once. ResolveDevice checks all three, so a change here
// must be made there too.
SdsId CEngineCore::DeviceId(const DeviceRecord& device) const
{
    return MakeId(JBR_ID_DEVICE, device.number, device.stamp, device.number);
}

bool CEngineCore::IsFolderStoreDevice(const DeviceRecord& device) const
{
    return device.devtype == JBR_DEVTYPE_FTP || device.devtype == JBR_DEVTYPE_WEB;
}

// Finds a device from its handle: the top 8 bits must be the device tag and the low 24 hold the
// number, so the tag combined with 5 means device 5. The id is optional, but when one is given its
// kind, both numbers and its stamp must match the stored record.
DWORD CEngineCore::ResolveDevice(Instance instance, const SdsId* id, DeviceRecord& device)
{
    if ((instance.hHandle & 0xFF000000UL) != JBR_INSTANCE_DEVICE)
        return JBR_E_INVALID_HANDLE;
    const DWORD number = instance.hHandle & 0x00FFFFFFUL;
    if (!GetDevice(number, device))
        return JBR_E_UNKNOWN_DEVICE;
    if (id) {
        const IdLayout l = ReadId(*id);
        if (l.kind != JBR_ID_DEVICE || l.device != number || l.aux != number || l.row != device.stamp)
            return JBR_E_UNKNOWN_DEVICE;
    }
    return ERROR_SUCCESS;
}

// Everything is zeroed first, so a field that cannot be found out stays empty and is no reason to
// fail.
void CEngineCore::FillDevice(const DeviceRecord& device, JBR_DEVICE& out)
{
    ZeroMemory(&out, sizeof(out));
    const DeviceKind* kind = KindOf(device.devtype);
    out.hSDD.hHandle = JBR_INSTANCE_DEVICE | device.number;
    out.deviceId = DeviceId(device);
    CopyField(out.classId, device.cls);
    // The built-in device can be neither deleted nor configured. A type that is not in the table
    // takes the other branch and is described as a store.
    if (kind && kind->folderDevice)
        out.flags = kFolderFlags | (device.builtIn ? 0 : JBR_DEVFLAG_DELETE | JBR_DEVFLAG_CONFIGURE);
    else
        out.flags = kStoreFlags | JBR_DEVFLAG_CONFIGURE | (IsFolderStoreDevice(device) ? kCopyStoreFlags : 0);
    out.devtype = device.devtype;
    out.subtype = 0;
    CopyField(out.name, device.name);
    // -1 stands for unknown. It remains for remote stores and when the disk query below fails.
    out.totspace = -1;
    out.freespace = -1;
    CopyField(out.model, kind ? kind->model : L"");
    CopyField(out.manuf, L"Zelqtek");
    if (IsRemoteStore(device)) {
        // The servers do not tell their space: it stays unknown.
        RemoteEndpoint endpoint;
        std::wstring why;
        if (RemoteEndpointOf(device, endpoint, why) == ERROR_SUCCESS)
            CopyField(out.volume, endpoint.server);
        return;
    }
    ULARGE_INTEGER freeToCaller, total, freeTotal;
    std::wstring root = device.folder;
    // Windows requires the closing backslash when a network share is asked for its free space.
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    if (GetDiskFreeSpaceExW(root.c_str(), &freeToCaller, &total, &freeTotal)) {
        out.totspace = static_cast<LONGLONG>(total.QuadPart);
        // This figure respects the caller's disk quota, so it can be less than the free space of
        // the whole disk.
        out.freespace = static_cast<LONGLONG>(freeToCaller.QuadPart);
    }
    wchar_t volume[MAX_PATH] = L"";
    if (GetVolumePathNameW(root.c_str(), volume, MAX_PATH)) {
        wchar_t label[MAX_PATH] = L"", fs[MAX_PATH] = L"";
        DWORD serial = 0, maxName = 0, fsFlags = 0;
        if (GetVolumeInformationW(volume, label, MAX_PATH, &serial, &maxName, &fsFlags, fs, MAX_PATH)) {
            CopyField(out.volume, label[0] ? std::wstring(label) : std::wstring(volume));
            out.serial = serial;
            CopyField(out.filesys, fs);
        } else {
            CopyField(out.volume, volume);
        }
    }
}

DWORD CEngineCore::UnitNames(const DeviceRecord& device, const std::wstring& unit, std::vector<std::wstring>& names)
{
    // A store's unit is a path inside it, which may begin with the device's name.
    const DWORD rc = SplitObjectPath(unit, names);
    if (rc != ERROR_SUCCESS)
        return rc;
    // For a store named Office, the names Office and Sets come out as just Sets, the same as Sets
    // alone. Only the first name is dropped, so a folder inside the store may share its name.
    if (!names.empty() && SameText(names[0], device.name))
        names.erase(names.begin());
    // ResolveUnit appends these names to the store's folder one by one, so each has to be a single
    // plain file name.
    for (const std::wstring& n : names)
        if (!IsPlainFileName(n))
            return JBR_E_INVALID_ARGUMENT;
    return ERROR_SUCCESS;
}

// Turns a unit into a folder on disk. A folder device reads the unit as a full path that must suit
// its type and already exist, and an empty unit means the device's own folder. A store reads it as
// names below its folder, so an empty unit gives the store's folder itself.
DWORD CEngineCore::ResolveUnit(const DeviceRecord& device, const std::wstring& unit, std::wstring& folder)
{
    const DeviceKind* kind = KindOf(device.devtype);
    if (!kind)
        return JBR_E_NOT_SUPPORTED;
    if (kind->folderDevice) {
        if (unit.empty()) {
            folder = device.folder;
        } else {
            folder = FullPath(unit);
            if (folder.empty())
                return JBR_E_INVALID_ARGUMENT;
            if (device.devtype == JBR_DEVTYPE_NETWORK ? !IsNetworkPath(folder) : !IsDrivePath(folder))
                return JBR_E_INVALID_ARGUMENT;
        }
        return FolderExists(folder) ? ERROR_SUCCESS : JBR_E_FOLDER_NOT_FOUND;
    }
    std::vector<std::wstring> names;
    const DWORD rc = UnitNames(device, unit, names);
    if (rc != ERROR_SUCCESS)
        return rc;
    folder = device.folder;
    for (const std::wstring& n : names)
        folder += L"\\" + n;
    // Unlike a folder device's unit, a store's unit is created when it is not there. Whatever
    // stops the creation is reported as JBR_E_IO.
    return CreateFolderTree(folder) == ERROR_SUCCESS ? ERROR_SUCCESS : JBR_E_IO;
}

void CEngineCore::FillAddTypes(int mask, JBR_ADDDEVICES& out)
{
    ZeroMemory(&out, sizeof(out));
    for (const DeviceKind& k : kKinds) {
        // A mask of -1 lists every type; otherwise bit n stands for type n, so type 3 needs the
        // value 8. The test against 32 keeps the shift within the mask's width, which means that
        // higher types are listed only for -1.
        if (mask != -1 && !(k.devtype < 32 && (static_cast<unsigned long>(mask) & (1UL << k.devtype))))
            continue;
        JBR_ADDDEVICE& t = out.type[out.numTypes++];
        // AddDevice expects exactly this handle back, together with the same type number.
        t.hSDD.hHandle = JBR_INSTANCE_ADD_TYPE | static_cast<DWORD>(k.devtype);
        t.mediaType = static_cast<unsigned long>(k.devtype);
        t.subtype = 0;
        CopyField(t.name, k.typeName);
    }
}

// Checks the type, handle and data first, then inserts the record and gives a store its folder in
// one transaction. The event and the reading of the server follow once the record is committed.
DWORD CEngineCore::AddDevice(Instance instance, unsigned long type, const JBR_DEVICE_DATA* data)
{
    // The type shares the handle with a tag in the top 8 bits, so it has to fit in the 24 bits
    // below.
    const DeviceKind* kind = type < 0x00FFFFFFUL ? KindOf(static_cast<int>(type)) : nullptr;
    if (!kind)
        return JBR_E_INVALID_ARGUMENT;
    if (instance.hHandle != (JBR_INSTANCE_ADD_TYPE | type))
        return JBR_E_INVALID_HANDLE;
    std::vector<DataLine> lines;
    DWORD rc = ParseDeviceData(data, lines);
    if (rc != ERROR_SUCCESS)
        return rc;
    DeviceRecord d;
    d.devtype = kind->devtype;
    d.cls = kind->cls;
    std::wstring value;
    if (kind->folderDevice) {
        if (!TakeValue(lines, L"Folder", value))
            return JBR_E_INVALID_ARGUMENT;
        rc = CheckDeviceFolder(d.devtype, value, d.folder);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The value is not used. Taking the line out keeps a Name from ending up in the extra
        // text.
        TakeValue(lines, L"Name", value);  // folder devices are named by their folder
        d.name = d.folder;
    } else {
        // Without a Name line the value is still empty, which gives JBR_E_INVALID_ARGUMENT. 100
        // characters or more give JBR_E_TEXT_TOO_LONG.
        if (!TakeValue(lines, L"Name", value) || !IsStoreName(value))
            return value.size() >= 100 ? JBR_E_TEXT_TOO_LONG : JBR_E_INVALID_ARGUMENT;
        d.name = value;
        TakeValue(lines, L"Folder", value);  // the engine keeps the store's folder itself
        // This may wait for a server, so it runs before the database lock is taken.
        rc = CheckStoreLines(d.devtype, lines);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    d.extra = JoinLines(lines);
    {
        std::lock_guard<std::mutex> guard(m_dbLock);
        CSqlTransaction t(m_db);
        {
            // One query counts all devices and those with the same key. It runs under the same
            // lock and transaction as the insert, so no other thread using this lock can add a
            // device in between. The built-in device counts towards the 32.
            CSqlStmt c(m_db, "SELECT count(*), (SELECT count(*) FROM devices WHERE key = ?1) FROM devices");
            c.Bind(1, FoldKey(d.name));
            c.Step();
            if (c.Int(1) > 0)
                return JBR_E_EXISTS;
            if (c.Int(0) >= 32)
                return JBR_E_DEVICE_LIMIT;
        }
        CSqlStmt a(m_db,
                   "INSERT INTO devices(stamp, devtype, class, name, key, folder, extra, builtin, created)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
        a.Bind(1, static_cast<long long>(NewStamp())).Bind(2, d.devtype).Bind(3, d.cls).Bind(4, d.name);
        a.Bind(5, FoldKey(d.name)).Bind(6, d.folder).Bind(7, d.extra).Bind(8, Now());
        a.Run();
        // A store's folder is derived from its number, which exists only after the insert. The row
        // therefore goes in with an empty folder and is completed before the commit.
        const DWORD number = static_cast<DWORD>(m_db.LastId());
        if (!kind->folderDevice) {
            d.folder = StoreFolder(number);
            if (CreateFolderTree(d.folder) != ERROR_SUCCESS)
                return JBR_E_IO;
            CSqlStmt u(m_db, "UPDATE devices SET folder = ?2 WHERE number = ?1");
            u.Bind(1, static_cast<long long>(number)).Bind(2, d.folder);
            u.Run();
        }
        t.Commit();
        d.number = number;
    }
    m_events.Post(EVENT_DEVICES_CHANGED);
    if (!kind->folderDevice && NamesServer(lines)) {
        // A store attached again (from another machine, or after its catalogue was lost): what
        // the server holds is entered into the catalogue.
        DeviceRecord added;
        std::wstring why;
        // The record is read again because the local one lacks the stamp that was made during the
        // insert. The device is already committed, so the outcome of the rebuild does not change
        // the result of adding it.
        if (GetDevice(d.number, added))
            RebuildFromRemote(*this, added, why);
    }
    return ERROR_SUCCESS;
}

// Builds the text that PutDeviceData accepts. The Name and Folder lines come from the record and
// not from the extra text, and PutDeviceData takes them out again, so reading and saving does not
// double them.
void CEngineCore::GetDeviceData(const DeviceRecord& device, JBR_DEVICE_DATA& data)
{
    const DeviceKind* kind = KindOf(device.devtype);
    std::wstring text;
    if (kind && kind->folderDevice)
        text = L"Folder=" + device.folder + L"\n";
    else
        text = L"Name=" + device.name + L"\nFolder=" + device.folder + L"\n";
    text += device.extra;
    if (!JbrSetDeviceDataText(&data, text.c_str()))
        JbrSetDeviceDataText(&data, text.substr(0, 2047).c_str());
}

// A missing Name or Folder line keeps the present value, but the extra text is replaced as a
// whole: a line the caller leaves out is gone. Callers therefore have to send back the lines they
// want to keep.
DWORD CEngineCore::PutDeviceData(const DeviceRecord& device, const JBR_DEVICE_DATA* data)
{
    const DeviceKind* kind = KindOf(device.devtype);
    if (!kind)
        return JBR_E_NOT_SUPPORTED;
    std::vector<DataLine> lines;
    DWORD rc = ParseDeviceData(data, lines);
    if (rc != ERROR_SUCCESS)
        return rc;
    DeviceRecord d = device;
    std::wstring value;
    if (kind->folderDevice) {
        TakeValue(lines, L"Name", value);
        if (TakeValue(lines, L"Folder", value)) {
            std::wstring folder;
            rc = CheckDeviceFolder(d.devtype, value, folder);
            if (rc != ERROR_SUCCESS)
                return rc;
            // The built-in device may still be saved with its own folder, which allows its extra
            // lines to change.
            if (!SameText(folder, d.folder) && d.builtIn)
                return JBR_E_BUILT_IN;  // the local device stays in the data folder
            d.folder = folder;
            d.name = folder;
        }
    } else {
        if (TakeValue(lines, L"Name", value)) {
            if (!IsStoreName(value))
                return value.size() >= 100 ? JBR_E_TEXT_TOO_LONG : JBR_E_INVALID_ARGUMENT;
            d.name = value;
        }
        // A Folder line for a store is dropped without an error, and the folder in the record
        // stays.
        TakeValue(lines, L"Folder", value);
        rc = CheckStoreLines(d.devtype, lines);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    d.extra = JoinLines(lines);
    {
        std::lock_guard<std::mutex> guard(m_dbLock);
        CSqlTransaction t(m_db);
        // The device itself is left out of the count, so saving it under its present name is not
        // taken for a duplicate.
        CSqlStmt c(m_db, "SELECT count(*) FROM devices WHERE key = ?1 AND number <> ?2");
        c.Bind(1, FoldKey(d.name)).Bind(2, static_cast<long long>(d.number));
        c.Step();
        if (c.Int(0) > 0)
            return JBR_E_EXISTS;
        CSqlStmt u(m_db, "UPDATE devices SET name = ?2, key = ?3, folder = ?4, extra = ?5 WHERE number = ?1");
        u.Bind(1, static_cast<long long>(d.number)).Bind(2, d.name).Bind(3, FoldKey(d.name)).Bind(4, d.folder);
        u.Bind(5, d.extra);
        u.Run();
        t.Commit();
    }
    m_events.Post(EVENT_DEVICES_CHANGED);
    return ERROR_SUCCESS;
}

// Refuses while the device is built in, has stores on it or has a medium held by a writer. After
// that the order is the record, the open catalogue and last the catalogue's files.
DWORD CEngineCore::DeleteDevice(const DeviceRecord& device)
{
    if (device.builtIn)
        return JBR_E_BUILT_IN;
    if (HasStoresOn(device.number))
        return JBR_E_BUSY;
    // A medium that a writer has open (in any process) keeps the device.
    {
        std::shared_ptr<CCatalogue> catalogue = Catalogue(device.number);
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        for (const MediaRow& m : catalogue->ListMedia()) {
            if (MediumHeldByWriter(m.file))
                return JBR_E_BUSY;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_dbLock);
        CSqlStmt d(m_db, "DELETE FROM devices WHERE number = ?1");
        d.Bind(1, static_cast<long long>(device.number));
        d.Run();
    }
    // The catalogue goes with the device; the media files stay where they are (they can be
    // imported into another device).
    std::shared_ptr<CCatalogue> catalogue;
    {
        // The entry leaves the map under m_lock, while the shared pointer keeps the catalogue
        // alive. Waiting for the catalogue's own lock then happens without holding m_lock.
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_catalogues.find(device.number);
        if (it != m_catalogues.end()) {
            catalogue = it->second;
            m_catalogues.erase(it);
        }
    }
    if (catalogue) {
        // Taking this lock waits for a thread still using the catalogue. It has to be closed
        // before its files are deleted, because an open database file would normally keep Windows
        // from deleting it.
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        catalogue->Close();
    }
    const std::wstring path = CataloguePath(device.number);
    // The empty suffix is the database itself and the other two are the files SQLite keeps beside
    // it in write-ahead mode. They may not exist, so a failed delete is ignored.
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm"})
        DeleteFileW(LongPath(path + suffix).c_str());
    m_events.Post(EVENT_DEVICES_CHANGED);
    return ERROR_SUCCESS;
}

} // namespace vyxeng
