#pragma once
// The engine's questions to the user through the tray: a job that runs as an account whose
// script holds no password asks the tray of the user's session for it. The question goes into
// "TRelay.tmp" in the session's relay folder (made with an access list that only the system, the
// administrators and the session's user reach, and made again when it has another owner or wider
// rights), notification 460 names the session, and the tray's answer is complete when
// "TRelay.sig" appears. Both files are deleted after the answer is read or at the time-out.
#include "JobContext.h"

#include <string>

namespace vyxeng {

// Asks for the password of user (as "DOMAIN\user" or "user"); ERROR_SUCCESS with the password
// (and the user name as the answer gave it), ERROR_CANCELLED when the user refused, ERROR_TIMEOUT
// when no answer came, or the code of what failed.
DWORD AskPasswordThroughTray(CEngineCore& core, CJobContext& job, std::wstring& user, std::wstring& password);

// The descriptor of a session's relay folder, as a security descriptor string: owner the local
// system; protected; full control for the local system and the administrators, modify for the
// user (a SID string).
std::wstring RelayFolderDescriptor(const std::wstring& userSid);

// Seams for tests: how long the engine waits for the answer and how often it looks (0: the
// defaults, 10 minutes and 250 ms), and the folder security (Wine keeps no access lists): the
// reader gives the folder's descriptor string, the writer applies one. Null restores the real ones.
typedef bool (*RelaySecurityReader)(const std::wstring& folder, std::wstring& descriptor);
typedef bool (*RelaySecurityWriter)(const std::wstring& folder, const std::wstring& descriptor);
void SetRelayTiming(DWORD timeoutMs, DWORD pollMs);
void SetRelaySecurity(RelaySecurityReader reader, RelaySecurityWriter writer);

} // namespace vyxeng
