// The hand-off to the imaging tool: one command in "drparams.tmp", the tool started elevated and
// waited for, its echo of the time stamp checked.
//
// The hand-off folder is shared by every user of the machine and the tool runs elevated, so the
// file is made new for each command, readable and writable only by the user, the administrators
// and the system, and whatever cannot be deleted or written stops the hand-off before the tool
// starts. It is UTF-16 with a byte-order mark, so the profile functions keep every character.
#include "CKestBackXApp.h"
#include "RekovoHandOff.h"
#include "System/OSVersionInfo.h"
#include <sddl.h>
#include <shellapi.h>
#include <ctime>
#include <vector>

namespace {

HANDOFF_SECURITY_HOOK g_pfnSecurityHook = NULL;

// "D:P" protected list: full access for the user, the administrators and the system.
bool UserSid(CString& strSid)
{
    HANDLE hToken = NULL;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return false;
    DWORD size = 0;
    ::GetTokenInformation(hToken, TokenUser, NULL, 0, &size);
    std::vector<BYTE> buffer(size > 0 ? size : 1);
    bool bOk = false;
    if (size > 0 && ::GetTokenInformation(hToken, TokenUser, buffer.data(), size, &size)) {
        LPWSTR pszSid = NULL;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &pszSid)) {
            strSid = pszSid;
            ::LocalFree(pszSid);
            bOk = true;
        }
    }
    ::CloseHandle(hToken);
    return bOk;
}

bool WriteKey(LPCTSTR lpszFile, LPCTSTR lpszKey, LPCTSTR lpszValue)
{
    return ::WritePrivateProfileStringW(L"drparams", lpszKey, lpszValue, lpszFile) != FALSE;
}

} // namespace

HANDOFF_SECURITY_HOOK SetHandOffSecurityHook(HANDOFF_SECURITY_HOOK pfnHook)
{
    const HANDOFF_SECURITY_HOOK pfnOld = g_pfnSecurityHook;
    g_pfnSecurityHook = pfnHook;
    return pfnOld;
}

CString GetHandOffSecurityText()
{
    CString sid;
    if (!UserSid(sid))
        return CString();
    return L"D:P(A;;FA;;;" + sid + L")(A;;FA;;;BA)(A;;FA;;;SY)";
}

CString GetHandOffFilePath()
{
    char path[SVC_MAX_PATH] = "";
    if (SvcGetPathName(path, SVC_FOLDER_IMAGING, "drparams.tmp") != 0)
        return CString();
    wchar_t wide[SVC_MAX_PATH] = L"";
    SvcUtf8ToUnicode(wide, SVC_MAX_PATH, path);
    return wide;
}

CString GetRekovoProgramPath(LPCTSTR lpszProgramFolder, BOOL bWow64)
{
    CString path;
    path.Format(L"%s\\DR\\%s", lpszProgramFolder, bWow64 ? L"Rekovo64.exe" : L"Rekovo.exe");
    return path;
}

CString GetRekovoProgram(LPCTSTR lpszProgramFolder)
{
    bool bWow64 = false;
    try {
        bWow64 = OSVersionInfo().IsWow64();
    } catch (...) {
        // A Windows the version table does not know: only the build's own width is certain.
    }
    return GetRekovoProgramPath(lpszProgramFolder, bWow64 || sizeof(void*) == 8);
}

BOOL CreateHandOffFile(LPCTSTR lpszPath)
{
    if (!::DeleteFileW(lpszPath)) {
        const DWORD dwError = ::GetLastError();
        if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
            return FALSE;  // a file someone else keeps there is never reused
    }
    const CString sddl = GetHandOffSecurityText();
    PSECURITY_DESCRIPTOR pDescriptor = NULL;
    if (sddl.IsEmpty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &pDescriptor, NULL))
        return FALSE;
    if (g_pfnSecurityHook != NULL)
        g_pfnSecurityHook(pDescriptor);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), pDescriptor, FALSE};
    HANDLE hFile = ::CreateFileW(lpszPath, GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    ::LocalFree(pDescriptor);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    static const BYTE bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    const BOOL bWritten = ::WriteFile(hFile, bom, 2, &written, NULL) && written == 2;
    ::CloseHandle(hFile);
    return bWritten;
}

BOOL CKestBackXApp::RunRekovoTool(int nCommand, CString& strFile, LPCTSTR lpszBaseImage)
{
    const CString path = GetHandOffFilePath();
    if (path.IsEmpty())
        return FALSE;
    if (nCommand == 1 && (lpszBaseImage == NULL || wcspbrk(lpszBaseImage, L"\r\n") != NULL))
        return FALSE;  // a line break would end the value and start keys of its own
    if (!CreateHandOffFile(path))
        return FALSE;
    wchar_t stamp[32] = L"";
    const time_t now = time(NULL);
    struct tm local;
    if (localtime_s(&local, &now) != 0 || wcsftime(stamp, 32, L"%Y%m%d%H%M%S", &local) == 0)
        return FALSE;
    CString command;
    command.Format(L"%d", nCommand);
    if (!WriteKey(path, L"command", command) || !WriteKey(path, L"syncsend", stamp))
        return FALSE;
    if (nCommand == 1) {
        if (!WriteKey(path, L"basimg", lpszBaseImage))
            return FALSE;
    } else if (nCommand != 2) {
        return FALSE;
    }
    const CString program = GetRekovoProgram(m_strProgramFolder);
    const CString folder = program.Left(program.ReverseFind(L'\\'));
    CString parameters;
    parameters.Format(L"-input \"%s\"", static_cast<LPCTSTR>(path));
    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"runas";
    sei.lpFile = program;
    sei.lpParameters = parameters;
    sei.lpDirectory = folder;
    sei.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&sei) || sei.hProcess == NULL)
        return FALSE;
    ::WaitForSingleObject(sei.hProcess, INFINITE);
    ::CloseHandle(sei.hProcess);
    wchar_t received[1024] = L"";
    ::GetPrivateProfileStringW(L"drparams", L"syncrecv", L"", received, 1024, path);
    strFile = path;
    return wcscmp(received, stamp) == 0;
}
