// Disaster-recovery image jobs: the job script handed to the imaging tool as its scripted image
// backup, the tool started on it and followed (its progress broadcasts, the job's stop and
// time-out through the tool's cancel message), its exit code taken as the job's result and its
// log filed in the job's log.
#include "DrHandOff.h"
#include "Jobs.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"

#include "CJobScript.h"
#include "secure.h"

#include <atomic>
#include <cwchar>
#include <set>
#include <time.h>

namespace vyxeng {

namespace {

const wchar_t kSection[] = L"drparams";
const wchar_t kToolKey[] = L"SOFTWARE\\Rekovo";
// The options the tool looks for anywhere in its argument text: a path that held one of them
// would change what the tool does, so such a path is never put on its command line.
const wchar_t* const kToolOptions[] = {L"-input", L"-install", L"-uninstall", L"-stopservice", L"-logpath", L"-lang",
                                       L"-runningPE"};
// How long a cancelled tool is given to abort its image and end (it gives its engine a minute),
// and how often the cancel is sent again meanwhile (its messenger may not be there yet).
const DWORD kCancelGraceMs = 90000;
const DWORD kCancelRepeatMs = 3000;
// How often the wait looks at the job's stop request.
const DWORD kWaitSliceMs = 250;

// The tool's exit codes.
const DWORD kToolDone = 0, kToolImageFailed = 1, kToolBadScript = 2, kToolAlreadyRunning = 3;

bool HasControlCharacter(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A value the tool reads back exactly as written: the profile functions end a value at a line
// break and take a quoted value without its quotes.
bool IsSafeValue(const std::wstring& text)
{
    return !HasControlCharacter(text) && text.find(L'"') == std::wstring::npos;
}

bool IsWholePath(const std::wstring& path)
{
    return IsSafeValue(path) && (IsDrivePath(path) || IsNetworkPath(path)) && path.find_first_of(L"*?<>|") == std::wstring::npos;
}

bool AllDigits(const std::wstring& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

std::wstring Trimmed(const CString& text)
{
    std::wstring s = text.GetString();
    const size_t first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return std::wstring();
    return s.substr(first, s.find_last_not_of(L' ') - first + 1);
}

// The image file extension of a backup type (full, differential, incremental).
const wchar_t* ImageExtension(int type)
{
    return type == 1 ? L"qxd" : type == 2 ? L"qxi" : L"qxf";
}

class ScriptCipher : public CSecure
{
public:
    explicit ScriptCipher(const CString& key) : CSecure(TYPE_BLOWFISH_7, FALSE, key) {}
    std::wstring Hex(std::string bytes)
    {
        bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
        std::wstring hex;
        unsigned char block[8];
        for (size_t i = 0; i < bytes.size(); i += 8) {
            m_pEncryptor->TransformBlock(reinterpret_cast<const unsigned char*>(bytes.data() + i), block);
            for (unsigned char b : block) {
                wchar_t two[3];
                swprintf(two, 3, L"%02X", b);
                hex += two;
            }
        }
        SecureZeroMemory(block, sizeof(block));
        if (!bytes.empty())
            SecureZeroMemory(&bytes[0], bytes.size());
        return hex;
    }
};

// ---- The tool's process

// The tool beside the engine's program. A 32-bit engine on 64-bit Windows starts the 64-bit
// tool itself, as the 32-bit tool would hand over to it: the process it waits for and cancels is
// then the one that makes the image.
std::wstring ToolPath()
{
    std::vector<wchar_t> module(32768, L'\0');
    const DWORD n = GetModuleFileNameW(NULL, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0 || n >= module.size())
        return std::wstring();
    const std::wstring folder = ParentOf(std::wstring(module.data(), n));
    const std::wstring tool64 = folder + L"\\DR\\Rekovo64.exe";
    if (sizeof(void*) == 8)
        return tool64;
    if (RunsUnderWow64() && FileExists(tool64))
        return tool64;
    return folder + L"\\DR\\Rekovo.exe";
}

bool IsSafeArgument(const std::wstring& path)
{
    if (!IsSafeValue(path))
        return false;
    for (const wchar_t* option : kToolOptions)
        if (path.find(option) != std::wstring::npos)
            return false;
    return true;
}

// The windows of a process (its hidden messenger among them).
struct WindowsOf
{
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp)
{
    WindowsOf* w = reinterpret_cast<WindowsOf*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == w->pid)
        w->found.push_back(hwnd);
    return TRUE;
}

// The tool's cancel: its messenger window takes the registered message and aborts the image.
// Posted to the windows of that one process only, never broadcast to other tools.
void CancelTool(DWORD pid)
{
    static const UINT cancelled = RegisterWindowMessageW(L"WM_KESTRKVO_CANCELLED");
    WindowsOf w{pid, {}};
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&w));
    for (HWND hwnd : w.found)
        PostMessageW(hwnd, cancelled, 0, 0);
}

// A hidden top-level window of the job's thread that catches the tool's progress broadcasts.
class ProgressCatcher
{
public:
    ProgressCatcher() : m_hwnd(NULL), m_percent(-1)
    {
        static const wchar_t kClass[] = L"VyxDrJobProgress";
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ProgressCatcher::Proc;
        wc.hInstance = GetModuleHandleW(NULL);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);  // once per process; later calls fail harmlessly
        m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, NULL, NULL, wc.hInstance, NULL);
        if (m_hwnd)
            SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ProgressCatcher()
    {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }
    // The newest percentage (-1: none yet).
    int Percent() const { return m_percent.load(); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
    {
        static const UINT percent = RegisterWindowMessageW(L"WM_KESTRKVO_PERCENTDONE");
        if (msg == percent) {
            if (ProgressCatcher* self = reinterpret_cast<ProgressCatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
                if (w <= 100)
                    self->m_percent = static_cast<int>(w);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, w, l);
    }
    HWND m_hwnd;
    std::atomic<int> m_percent;
};

void PumpThreadMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The tool's main log (UTF-16 without a byte-order mark) as lines.
std::vector<std::wstring> ReadToolLog(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return lines;
    LARGE_INTEGER size = {};
    std::wstring text;
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (8 << 20)) {
        text.resize(static_cast<size_t>(size.QuadPart / 2));
        DWORD got = 0;
        if (!ReadFile(h, &text[0], static_cast<DWORD>(text.size() * 2), &got, NULL))
            got = 0;
        text.resize(got / 2);
    }
    CloseHandle(h);
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' '))
            line.pop_back();
        for (wchar_t& c : line)
            if (c < 0x20)
                c = L' ';
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void RemoveWorkFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(LongPath(folder + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveWorkFolder(path);
            } else {
                SetFileAttributesW(LongPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(LongPath(path).c_str());
            }
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(LongPath(folder).c_str());
}

// Writes the keys as a UTF-16 profile, so that every character of a path survives.
bool WriteHandOff(const std::wstring& path, const std::vector<std::pair<std::wstring, std::wstring>>& keys)
{
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const wchar_t bom = 0xFEFF;
    DWORD written = 0;
    const bool ok = WriteFile(h, &bom, sizeof(bom), &written, NULL) != FALSE;
    CloseHandle(h);
    if (!ok)
        return false;
    for (const auto& key : keys)
        if (!WritePrivateProfileStringW(kSection, key.first.c_str(), key.second.c_str(), path.c_str()))
            return false;
    return true;
}

std::wstring ReadHandOff(const std::wstring& path, const wchar_t* key)
{
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(kSection, key, L"", buffer, 1024, path.c_str());
    return buffer;
}

} // namespace

