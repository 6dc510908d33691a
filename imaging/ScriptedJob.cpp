// The scripted imaging job: one command read from the "-input" INI file (0 an image backup, 1 the
// image type of an image, 2 the disks and volumes of this computer), carried out through the
// engine link, its answers written into the same file. Nothing here shows a box or a window.
#define KEST_THIS_FILE L"..\\imaging\\ScriptedJob"
#include <afxwin.h>
#include "RekovoApp.h"
#include <cwchar>
#include "DlgAppMessenger.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "RekovoMainIds.h"
#include "Registry/CRegistry.h"
#include "ScriptSelection.h"
#include "secure.h"

namespace {

// Section of the parameters; the image type and the "syncrecv" stamp are answered here, while the
// disk and volume listing goes to the section below.
const wchar_t kSection[] = L"drparams";
const wchar_t kObjects[] = L"drobjects";
const wchar_t kToolKey[] = L"SOFTWARE\\Rekovo";

// Leaves the script with an exit code (2: a bad script); caught by ParseScript.
struct ScriptExit
{
    // ParseScript returns this without logging, so whoever throws it writes the reason to the log
    // first.
    UINT code;
};

// Set by ScriptedJobDone and polled by RunScriptedBackup. Being one flag for the whole process, it
// serves a single job at a time.
volatile bool g_bJobDone = false;

}  // namespace

namespace rekovo {

// Turns an ANSI script into UTF-16 with a byte order mark. The profile functions keep Unicode text
// only in a file that is already UTF-16; in others they convert what is written to the ANSI code
// page.
bool MakeUnicodeProfile(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    std::string bytes;
    DWORD got = 0;
    if (::GetFileSizeEx(h, &size) && size.QuadPart < (16 << 20)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        if (!bytes.empty() && !::ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &got, NULL))
            got = 0;
        bytes.resize(got);
    }
    ::CloseHandle(h);
    // The casts matter where char is signed: 0xFF would read as -1 and never equal the mark.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return true;  // already UTF-16
    // One wchar_t per byte is room enough, since a double-byte character takes two bytes and gives
    // one; the resize below cuts the rest off. MultiByteToWideChar fails on a length of 0, hence
    // the separate case for an empty file.
    std::wstring text(bytes.size(), L'\0');
    const int n = bytes.empty() ? 0
                                : ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                                        static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    // Written beside it and put in its place, so that a failure leaves the caller's file as it was.
    const std::wstring temp = path + L".utf16";
    h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Stored low byte first, as FF FE, which is what the test above looks for: a converted file is
    // left alone the next time.
    const wchar_t bom = 0xFEFF;
    DWORD written = 0;
    bool ok = ::WriteFile(h, &bom, sizeof(bom), &written, NULL) != FALSE;
    if (ok && !text.empty())
        ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, NULL) != FALSE;
    ::CloseHandle(h);
    // The temporary file lies in the same folder, so the move is a rename and not a copy. Without
    // the replace flag it would fail, as the script itself is still there.
    if (!ok || !::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

std::wstring ScriptPasswordKey()
{
    return static_cast<LPCWSTR>(CRegistry::GetStringOrDefault(HKEY_LOCAL_MACHINE, kToolKey, L"ScriptKey", L"W4t]"));
}

// Overwrites the key and the clear text in its own strings once they are used. The returned string
// still holds the password, and wiping that is left to the caller.
std::wstring DecipherPassword(const std::wstring& hex, const std::wstring& key)
{
    CString keyText(key.c_str());
    CSecure secure(CSecure::TYPE_BLOWFISH_7, FALSE, keyText);
    if (!keyText.IsEmpty())
        ::SecureZeroMemory(keyText.GetBuffer(), static_cast<size_t>(keyText.GetLength()) * sizeof(wchar_t));
    // Sets the length to 0; otherwise the string would keep its old length, filled with zeros.
    keyText.ReleaseBuffer(0);
    CString clear = secure.DecryptString(CString(hex.c_str()));
    // Copied out before the wipe below, and by length, so that a zero character inside does not
    // cut it short.
    std::wstring out(static_cast<LPCWSTR>(clear), static_cast<size_t>(clear.GetLength()));
    if (!clear.IsEmpty())
        ::SecureZeroMemory(clear.GetBuffer(), static_cast<size_t>(clear.GetLength()) * sizeof(wchar_t));
    clear.ReleaseBuffer(0);
    return out;
}

}  // namespace rekovo

