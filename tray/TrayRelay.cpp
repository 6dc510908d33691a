// The relay request: reading the question of "TRelay.tmp", asking the user, writing the answer
// and the signal file "TRelay.sig".
#include "TrayRelay.h"
#include "CTrayDlg.h"
#include "RelayDialogs.h"
#include "Vyxw32sup.h"
#include "VyxRelayFile.h"
#include <string>
#include <vector>

namespace {

// Carries one relay question from the engine to the user and the answer back, through two files in
// the session's relay folder. OnRelayTray polls the request file, shows the password or secret-key
// dialog that fits the question, writes the answer into the same file and then creates the signal
// file. The order matters: the signal comes last, after the answer's profile has been released.
// The helpers build the session's paths, match session and question type, and convert texts to
// UTF-8 for the profile calls.
RelaySleepFunction g_pfnSleep = NULL;

const char kRelayFile[] = "TRelay.tmp";
const char kSignalFile[] = "TRelay.sig";
void RelaySleep(DWORD milliseconds)
{
    if (g_pfnSleep != NULL)
        g_pfnSleep(milliseconds);
    else
        ::Sleep(milliseconds);
}

// Writes a secret in the support library's enciphered form; the plain UTF-8 copy is wiped.
DWORD WriteSecret(HSVCPROFILE profile, const char* section, const char* key, const CString& value)
{
    // UTF-8 needs at most three bytes for one UTF-16 unit, so four per unit plus four leaves room
    // for the terminator: 10 characters get 44 bytes.
    std::vector<char> utf8(static_cast<size_t>(value.GetLength()) * 4 + 4, '\0');
    DWORD rc = ERROR_INVALID_DATA;
    if (SvcUnicodeToUtf8(utf8.data(), static_cast<DWORD>(utf8.size()), value) != NULL)
        rc = SvcPutProfileEncodedString(profile, section, key, utf8.data());
    // Runs whether or not the conversion worked, before the vector frees its memory.
    // SecureZeroMemory is used because a plain memset just before the release could be optimised
    // away.
    SecureZeroMemory(utf8.data(), utf8.size());
    return rc;
}

// The counterpart of WriteSecret for texts that are not secret, such as the user name: stored as
// plain UTF-8, with no wiping.
DWORD WriteText(HSVCPROFILE profile, const char* section, const char* key, const CString& value)
{
    std::vector<char> utf8(static_cast<size_t>(value.GetLength()) * 4 + 4, '\0');
    if (SvcUnicodeToUtf8(utf8.data(), static_cast<DWORD>(utf8.size()), value) == NULL)
        return ERROR_INVALID_DATA;
    return SvcPutProfileString(profile, section, key, utf8.data());
}

} // namespace

// Returns the earlier function, so that a test can restore it when it is done.
RelaySleepFunction SetRelaySleepFunction(RelaySleepFunction function)
{
    RelaySleepFunction previous = g_pfnSleep;
    g_pfnSleep = function;
    return previous;
}

// Falls back to session 0 when the system cannot tell the session.
DWORD RelaySession()
{
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session))
        session = 0;
    return session;
}

BOOL IsRelayForThisSession(const wchar_t* pSessionText)
{
    if (pSessionText == NULL || *pSessionText == L'\0')
        return FALSE;
    wchar_t* end = NULL;
    const unsigned long session = wcstoul(pSessionText, &end, 10);
    // The whole text must be the number: in session 2, "2" matches, while "2x" stops at the x and
    // is refused.
    return end != NULL && *end == L'\0' && session == RelaySession();
}

// The path depends on the session, so trays of different sessions can ask for the same file name
// without naming each other's file.
BOOL RelayFilePath(const char* fileName, char* out, DWORD size)
{
    char folder[SVC_MAX_PATH] = "";
    if (SvcGetRelayFolder(RelaySession(), folder) != 0)
        return FALSE;
    return Txtsprintf(out, size, "%s\\%s", folder, fileName) > 0;
}

// The code is the position in the table plus one, so the order of the entries must stay:
// QT_QUERY_SECRET_KEY is at index 4 and gives 5. The comparison is case-sensitive.
int RelayQuestionType(const CString& strType)
{
    static const wchar_t* const types[] = {L"QT_CURRENT_KEY_INVALID", L"QT_OLD_KEY_INVALID", L"QT_RESTORE_FILELIST_KEY_INVALID",
                                           L"QT_RESTORE_KEY_INVALID", L"QT_QUERY_SECRET_KEY", L"QT_ROC_ENTER_SECRET_KEY"};
    for (int i = 0; i < 6; i++) {
        if (strType == types[i])
            return i + 1;
    }
    return 0;
}

