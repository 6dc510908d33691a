#pragma once
// The engine's mail: the test mail's codes and the job log mailed after a job, both through the
// product's mail library (VyxMail).
#include <windows.h>
#include <string>
#include "VyxMail.h"

class CJobScript;

namespace vyxeng {

// The engine's code of a mail result: 0, JBR_E_INVALID_ARGUMENT, JBR_E_LOGON_FAILED, JBR_E_IO,
// JBR_E_NOT_SUPPORTED (TLS asked for and not to be had) or JBR_E_CERTIFICATE.
DWORD MailResultCode(vyxmail::Result result);

// Whether a job that ended with so many errors and warnings mails its log under the script's
// notification rule (LogNotifyOpt: 0 messages, errors or warnings; 1 errors or warnings; 2 errors;
// 3 always).
bool ShouldMailLog(int notifyOption, long errors, long warnings, long messages);

// Mails the job's log as the script's section email says (subject EmailSubject, or one naming the
// job and its result; the log file attached with EmailLogAttachment, else its text in the body).
// 0 when the server took it, else the engine's code with the reason in why (no secret in it).
DWORD MailJobLog(const CJobScript& script, const std::wstring& jobName, const std::wstring& result,
                 const std::wstring& logPath, std::wstring& why);

} // namespace vyxeng
