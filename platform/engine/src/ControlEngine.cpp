// The engine interface's start and end, engine objects, events, and the members about the engine,
// the product and the system, jobs and identifiers.
#include "ControlHelpers.h"
#include "EngineText.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"

#include <new>

using namespace vyxeng;

// CControl keeps only a pointer to this struct, so fields can be added here without changing the
// object that callers hold. The constructor makes it and the destructor deletes it.
struct CControl::State
{
    int reserved = 0;
};

// The result of CEngineCore::Init goes back to the caller unchanged, and JbrDeinitControl does the
// same for Deinit.
DWORD JbrInitControl()
{
    return CEngineCore::Init();
}

DWORD JbrDeinitControl()
{
    return CEngineCore::Deinit();
}

// *ppControl is written only on success; on a failure the caller's pointer keeps the value it had,
// so the return code has to be looked at first.
DWORD JbrAllocateControl(CControl** ppControl)
{
    if (!ppControl)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    CControl* control = nullptr;
    try {
        // Both the object and the State its constructor makes come from new. The catch turns a
        // failure of either into a return code, so that no exception leaves through the interface.
        control = new CControl();
    } catch (...) {
        return JBR_E_INTERNAL;
    }
    // The object is registered before it is handed out, because JbrReleaseControl deletes only
    // what RemoveControl accepts.
    core->AddControl(control);
    *ppControl = control;
    return ERROR_SUCCESS;
}

// The engine runs in this process: the object is made at the start, and the finish hands it over.
struct JBR_ALLOCATION
{
    CControl* control;
    // The result of JbrAllocateControl, kept here until JbrFinishAllocateControl returns it.
    DWORD rc;
};

// The return code tells only whether the allocation record could be made. When the object itself
// fails with JBR_E_INTERNAL, this still answers ERROR_SUCCESS, and the finish then gives
// JBR_E_INTERNAL and a null control.
DWORD JbrStartAllocateControl(JBR_ALLOCATION** ppAllocation)
{
    if (!ppAllocation)
        return JBR_E_INVALID_ARGUMENT;
    *ppAllocation = nullptr;
    // The nothrow form gives null when memory is short, which the next test turns into a return
    // code without a try block.
    JBR_ALLOCATION* allocation = new (std::nothrow) JBR_ALLOCATION{nullptr, 0};
    if (!allocation)
        return JBR_E_INTERNAL;
    allocation->rc = JbrAllocateControl(&allocation->control);
    *ppAllocation = allocation;
    return ERROR_SUCCESS;
}

// Takes over the allocation: except for a null argument, every path deletes it, so the caller may
// finish an allocation once and must not touch it afterwards.
DWORD JbrFinishAllocateControl(JBR_ALLOCATION* pAllocation, CControl** ppControl)
{
    if (!pAllocation)
        return JBR_E_INVALID_ARGUMENT;
    // The contents are copied out first because the record is gone before they are used.
    const JBR_ALLOCATION allocation = *pAllocation;
    delete pAllocation;
    // With nowhere to put the object it is released here; otherwise it would stay registered with
    // no one holding a pointer to it.
    if (!ppControl) {
        if (allocation.control)
            JbrReleaseControl(allocation.control);
        return JBR_E_INVALID_ARGUMENT;
    }
    *ppControl = allocation.control;
    return allocation.rc;
}

DWORD JbrReleaseControl(CControl* pControl)
{
    if (!pControl)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    // The object leaves the engine's list before it is deleted, so the list does not keep a
    // pointer to freed memory. A pointer that RemoveControl refuses is not deleted.
    if (!core->RemoveControl(pControl))
        return JBR_E_INVALID_ARGUMENT;
    delete pControl;
    return ERROR_SUCCESS;
}

CControl::CControl() : m_pState(new State())
{
}

CControl::~CControl()
{
    delete m_pState;
}

// The callback is stored under this object's address, so each control has its own entry. The
// member returns nothing and so cannot report an error: without a running core the call has no
// effect.
void CControl::JbrSetNotification(JbrNotificationCallback pCallback)
{
    CEngineCore* core = CEngineCore::Current();
    if (core)
        core->Events().SetCallback(this, pCallback);
}

// Has the same effect as JbrSetNotification.
void CControl::JbrStartNotification(JbrNotificationCallback pCallback)
{
    JbrSetNotification(pCallback);
}

// Does no work beyond obtaining the core, so success here says nothing about jobs or devices.
DWORD CControl::JbrPing()
{
    VYXENG_CORE(core);
    (void)core;
    return ERROR_SUCCESS;
}

DWORD CControl::JbrGetStatus(JBR_STATUS* pJbrStat)
{
    if (!pJbrStat)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    // The structure is cleared before the runner is asked, so an engine without a job runner
    // answers success with every field zero.
    ZeroMemory(pJbrStat, sizeof(*pJbrStat));
    if (IJobRunner* runner = core->Runner())
        runner->GetEngineStatus(pJbrStat);
    return ERROR_SUCCESS;
}