LRESULT CTrayDlg::OnRelayTray(WPARAM, LPARAM)
{
    char path[SVC_MAX_PATH] = "";
    if (!RelayFilePath(kRelayFile, path, sizeof(path)))
        return 0;
    wchar_t widePath[SVC_MAX_PATH] = L"";
    if (SvcUtf8ToUnicode(widePath, SVC_MAX_PATH, path) == NULL)
        return 0;
    // The engine may still be writing its question: it is read again for a while, each read
    // followed by its pause. A question of the wrong form is answered "no" at once.
    SvcRelayQuestion question;
    std::wstring why;
    DWORD rc = ERROR_SUCCESS;
    // Stops at the first question or error, otherwise after kRelayReads reads, which with the
    // default pause takes about a minute.
    for (int read = 0; read < kRelayReads && rc == ERROR_SUCCESS && question.kind == SvcRelayQuestion::kNone; read++) {
        rc = SvcReadRelayQuestion(widePath, question, why);
        // With no request file there is nothing to answer, so neither an answer nor a signal is
        // written.
        if (rc == ERROR_FILE_NOT_FOUND)
            return 0;
        RelaySleep(kRelayReadPauseMs);
    }
    // The file was readable but never held a question; it is left as it is, without a signal.
    if (rc == ERROR_SUCCESS && question.kind == SvcRelayQuestion::kNone)
        return 0;
    if (rc != ERROR_SUCCESS) {
        char reason[1024] = "";
        SvcUnicodeToUtf8(reason, why.c_str());
        SvcLogMessage(1, "Tray relay: the request is answered no: %s", reason);
    }
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, path, SVC_PROFILE_WRITE, &profile) != 0)
        return 0;

    // The section stays "RCTray" when the user cancels or nothing was asked; a confirmed dialog
    // switches it to "JBRCtrl", and "Response" goes into whichever was chosen.
    const char* section = "RCTray";
    BOOL answered = FALSE;
    if (question.kind == SvcRelayQuestion::kPassword) {
        CPasswordRetry dlg(NULL, FALSE);
        dlg.SetUser(question.user.c_str());
        dlg.SetPassword(L"");
        if (dlg.DoModal() == IDOK) {
            section = "JBRCtrl";
            CString typed = dlg.GetPassword();
            WriteText(profile, section, "User", dlg.GetUser());
            WriteSecret(profile, section, "Pswd", typed);
            SecureClear(typed);
            SecureClear(dlg.m_strPassword);
            answered = TRUE;
        }
    } else if (question.kind == SvcRelayQuestion::kSecretKey) {
        CQuerySecretKeyDialog dlg(NULL, FALSE);
        dlg.m_nQuestionType = RelayQuestionType(question.type.c_str());
        dlg.SetHint(question.hint.c_str());
        if (dlg.DoModal() == IDOK) {
            section = "JBRCtrl";
            CString key = dlg.GetSecretKey();
            WriteSecret(profile, section, "SKey", key);
            SecureClear(key);
            SecureClear(dlg.m_strSecretKey);
            // Skipping is reported as part of a confirmed dialog, so "Skipped" can be yes only
            // beside a "Response" of yes.
            SvcPutProfileYesNo(profile, section, "Skipped", dlg.m_bSkipped);
            SvcPutProfileYesNo(profile, section, "SaveAsDefault", dlg.m_bSaveAsDefault);
            answered = TRUE;
        }
    }
    SvcPutProfileYesNo(profile, section, "Response", answered);
    SvcReleaseProfile(profile);

    char signal[SVC_MAX_PATH] = "";
    HSVCPROFILE sig = NULL;
    // The signal file is written only when its path can be built and its profile opened; the
    // answer stays in the request file either way.
    if (RelayFilePath(kSignalFile, signal, sizeof(signal)) &&
        SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, signal, SVC_PROFILE_WRITE, &sig) == 0) {
        SvcPutProfileYesNo(sig, "Test", "Test", TRUE);
        SvcReleaseProfile(sig);
    }
    return 0;
}