// The engine's enumeration, released when the script ends.
struct CRekovoApp::ScriptDevices
{
    // Owns the records, unlike rekovo::ScriptDevices, which only points at them. The zero and NULL
    // defaults let the destructor run after an enumeration that failed halfway, for instance with
    // disks filled and volumes still NULL.
    ULONG diskCount = 0, volumeCount = 0;
    DR_DISK* disks = NULL;
    DR_VOLUME* volumes = NULL;
    ~ScriptDevices()
    {
        // What hangs on each record is released first, then the array that holds the records.
        for (ULONG i = 0; disks && i < diskCount; ++i)
            oocode::FreeDiskRecord(&disks[i], false);
        for (ULONG i = 0; volumes && i < volumeCount; ++i)
            oocode::FreeVolumeRecord(&volumes[i], false);
        ::CoTaskMemFree(disks);
        ::CoTaskMemFree(volumes);
    }
};

// Stands in this file because ScriptDevices is defined here: deleting it through an incomplete
// type would not run its destructor.
CRekovoApp::~CRekovoApp()
{
    delete m_pScriptDevices;
}

// A missing key and an empty value both come back as an empty string. The buffer holds 1023
// characters and the end mark.
std::wstring CRekovoApp::ReadIniString(const wchar_t* section, const wchar_t* key, const std::wstring& file)
{
    wchar_t buf[1024] = {};
    ::GetPrivateProfileStringW(section, key, L"", buf, 1024, file.c_str());
    return buf;
}

// The text is never NULL, which matters: a NULL would delete the key, while an empty text leaves
// it with an empty value.
void CRekovoApp::WriteIniString(const wchar_t* section, const wchar_t* key, const std::wstring& text, const std::wstring& file)
{
    ::WritePrivateProfileStringW(section, key, text.c_str(), file.c_str());
}

void CRekovoApp::WriteIniInt(const wchar_t* section, const wchar_t* key, int value, const std::wstring& file)
{
    WriteIniString(section, key, std::to_wstring(value), file);
}

// Gives the process its exit code: 0 for status 1, 1 for any other status, such as a cancelled or
// failed backup, and 2 for a script that cannot be read or is refused.
UINT CRekovoApp::ParseScript(size_t inputPos)
{
    // The path between the first two double quotes after "-input".
    const size_t open = m_args.find(L'"', inputPos);
    // Without an opening quote this is npos as well, so the one test below covers both quotes.
    const size_t close = open == std::wstring::npos ? std::wstring::npos : m_args.find(L'"', open + 1);
    if (close == std::wstring::npos) {
        m_logger.Write(L"RekovoApp::ParseScript - the script path is not quoted", Logger::kMain);
        return 2;
    }
    // For -input "C:\a.ini" with the opening quote at 7 and the closing one at 16, the path is the
    // 16-7-1 = 8 characters from 8 on.
    m_scriptPath = m_args.substr(open + 1, close - open - 1);
    const DWORD attrs = ::GetFileAttributesW(m_scriptPath.c_str());
    if (m_scriptPath.empty() || attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        m_logger.Write(L"RekovoApp::ParseScript - no script " + m_scriptPath, Logger::kMain);
        return 2;
    }
    try {
        rekovo::DrScript script;
        std::wstring why;
        if (!rekovo::ReadDrScript(m_scriptPath, script, why)) {
            m_logger.Write(L"RekovoApp::ParseScript - " + why, Logger::kMain);
            return 2;
        }
        switch (script.command) {
        case 0:
            // Has to come first: it gives the engine the selection, options and paths that the run
            // then uses.
            ReadBackupScript(script);
            RunScriptedBackup();
            break;
        case 1: RunScriptedImgType(script); break;
        case 2: RunScriptedEnumerate(); break;
        default: KEST_RAISE(KestException::Exception(L"RekovoApp::ParseScript - Unknown command"));
        }
        const std::wstring& stamp = script.syncsend;
        // Echoed as the last write, after the command's own answers. A refused script gets no
        // echo; a backup that ran but was cancelled or failed does.
        WriteIniString(kSection, L"syncrecv", stamp, m_scriptPath);
    } catch (ScriptExit& e) {
        return e.code;
    } catch (KestException::Exception& e) {
        m_logger.Write(e.GetMessage(), Logger::kMain);
        return 2;
    }
    return m_status == 1 ? 0 : 1;
}