DWORD CControl::JbrSetPriority(unsigned long priority)
{
    // The value is unsigned, so the upper bound is the only one to test; 0 is accepted.
    if (priority > JBR_PRIORITY_HIGHEST)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        // Stored as decimal text, the form JbrGetPriority parses: a priority of 2 is written as
        // "2".
        core->PutSetting("priority", std::to_wstring(priority));
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrGetPriority(unsigned long* pPriority)
{
    if (!pPriority)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        // With no stored setting the text is "2". Text that does not begin with a number parses as
        // 0, and a value above JBR_PRIORITY_HIGHEST is answered as JBR_PRIORITY_NORMAL, so the
        // caller never sees one outside the range JbrSetPriority accepts.
        const unsigned long value = wcstoul(core->Setting("priority", L"2").c_str(), nullptr, 10);
        *pPriority = value > JBR_PRIORITY_HIGHEST ? JBR_PRIORITY_NORMAL : value;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrGetOEMInfo(JBR_OEM_INFO* pInfo)
{
    if (!pInfo)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    // Whatever code GetOEMDataTCHAR fails with, the caller sees the single code JBR_E_DAMAGED.
    const DWORD rc = GetOEMDataTCHAR(pInfo);
    // A damaged OEM settings file leaves the built-in values in the fields it could not give.
    return rc == ERROR_SUCCESS ? ERROR_SUCCESS : JBR_E_DAMAGED;
}

DWORD CControl::JbrGetOSInfo(JBR_OS_INFO* pOSInfo)
{
    if (!pOSInfo)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    ZeroMemory(pOSInfo, sizeof(*pOSInfo));
    OSVERSIONINFOEXW v;
    ZeroMemory(&v, sizeof(v));
    // Both version calls read the size field to learn which structure they were given, so it must
    // be set after the clearing and before either call.
    v.dwOSVersionInfoSize = sizeof(v);
    typedef LONG(WINAPI * RtlGetVersionFunction)(OSVERSIONINFOEXW*);
    // ntdll.dll is loaded in every Windows process, so its handle is only looked up and not freed.
    // RtlGetVersion is preferred because GetVersionExW can report an older system to a program
    // whose manifest does not name the current one.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    RtlGetVersionFunction rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    // RtlGetVersion returns 0 on success; any other value, or a missing entry point, leads to the
    // older call.
    if (!rtlGetVersion || rtlGetVersion(&v) != 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)))
            return JBR_E_INTERNAL;
#pragma GCC diagnostic pop
    }
    pOSInfo->osMajor = v.dwMajorVersion;
    pOSInfo->osMinor = v.dwMinorVersion;
    pOSInfo->osBuildNumber = v.dwBuildNumber;
    pOSInfo->osPlatformId = v.dwPlatformId;
    pOSInfo->osServicePackMajor = v.wServicePackMajor;
    pOSInfo->osServicePackMinor = v.wServicePackMinor;
    pOSInfo->osSuiteMask = v.wSuiteMask;
    pOSInfo->osProductType = v.wProductType;
    CopyField(pOSInfo->osServicePack, v.szCSDVersion);
    pOSInfo->bIsWow64 = RunsUnderWow64() ? 1 : 0;
    // Every product type other than the workstation counts as a server, domain controllers
    // included, so exactly one of the two flags is 1.
    pOSInfo->bIsWorkstation = v.wProductType == VER_NT_WORKSTATION ? 1 : 0;
    pOSInfo->bIsServer = v.wProductType != VER_NT_WORKSTATION ? 1 : 0;
    // Means version 6 or later, not one release: 10.0 also gives 1. The imaging flag below
    // compares major and minor together, so 5.0 gives 0, while 5.1 and 6.0 give 1.
    pOSInfo->bIsVista = v.dwMajorVersion >= 6 ? 1 : 0;
    // Disk imaging needs the volume snapshot service of Windows XP or later.
    pOSInfo->bIsDRCompliant = (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1)) ? 1 : 0;
    return ERROR_SUCCESS;
}

// The return code does not reflect the answer of the receiver: that goes to pResult, which may be
// null when the caller does not want it.
DWORD CControl::JbrNotify(int MsgID, wchar_t* p1, wchar_t* p2, wchar_t* p3, long* pResult)
{
    VYXENG_CORE(core);
    const long answer = core->Events().Send(MsgID, p1, p2, p3);
    if (pResult)
        *pResult = answer;
    return ERROR_SUCCESS;
}

