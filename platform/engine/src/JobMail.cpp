/*
 * Mails the log of a finished job and turns the mail library's results into the engine's codes.
 * MailJobLog fills a server and a message from the job script, hands both to vyxmail::SendMail and
 * passes the result through MailResultCode. It does not apply the notification rule itself:
 * ShouldMailLog answers that separately. No state is kept between calls.
 */
#include "JobMail.h"
#include "CJobScript.h"
#include "VyxEngineCodes.h"

namespace vyxeng {

// A result without a case of its own falls to the default and becomes JBR_E_IO, so an unfamiliar
// value is reported as a failure, never as success.
DWORD MailResultCode(vyxmail::Result result)
{
    switch (result) {
    case vyxmail::MAIL_OK:
        return ERROR_SUCCESS;
    case vyxmail::MAIL_E_INVALID:
        return JBR_E_INVALID_ARGUMENT;
    case vyxmail::MAIL_E_LOGON:
        return JBR_E_LOGON_FAILED;
    case vyxmail::MAIL_E_TLS:
        return JBR_E_NOT_SUPPORTED;
    case vyxmail::MAIL_E_CERTIFICATE:
        return JBR_E_CERTIFICATE;
    case vyxmail::MAIL_E_IO:
    default:
        return JBR_E_IO;
    }
}

// With no errors, 2 warnings and 5 messages, options 0 and 1 mail and option 2 does not. A value
// outside 0 to 2 mails whatever the counts are.
bool ShouldMailLog(int notifyOption, long errors, long warnings, long messages)
{
    switch (notifyOption) {
    case 0:
        return errors > 0 || warnings > 0 || messages > 0;
    case 1:
        return errors > 0 || warnings > 0;
    case 2:
        return errors > 0;
    default:
        return true;
    }
}

DWORD MailJobLog(const CJobScript& script, const std::wstring& jobName, const std::wstring& result,
                 const std::wstring& logPath, std::wstring& why)
{
    vyxmail::Server server;
    server.host = static_cast<LPCWSTR>(script.SMTPHost);
    // A port of 0 counts as not set and becomes 25, the standard SMTP port.
    server.port = script.SMTPPort == 0 ? 25 : script.SMTPPort;
    server.useSsl = script.UseSSL != 0;
    server.login = script.SMTPAuth != 0;
    if (server.login) {
        server.user = static_cast<LPCWSTR>(script.EmailUserName);
        server.password = static_cast<LPCWSTR>(script.EmailPassword);
    }
    server.retries = script.Retries;
    server.timeout = script.Timeout;
    vyxmail::Message message;
    message.senderName = static_cast<LPCWSTR>(script.EmailSenderName);
    message.senderAddress = static_cast<LPCWSTR>(script.EmailSender);
    message.to = static_cast<LPCWSTR>(script.EmailSendTo);
    message.cc = static_cast<LPCWSTR>(script.EmailSendCC);
    message.subject = script.EmailSubject.IsEmpty() ? L"Job " + jobName + L": " + result
                                                    : std::wstring(static_cast<LPCWSTR>(script.EmailSubject));
    message.body = L"The job " + jobName + L" ended: " + result + L".\n";
    if (script.EmailLogAttachment) {
        message.attachmentPath = logPath;
        message.body += L"Its log is attached.\n";
    } else {
        // The log's text in the body (the log file is UTF-16 or UTF-8 text).
        HANDLE file = CreateFileW(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        // A log that cannot be opened does not stop the mail, which then goes out without the
        // log's text. At most the first 1,048,576 bytes are taken.
        if (file != INVALID_HANDLE_VALUE) {
            std::string bytes(1024 * 1024, '\0');
            DWORD read = 0;
            ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL);
            CloseHandle(file);
            bytes.resize(read);
            std::wstring text;
            // FF FE marks UTF-16 little-endian. The two marker bytes are skipped, so a file of 12
            // bytes gives 5 characters.
            if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
                text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
            } else {
                const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), NULL, 0);
                text.resize(static_cast<size_t>(n));
                if (n > 0)
                    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
            }
            message.body += L"\n" + text;
        }
    }
    vyxmail::Outcome outcome;
    const DWORD rc = MailResultCode(vyxmail::SendMail(server, message, outcome));
    // Wiped only after SendMail, which needs it; SecureZeroMemory is not optimised away as a plain
    // fill could be.
    if (!server.password.empty())
        SecureZeroMemory(&server.password[0], server.password.size() * sizeof(wchar_t));
    why = outcome.detail;
    return rc;
}

} // namespace vyxeng