// Fills devices step by step and raises at the first failure; what was filled by then is freed by
// the destructor of devices. No disks is an error here, no volumes is not: the selection refuses
// that only when a token needs a volume.
void CRekovoApp::EnumerateDevices(ScriptDevices& devices, const wchar_t* context)
{
    IDrDevice* device = m_engine.GetDevice();
    // A missing device takes the same way out as a failed activation.
    HRESULT hr = device ? device->ActivateLocalEngine() : E_POINTER;
    if (FAILED(hr))
        KEST_RAISE(KestException::HResultException((std::wstring(context) + L":ActivateLocalEngine").c_str(), hr));
    // The context is more than a label for messages: this text switches the device kind for the
    // listing, so renaming it at the caller changes what happens. The wstring makes it a
    // comparison of text rather than of pointers.
    if (context == std::wstring(L"RunScriptedEnumerate")) {
        LONG status = 0;
        device->SelectDeviceKind(2, &status);
    }
    hr = device->EnumDrives(1, &devices.diskCount, &devices.disks);
    if (FAILED(hr))
        KEST_RAISE(KestException::HResultException((std::wstring(context) + L":EnumDrives").c_str(), hr));
    if (devices.diskCount == 0)
        KEST_RAISE(KestException::Exception(static_cast<LPCWSTR>(LoadResString(IDS_SCRIPT_NO_DISK))));
    hr = device->EnumVolumes(1, &devices.volumeCount, &devices.volumes);
    if (FAILED(hr))
        KEST_RAISE(KestException::HResultException((std::wstring(context) + L":EnumVolumes").c_str(), hr));
}

void CRekovoApp::ReadBackupScript(rekovo::DrScript& script)
{
    if (script.tokens.empty()) {
        script.WipePassword();
        m_logger.Write(L"ReadBackupScript: no selection", Logger::kMain);
        throw ScriptExit{ 2 };
    }
    BuildScriptedSelections(script);
    // Untagged letters and indexes that match nothing are passed over without an error, so a
    // selection that came out empty is caught here.
    if (m_engine.GetDiskCount() == 0 && m_engine.GetVolumeCount() == 0) {
        script.WipePassword();
        m_logger.Write(L"ReadBackupScript: the selection chooses nothing", Logger::kMain);
        throw ScriptExit{ 2 };
    }
    const std::wstring& base = script.basimg;
    if (!base.empty())
        m_engine.SetBaseImagePath(base.c_str(), base.size());
    // The legacy form carries no options of its own, so they are fixed: kind 0, compressed, not
    // verified, no credentials. A base image alone decides whether the new one builds on it.
    if (script.legacy) {
        m_engine.SetBasedOnBase(!base.empty());
        m_engine.SetImageKind(0);
        m_engine.SetCompress(true);
        m_engine.SetVerify(false);
        m_engine.ClearCredentials();
    } else {
        m_engine.SetBasedOnBase(script.basedOnBase);
        int type = script.imageType;
        // Type 3 means "as the base image". The lookup makes the base the engine's image path for
        // a while, which is why the output path is set at the very end; with an empty base it
        // raises.
        if (type == 3)
            type = GetImageTypeFromBasefile(base);
        m_engine.SetCompress(script.compress);
        m_engine.SetVerify(script.verify);
        m_engine.SetImageKind(type);
        // Credentials count only when complete; if the domain, user or password is missing, none
        // are passed on.
        if (!script.domain.empty() && !script.user.empty() && !script.password.empty()) {
            const HRESULT hr = m_engine.SetNetworkCredentials(script.domain.c_str(), script.user.c_str(), script.password.c_str());
            // Wiped before the result is looked at, so that the raise below does not leave it in
            // memory.
            script.WipePassword();
            if (FAILED(hr))
                KEST_RAISE(KestException::HResultException(L"ReadBackupScript:SetNetworkCredentials", hr));
        }
    }
    script.WipePassword();
    if (script.output.empty()) {
        m_logger.Write(L"ReadBackupScript: no output", Logger::kMain);
        throw ScriptExit{ 2 };
    }
    m_engine.SetImagePath(script.output.c_str(), script.output.size());
}

