#pragma once
// A local COM server that is also a Windows service (the engine service, the imaging engine):
// whether its class can be reached, and the mend of a registration that outlived its process.
//
// Under Wine, COM's class table (rpcss) keeps the class registration of a server process that
// died without revoking it (killed, crashed) and hands it to every client, which then fails with
// RPC_S_SERVER_UNAVAILABLE (0x800706BA); a new process of the server registers behind it and is
// never reached, and COM starts no new one. Windows drops a dead process's registrations itself.
// The product's own starts (the service's start and restart, the imaging tool's connection to its
// engine, the start script and the tests) probe the class after the start and, when the stale
// registration is what they meet, mend it: the service is stopped, Wine's rpcss is stopped (COM
// starts it again at the next call, with an empty table) and the service is started again, and
// so is every other COM service that was running.
#include <windows.h>

// True when the process runs under Wine (ntdll exports wine_get_version).
bool VyxRunsOnWine();

// Creates an object of the class in a local server, on a thread of the multithreaded apartment of
// its own, and releases it: S_OK, or the failure (RPC_S_SERVER_UNAVAILABLE as an HRESULT for a
// registration whose process is gone). Waits at most timeoutMs (then RPC_E_TIMEOUT).
HRESULT VyxProbeLocalClass(REFCLSID clsid, DWORD timeoutMs);

// True when a probe's failure is the one a registration of a dead process gives.
bool VyxIsStaleRegistration(HRESULT hr);

// Under Wine: stops the service (when it runs), stops rpcss, which empties COM's class table, and
// starts the service again; then stops and starts every other service that serves COM classes
// (LocalService under HKCR\AppID) and was running, since its classes went with the table and it
// registers them only as it starts (its clients' connections to its running process end with
// it). True when the service runs again; outside Wine it does nothing and answers false.
bool VyxRestartClassTable(const wchar_t* serviceName, DWORD timeoutMs);

// Under Wine, when the class cannot be reached because of a stale registration: the restart of
// the class table above, and a probe once more. The final
// probe's result comes back; S_OK at once when the class is reached, and the first probe's
// failure unchanged for any other failure or outside Wine.
HRESULT VyxReachServiceClass(const wchar_t* serviceName, REFCLSID clsid, DWORD timeoutMs);