DWORD CControl::JbrCheckCredentials(const wchar_t* pDomain, const wchar_t* pUser, const wchar_t* pPassword)
{
    VYXENG_CORE(core);
    (void)core;
    std::wstring domain, user, password;
    // The three texts are read in turn, and the first failure skips the rest. An empty domain
    // passes this member's own checks, while an empty user name is refused below.
    DWORD rc = ReadText(pDomain, 256, domain);
    if (rc == ERROR_SUCCESS)
        rc = ReadText(pUser, 256, user, false);
    if (rc == ERROR_SUCCESS)
        rc = ReadText(pPassword, 256, password);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (user.empty())
        return JBR_E_INVALID_ARGUMENT;
    HANDLE token = NULL;
    // The UTF-8 password gets a variable of its own, unlike the domain and user, so that there is
    // a buffer left to wipe after the call.
    std::string secret = ToUtf8(password);
    rc = ExtLogonUser(ToUtf8(domain).c_str(), ToUtf8(user).c_str(), secret.c_str(), &token);
    // The password is not kept in memory longer than the logon needs it.
    if (!password.empty())
        SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    // The length test keeps the code from taking the address of a first character that does not
    // exist. SecureZeroMemory is used because a plain memset on a string about to be destroyed may
    // be optimized away.
    if (!secret.empty())
        SecureZeroMemory(&secret[0], secret.size());
    // Only the outcome of the logon matters, so the token is closed at once.
    if (token)
        CloseHandle(token);
    // All logon failures are reported alike; the caller does not learn the system's reason.
    return rc == ERROR_SUCCESS ? ERROR_SUCCESS : JBR_E_LOGON_FAILED;
}

// *type carries the request in and the kind of update out; 0 out means no update to offer. On an
// error return *type and both buffers are left as they were.
DWORD CControl::JbrDetectUpdates(int* type, wchar_t* pUrl, wchar_t* pCmd)
{
    if (!type || !pUrl || !pCmd)
        return JBR_E_INVALID_ARGUMENT;
    if (*type != JBR_UPDATE_CHECK && *type != JBR_UPDATE_CHECK_ANY)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    const int request = *type;
    std::wstring folder;
    {
        // A profile that cannot be opened, or one without UpdateFolder, leaves the folder empty.
        // That is no error: the answer becomes kind 0 with two empty texts.
        HSVCPROFILE profile = NULL;
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == ERROR_SUCCESS) {
            char value[SVC_MAX_PATH] = "";
            if (SvcGetProfileString(profile, "configuration", "UpdateFolder", "", sizeof(value), value) == ERROR_SUCCESS)
                folder = FullPath(FromUtf8(value));
            SvcReleaseProfile(profile);
        }
    }
    int kind = 0;
    std::wstring source, command;
    if (!folder.empty()) {
        HSVCPROFILE update = NULL;
        const std::string path = ToUtf8(folder + L"\\update.ini");
        if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, path.c_str(), SVC_PROFILE_READ, &update) == ERROR_SUCCESS) {
            DWORD build = 0, k = 0;
            char text[SVC_MAX_PATH] = "";
            // Each read runs only if the one before it succeeded, so a single test after the
            // profile is released covers all four values.
            DWORD rc = SvcGetProfileDword(update, "update", "build", 0, &build);
            if (rc == ERROR_SUCCESS)
                rc = SvcGetProfileDword(update, "update", "kind", 0, &k);
            if (rc == ERROR_SUCCESS)
                rc = SvcGetProfileString(update, "update", "source", "", sizeof(text), text);
            if (rc == ERROR_SUCCESS)
                source = FromUtf8(text);
            if (rc == ERROR_SUCCESS)
                rc = SvcGetProfileString(update, "update", "command", "", sizeof(text), text);
            if (rc == ERROR_SUCCESS)
                command = FromUtf8(text);
            SvcReleaseProfile(update);
            // The kind is checked before the build numbers are compared, so a file with an unknown
            // kind is damaged even when its build would not be offered.
            if (rc != ERROR_SUCCESS || (k != JBR_UPDATE_WEB_PAGE && k != JBR_UPDATE_DOWNLOAD))
                return JBR_E_DAMAGED;
            JBR_OEM_INFO oem;
            GetOEMDataTCHAR(&oem);
            // JBR_UPDATE_CHECK wants a strictly higher build: with 500 installed, 500 is not
            // offered and 501 is. JBR_UPDATE_CHECK_ANY offers whatever the file describes.
            if (request == JBR_UPDATE_CHECK_ANY || build > oem.oemBuildNumber.value) {
                kind = static_cast<int>(k);
                // A download without a source falls back to SetupUpdate.exe in the update folder;
                // a web page has no such default and fails the next test.
                if (kind == JBR_UPDATE_DOWNLOAD && source.empty())
                    source = folder + L"\\SetupUpdate.exe";
                // The lengths must stay below kEventTextChars to leave room for the terminating
                // null in the caller's buffers.
                if (source.empty() || source.size() >= kEventTextChars || command.size() >= kEventTextChars)
                    return JBR_E_DAMAGED;
            }
        }
    }
    *type = kind;
    // Both buffers must hold kEventTextChars characters. The test on kind matters because source
    // and command may have been read from a file whose build was not offered.
    CopyOut(pUrl, kEventTextChars, kind ? source : std::wstring());
    CopyOut(pCmd, kEventTextChars, kind ? command : std::wstring());
    return ERROR_SUCCESS;
}