void CRekovoApp::BuildScriptedSelections(const rekovo::DrScript& script)
{
    delete m_pScriptDevices;
    // Held by a member because the engine is handed pointers into these arrays; they stay until
    // the next selection or the end of the application object. Stored before the enumeration, so
    // that a raise there does not leak it.
    m_pScriptDevices = new ScriptDevices;
    EnumerateDevices(*m_pScriptDevices, L"BuildScriptedSelections");
    // A view for the matching code; it frees nothing.
    rekovo::ScriptDevices devices;
    devices.disks = m_pScriptDevices->disks;
    devices.diskCount = m_pScriptDevices->diskCount;
    devices.volumes = m_pScriptDevices->volumes;
    devices.volumeCount = m_pScriptDevices->volumeCount;
    rekovo::ScriptChoice choice;
    rekovo::BuildScriptedSelections(devices, script.tokens, script.tagged,
                                    [&script](const std::wstring& token) {
                                        // A token without a key yields an empty value, which the
                                        // matching code refuses as no match.
                                        const auto found = script.tokenValues.find(token);
                                        return found == script.tokenValues.end() ? std::wstring() : found->second;
                                    },
                                    choice);
    // Cleared only once the new choice is complete: a refused selection raises before this and
    // leaves the engine's earlier one in place.
    m_engine.ClearSelection();
    for (const DR_DISK* d : choice.disks)
        m_engine.AddDisk(d);
    for (const DR_VOLUME* v : choice.volumes)
        m_engine.AddVolume(v);
}

// Settles the status when the engine ends: 0 (running) becomes 1 (done), and a nonzero result
// makes that 3 (failed). A 2 set by the cancel is kept whatever the result.
static void ScriptedJobDone(void* pContext)
{
    CRekovoApp* app = static_cast<CRekovoApp*>(pContext);
    if (app->GetStatus() == 0)
        app->SetStatus(1);
    if (app->GetEngineThread().GetResult() != 0 && app->GetStatus() != 2)
        app->SetStatus(3);
    // Set last, since the waiting loop reads the status as soon as it sees the flag.
    g_bJobDone = true;
}

// Starts the engine on its thread and waits here, pumping messages, until the job is done or the
// caller cancels. The outcome is left in m_status, from which ParseScript takes the exit code.
void CRekovoApp::RunScriptedBackup()
{
    m_engine.SetCurrentOperation(5);
    m_status = 0;
    OnEngineProgress(0, false);
    // Must be cleared before Run: a job that ends at once would otherwise have its flag wiped, and
    // the loop would never end.
    g_bJobDone = false;
    m_engineThread.Run(&m_engine, &ScriptedJobDone, this, 5, NULL, NULL);
    DlgAppMessenger messenger(NULL);
    while (!g_bJobDone) {
        PumpMessages();
        // Looked at once per round, so a cancel is noticed after about a second.
        if (messenger.IsCancelled()) {
            m_status = 2;
            break;
        }
        ::Sleep(1000);
    }
    if (m_status == 2) {
        // The caller's cancel: the engine is asked to abort and given a while to remove its
        // unfinished image before the tool ends.
        m_logger.Write(L"Scripted image cancelled by the caller", Logger::kMain);
        m_outputThread.Abort();
        // 600 rounds of 100 ms, about a minute at most, and shorter if the job reports its end.
        for (int i = 0; i < 600 && !g_bJobDone; ++i) {
            PumpMessages();
            ::Sleep(100);
        }
        // The engine names an image only once it is complete: one that ended well came before
        // the cancel reached it, and it is the job's image.
        if (g_bJobDone && m_engineThread.GetResult() == S_OK && m_engineThread.GetDetail() == 0) {
            m_logger.Write(L"The image was complete when the cancel came; it is kept", Logger::kMain);
            // From here it counts as a success: 100 percent is posted and the exit code is 0. An
            // engine that has not ended within the wait stays at 2.
            m_status = 1;
        }
    }
    if (m_status == 1)
        DlgAppMessenger::PostPercent(100);
    else if (m_status == 3) {
        wchar_t line[128];
        swprintf(line, 128, L"Scripted image failed: result 0x%08lx, status 0x%08lx",
                 static_cast<unsigned long>(m_engineThread.GetResult()), static_cast<unsigned long>(m_engineThread.GetDetail()));
        m_logger.Write(line, Logger::kMain);
    }
    messenger.Close();
    m_engine.SetCurrentOperation(0);
}