bool ParseDrSelectionKey(const std::wstring& entry, std::wstring& token, std::wstring& id)
{
    const size_t bracket = entry.find(L'[');
    if (bracket == std::wstring::npos || bracket + 1 >= entry.size())
        return false;
    const std::wstring number = entry.substr(0, bracket);
    const size_t dot = number.find(L'.');
    if (dot == std::wstring::npos ? !AllDigits(number) : !AllDigits(number.substr(0, dot)) || !AllDigits(number.substr(dot + 1)))
        return false;
    id = entry.substr(bracket + 1);
    for (wchar_t& c : id)
        if (c == L'|')
            c = L'\\';
    if (!IsSafeValue(id))
        return false;
    token = number;
    return true;
}

std::wstring EncipherScriptPassword(const std::wstring& clear, const std::wstring& keyText)
{
    ScriptCipher cipher(CString(keyText.c_str()));
    std::string bytes = ToUtf8(clear);
    const std::wstring hex = cipher.Hex(bytes);
    if (!bytes.empty())
        SecureZeroMemory(&bytes[0], bytes.size());
    return hex;
}

std::wstring ScriptPasswordKey()
{
    // The tool's own setting, in the 64-bit view where the 64-bit tool reads it.
    HKEY key = NULL;
    std::wstring text = L"W4t]";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kToolKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        wchar_t value[256] = {};
        DWORD type = 0, size = sizeof(value) - sizeof(wchar_t);
        if (RegQueryValueExW(key, L"ScriptKey", NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && value[0])
            text = value;
        RegCloseKey(key);
    }
    return text;
}