// ---- Jobs ----------------------------------------------------------------------------------------

namespace {

// Every job entry point: the body with the engine's job runner, or the answer of none when this
// engine runs no jobs.
template <class F, class G> DWORD WithJobRunner(F body, G none)
{
    // Callers check their arguments before coming here, so a bad argument gets the same answer
    // whether or not this engine runs jobs.
    VYXENG_CORE(core);
    IJobRunner* runner = core->Runner();
    return runner ? body(*runner) : none();
}

// The answer for members that address an existing job, such as stop and info.
DWORD NoJob()
{
    return JBR_E_NO_JOB;
}

// The answer for members that need a runner to begin something: starting a job and checking the
// schedule.
DWORD NoJobs()
{
    return JBR_E_JOBS_UNAVAILABLE;
}

} // namespace

DWORD CControl::JbrJobStart(JBR_JOBINFO* pJobInfo)
{
    if (!pJobInfo)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    std::wstring script;
    DWORD rc = ReadField(pJobInfo->scriptPath, script);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (script.empty())
        return JBR_E_INVALID_ARGUMENT;
    // Only a script of the product's script folders: the job reads it and, when asked, deletes it.
    std::wstring file;
    rc = CallerScriptFile(script, 0, file);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Tested before the runner is looked for, so a missing script is answered as an unknown object
    // even in an engine without jobs.
    if (!FileExists(file))
        return JBR_E_UNKNOWN_OBJECT;
    return WithJobRunner([&](IJobRunner& runner) { return runner.StartJob(pJobInfo); }, NoJobs);
}

DWORD CControl::JbrJobStop(int StopMode)
{
    // Modes 1 to 5 pass; 0 and 6 are refused before the runner sees them.
    if (StopMode < 1 || StopMode > 5)
        return JBR_E_INVALID_ARGUMENT;
    return WithJobRunner([&](IJobRunner& runner) { return runner.StopJob(StopMode); }, NoJob);
}

DWORD CControl::JbrJobGetStatus(JBR_JOBSTATUS* pJobStatus)
{
    if (!pJobStatus)
        return JBR_E_INVALID_ARGUMENT;
    return WithJobRunner([&](IJobRunner& runner) { return runner.GetJobStatus(pJobStatus); },
                         [&]() -> DWORD {
                             // Unlike JbrJobGetInfo, having no runner is a normal answer here, so
                             // a caller that polls the status needs no special case.
                             ZeroMemory(pJobStatus, sizeof(*pJobStatus));  // no job: idle
                             return ERROR_SUCCESS;
                         });
}

DWORD CControl::JbrJobGetInfo(JBR_JOBINFO* pJobInfo)
{
    if (!pJobInfo)
        return JBR_E_INVALID_ARGUMENT;
    return WithJobRunner([&](IJobRunner& runner) { return runner.GetJobInfo(pJobInfo); }, NoJob);
}

DWORD CControl::JbrCheckSchedule()
{
    return WithJobRunner([](IJobRunner& runner) { return runner.CheckSchedules(); }, NoJobs);
}

// ---- Identifiers as text ---------------------------------------------------------------------------

DWORD CControl::JbrSdsStringToVariant(const wchar_t* pString, _tagVariant* pSdsId)
{
    if (!pSdsId)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    std::wstring text;
    DWORD rc = ReadText(pString, 4096, text, false);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The text is parsed into a local identifier, so the caller's variant changes only when the
    // whole text was valid.
    SdsId id;
    if (SdsStringToVariant(ToUtf8(text).c_str(), &id) != ERROR_SUCCESS)
        return JBR_E_INVALID_ARGUMENT;
    *pSdsId = id;
    return ERROR_SUCCESS;
}

// The buffer behind pString must hold 4096 characters, the size passed to CopyOut below.
DWORD CControl::JbrSdsVariantToString(_tagVariant* pSdsId, wchar_t* pString)
{
    if (!pSdsId || !pString)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    // SdsVariantToString is not told the size of this buffer, so 64 bytes must cover the longest
    // text it writes, with its null.
    char text[64];
    if (SdsVariantToString(pSdsId, text) != ERROR_SUCCESS)
        return JBR_E_INTERNAL;
    CopyOut(pString, 4096, FromUtf8(text));
    return ERROR_SUCCESS;
}