// Leaves the base file as the engine's image path, so a caller with another path to set must do so
// afterwards.
int CRekovoApp::GetImageTypeFromBasefile(const std::wstring& path)
{
    if (path.empty())
        KEST_RAISE(KestException::Exception(L"RunScriptedImgType : BaseFile cannot be empty"));
    m_engine.SetImagePath(path.c_str(), path.size());
    m_engine.PrepareUncPath(0);
    DR_IMAGE_INFO* info = NULL;
    const HRESULT hr = m_engine.GetImageInformation(m_engine.GetImagePath(), &info);
    // A failed call or missing information becomes 0, which the range check below turns away.
    const int kind = SUCCEEDED(hr) && info ? info->ImageKind : 0;
    // The kind is already copied, so the information can go before the raise below.
    oocode::FreeImageInformation(info);
    if (kind < 1 || kind > 3) {
        CString text;
        text.Format(L"GetImageTypeFromBasefile: Unable to obtain image type from Basefile: %s", path.c_str());
        KEST_RAISE(KestException::Exception(static_cast<LPCWSTR>(text)));
    }
    // The engine counts kinds from 1 to 3, the script from 0 to 2: kind 2 is written as 1. The
    // script's own 3 is never returned.
    return kind - 1;
}

void CRekovoApp::RunScriptedImgType(const rekovo::DrScript& script)
{
    const std::wstring& base = script.basimg;
    if (base.empty())
        KEST_RAISE(KestException::Exception(L"RunScriptedImgType : BaseFile cannot be empty"));
    WriteIniInt(kSection, L"imgtype", GetImageTypeFromBasefile(base), m_scriptPath);
}

// Lists each disk followed by its volumes, each with a readable text (".all") and an identifier
// (".id"). The ".id" texts are made the same way as those that tagged tokens are compared with.
void CRekovoApp::RunScriptedEnumerate()
{
    ScriptDevices devices;
    EnumerateDevices(devices, L"RunScriptedEnumerate");
    for (ULONG d = 0; d < devices.diskCount; ++d) {
        const DR_DISK& disk = devices.disks[d];
        const std::wstring key = L"DRV" + std::to_wstring(d);
        WriteIniString(kObjects, (key + L".all").c_str(), oocode::CEngine::FormatDiskText(&disk), m_scriptPath);
        WriteIniString(kObjects, (key + L".id").c_str(), Text(disk.Identifier), m_scriptPath);
        ULONG v = 0;
        for (ULONG i = 0; i < devices.volumeCount; ++i) {
            const DR_VOLUME& vol = devices.volumes[i];
            if (rekovo::VolumeDiskNumber(vol) != disk.DiskNumber)
                continue;
            // Volumes are numbered within their disk, by the same count as the legacy "d.v" token:
            // the third volume of the second disk is DRV1VOL2. Both numbers are positions in the
            // enumeration, not the DiskNumber.
            const std::wstring vkey = key + L"VOL" + std::to_wstring(v++);
            WriteIniString(kObjects, (vkey + L".all").c_str(), oocode::CEngine::FormatVolumeText(&vol), m_scriptPath);
            WriteIniString(kObjects, (vkey + L".id").c_str(), Text(vol.Identifier), m_scriptPath);
        }
    }
}