bool BuildImageHandOff(const CJobScript& script, LONGLONG started, const std::wstring& passwordKey, DrHandOff& out,
                       std::wstring& why)
{
    out = DrHandOff();
    // The disks and volumes.
    CStringArray list;
    script.GetSelectionList(list);
    std::vector<std::pair<std::wstring, std::wstring>> tokens;
    std::set<std::wstring> seen;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const std::wstring entry = list.GetAt(i).GetString();
        if (entry.empty() || entry[0] != L'+')
            continue;  // a deselected entry chooses nothing
        std::wstring token, id;
        if (!ParseDrSelectionKey(entry.substr(1), token, id)) {
            why = L"The selection entry \"" + entry.substr(1) + L"\" names no disk or volume";
            return false;
        }
        if (seen.insert(token).second)
            tokens.push_back(std::make_pair(token, id));
    }
    if (tokens.empty()) {
        why = L"The job selects no disk or volume";
        return false;
    }
    // The image.
    const int type = script.RekovoType;
    if (type < 0 || type > 2) {
        why = L"The job's backup type " + std::to_wstring(type) + L" is not full, differential or incremental";
        return false;
    }
    std::wstring folder = TrimSeparators(Trimmed(script.DeviceUnit));
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'\\';
    if (!IsWholePath(folder)) {
        why = L"The job's destination \"" + std::wstring(script.DeviceUnit.GetString()) + L"\" is not a whole folder path";
        return false;
    }
    const std::wstring name = Trimmed(script.MediaName);
    if (!IsPlainFileName(name)) {
        why = L"The job's image name \"" + std::wstring(script.MediaName.GetString()) + L"\" cannot be a file name";
        return false;
    }
    std::wstring extension = script.MediaExtension.GetString();
    bool plainExtension = !extension.empty() && extension.size() <= 8;
    for (wchar_t c : extension)
        plainExtension = plainExtension && iswalnum(c);
    if (!plainExtension)
        extension = ImageExtension(type);
    std::wstring file = name;
    if (!script.OverwriteDR) {
        // A new image each run: the job's start time in its name.
        const time_t t = static_cast<time_t>(started);
        struct tm local;
        if (localtime_s(&local, &t) == 0) {
            wchar_t stamp[32];
            swprintf(stamp, 32, L"-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
            file += stamp;
        }
    }
    out.output = (folder.back() == L'\\' ? folder : folder + L"\\") + file + L"." + extension;
    std::wstring base;
    if (type != 0) {
        base = Trimmed(script.BaseImageFile);
        if (!IsWholePath(base)) {
            why = base.empty() ? std::wstring(L"A differential or incremental image job names no base image")
                               : L"The job's base image \"" + base + L"\" is not a whole path";
            return false;
        }
    }
    const int imageType = script.DRImageType;
    if (type == 0 && (imageType < 0 || imageType > 2)) {
        why = L"The job's image type " + std::to_wstring(imageType) + L" is not used sectors, forensic or forensic direct";
        return false;
    }

    auto& k = out.keys;
    k.push_back(std::make_pair(L"command", L"0"));
    k.push_back(std::make_pair(L"tagged", L"1"));
    std::wstring sels;
    for (const auto& t : tokens)
        sels += (sels.empty() ? L"" : L",") + t.first;
    k.push_back(std::make_pair(L"sels", sels));
    for (const auto& t : tokens)
        k.push_back(t);
    k.push_back(std::make_pair(L"output", out.output));
    k.push_back(std::make_pair(L"bkptype", std::to_wstring(type)));
    k.push_back(std::make_pair(L"imgtype", std::to_wstring(type == 0 ? imageType : 3)));
    if (!base.empty())
        k.push_back(std::make_pair(L"basimg", base));
    k.push_back(std::make_pair(L"compress", script.DRCompress ? L"1" : L"0"));
    k.push_back(std::make_pair(L"verify", script.DRVerify ? L"1" : L"0"));
    // The device's account, for an image on a network path only.
    const std::wstring domain = script.DeviceDomain.GetString(), user = script.DeviceUsername.GetString();
    std::wstring password = script.DevicePassword.GetString();
    if (IsNetworkPath(folder) && !domain.empty() && !user.empty() && !password.empty()) {
        if (!IsSafeValue(domain) || !IsSafeValue(user)) {
            SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
            why = L"The device's account name holds characters that cannot be handed over";
            return false;
        }
        k.push_back(std::make_pair(L"devDomain", domain));
        k.push_back(std::make_pair(L"devUsername", user));
        k.push_back(std::make_pair(L"devPassword", EncipherScriptPassword(password, passwordKey)));
    }
    if (!password.empty())
        SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    return true;
}

DWORD RunDisasterRecovery(CJobContext& job)
{
    const CJobScript& script = job.Script();
    if (job.JobType() != DR) {
        // The imaging tool restores only from its own windows: it has no scripted restore.
        job.Error(L"Image restores are made in the imaging tool's restore wizard; the engine cannot run them");
        return JBR_E_NOT_SUPPORTED;
    }
    job.SetState(JOB_PREPARING);
    const LONGLONG started = Now();
    DrHandOff handOff;
    std::wstring why;
    if (!BuildImageHandOff(script, started, ScriptPasswordKey(), handOff, why)) {
        job.Error(why + L"; the image was not made");
        return JBR_E_INVALID_ARGUMENT;
    }
    const std::wstring tool = ToolPath();
    if (tool.empty() || !FileExists(tool)) {
        job.Error(L"The imaging tool is not installed (" + tool + L"); the image was not made");
        return JBR_E_UNKNOWN_OBJECT;
    }
    // The job's own folder: the hand-off file and the tool's logs, removed at the end (the file
    // holds the enciphered password).
    wchar_t folderName[64];
    swprintf(folderName, 64, L"\\DR\\job%ld_%llu", job.JobId(), static_cast<unsigned long long>(GetTickCount64()));
    const std::wstring work = job.Core().DataFolder() + folderName;
    const std::wstring logs = work + L"\\Logs";
    const std::wstring handOffPath = work + L"\\drparams.tmp";
    if (CreateFolderTree(logs) != ERROR_SUCCESS) {
        job.Error(L"The job's work folder " + work + L" cannot be made; the image was not made");
        return JBR_E_IO;
    }
    wchar_t stamp[32];
    swprintf(stamp, 32, L"%lld-%ld", static_cast<long long>(started), job.JobId());
    handOff.keys.insert(handOff.keys.begin() + 1, std::make_pair(std::wstring(L"syncsend"), std::wstring(stamp)));
    const bool written = WriteHandOff(handOffPath, handOff.keys);
    for (auto& key : handOff.keys)
        if (key.first == L"devPassword")
            SecureZeroMemory(&key.second[0], key.second.size() * sizeof(wchar_t));
    if (!written) {
        RemoveWorkFolder(work);
        job.Error(L"The imaging tool's job file cannot be written in " + work + L"; the image was not made");
        return JBR_E_IO;
    }
    if (!IsSafeArgument(tool) || !IsSafeArgument(handOffPath) || !IsSafeArgument(logs)) {
        RemoveWorkFolder(work);
        job.Error(L"The imaging tool's folders hold text that would change its command line; the image was not made");
        return JBR_E_INVALID_ARGUMENT;
    }
    std::wstring command = L"\"" + tool + L"\" -input \"" + handOffPath + L"\" -logpath=\"" + logs + L"\"";
    job.SetDevice(ParentOf(handOff.output));
    job.SetTask(L"Image " + handOff.output);
    job.Info(L"The imaging tool " + tool + L" makes the image " + handOff.output);

    ProgressCatcher progress;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    const std::wstring toolFolder = ParentOf(tool);
    if (!CreateProcessW(tool.c_str(), line.data(), NULL, NULL, FALSE, CREATE_UNICODE_ENVIRONMENT, NULL, toolFolder.c_str(), &si, &pi)) {
        const DWORD error = GetLastError();
        RemoveWorkFolder(work);
        job.Error(L"The imaging tool could not be started (Windows error " + std::to_wstring(error) + L")");
        return JBR_E_IO;
    }
    CloseHandle(pi.hThread);
    job.SetState(JOB_RUNNING);
    job.SetStatusText(L"Imaging");
    job.BeginStep(L"Imaging");

    // The wait: the tool's broadcasts pumped, its progress passed on, a stop (the user's or the
    // schedule's time-out) sent to it as its cancel; a tool that does not end after a cancel is
    // ended.
    int shown = -1;
    bool cancelled = false, killed = false;
    ULONGLONG cancelledAt = 0, lastCancel = 0;
    for (;;) {
        const DWORD wait = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, kWaitSliceMs, QS_ALLINPUT);
        PumpThreadMessages();
        if (wait == WAIT_OBJECT_0)
            break;
        if (wait == WAIT_FAILED) {
            job.Error(L"The imaging tool cannot be waited for (Windows error " + std::to_wstring(GetLastError()) + L")");
            killed = TerminateProcess(pi.hProcess, 1) != FALSE;
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
        const int percent = progress.Percent();
        if (percent != shown && percent >= 0) {
            shown = percent;
            job.StepPercent(percent);
            job.SetStatusText(L"Imaging: " + std::to_wstring(percent) + L" %");
        }
        const ULONGLONG now = GetTickCount64();
        if (job.StopRequested()) {
            if (!cancelled) {
                cancelled = true;
                cancelledAt = now;
                job.Info(L"The image is cancelled");
            }
            if (now - cancelledAt >= kCancelGraceMs) {
                job.Error(L"The imaging tool did not end after its cancel and was ended");
                killed = TerminateProcess(pi.hProcess, 1) != FALSE;
                WaitForSingleObject(pi.hProcess, 5000);
                break;
            }
            if (lastCancel == 0 || now - lastCancel >= kCancelRepeatMs) {
                lastCancel = now;
                CancelTool(pi.dwProcessId);
            }
        }
    }
    DWORD exitCode = ~0u;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    job.EndStep();

    // The tool's log in the job's log.
    for (const std::wstring& entry : ReadToolLog(logs + L"\\_DR.log"))
        job.Info(L"Imaging tool: " + entry);
    const bool echoed = ReadHandOff(handOffPath, L"syncrecv") == stamp;
    RemoveWorkFolder(work);
    if (killed) {
        // Nothing of an image the tool did not finish stays.
        DeleteFileW(LongPath(handOff.output + L".part").c_str());
        return cancelled ? ERROR_SUCCESS : JBR_E_IO;  // a stopped job, or a tool that was lost
    }
    DWORD rc = ERROR_SUCCESS;
    switch (exitCode) {
    case kToolDone:
        if (!echoed || !FileExists(handOff.output)) {
            job.Error(L"The imaging tool ended without making the image");
            rc = JBR_E_IO;
        } else {
            // The tool names an image only once it is complete: a stop that came meanwhile came
            // too late, and the image is the job's result.
            job.Info(L"Image made: " + handOff.output);
            job.WorkComplete();
        }
        break;
    case kToolImageFailed:
        if (cancelled) {
            rc = ERROR_SUCCESS;  // the job counts as stopped
        } else {
            job.Error(L"The imaging tool could not make the image");
            rc = JBR_E_IO;
        }
        break;
    case kToolBadScript:
        job.Error(L"The imaging tool refused the job (its disks, volumes or files were not found)");
        rc = JBR_E_INVALID_ARGUMENT;
        break;
    case kToolAlreadyRunning:
        job.Error(L"The imaging tool is already running; the image was not made");
        rc = JBR_E_BUSY;
        break;
    default:
        job.Error(L"The imaging tool ended with exit code " + std::to_wstring(exitCode));
        rc = JBR_E_INTERNAL;
        break;
    }
    return rc;
}

} // namespace vyxeng
