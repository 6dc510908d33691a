#pragma once
// The VMware backup/restore plug-in VyxVMware.dll: an in-process COM server (ProgID
// "Zelqtek.ZelqOnlineBackup.VMwareBackupRestore", threading model "Both") that reaches the
// virtual machines of a VMware server, lists them, exports a machine's files into a folder and
// imports them back. Register it with regsvr32 (DllRegisterServer writes the ProgID and CLSID
// keys, InprocServer32 by full path; DllUnregisterServer removes them).
//
// A caller creates one object per operation: Initialize once, then one call with a request block
// of eleven BSTRs, then Release. Every method answers S_OK or a failure HRESULT; after a failure
// GetLastErrorText gives the reason as a sentence (it never holds the password). Nothing is kept
// between objects.
//
// Request positions the plug-in reads (the others are ignored and may be empty):
//   1 the server, "host" or "host:port" ("[::1]:port" for an IPv6 address; port 902 by default)
//   2 the user name
//   3 the password (the plug-in wipes its copies; the caller wipes the block's BSTR)
//   4 the virtual machine (Backup, Restore)
//   8 the work folder: where Backup writes the machine's files and Restore reads them
//
// Only servers on this computer are reached: a name that resolves to anything but a loopback
// address is refused before anything is sent. A connection is given up after kConnectSeconds,
// an answer after kAnswerSeconds of silence.
//
// The wire protocol (plain HTTP/1.1 over TCP, one request per connection, "Connection: close",
// bodies with Content-Length; names in paths percent-encoded as UTF-8):
//   GET  /login?user=<user>
//        200, body "salt=<hex>\nrounds=<n>\nnonce=<hex>\n"
//   POST /login              body "user=<user>\nnonce=<hex>\nproof=<hex>\n"
//        proof = HMAC-SHA-256 under key of (nonce bytes, then the user name as UTF-8), where
//        key = PBKDF2-HMAC-SHA-256(password as UTF-8, salt, rounds), 32 bytes: the password never
//        crosses the wire, and a nonce serves one login only.
//        200, body "token=<hex>\n"; 401 for a wrong user or proof
//   GET  /machines                           (header "Authorization: Vyx <token>", as below)
//        200, body one machine name per line
//   GET  /machines/<machine>/files
//        200, body one line per file: "<sha-256 hex> <length> <name>"; 404 for no such machine
//   GET  /machines/<machine>/files/<name>    200, the file's bytes
//   PUT  /machines/<machine>/files/<name>    body the file's bytes, header "X-Sha256: <hex>";
//        201 when the bytes arrived whole and match the hash (the server puts them in place only
//        then); 400 when they do not
// Any other status is a failure; a body of a failure is a one-line reason. File names are plain
// names (no separators, no "." or "..", no control characters), checked on both sides.
//
// Backup lands each file through a temporary name in the work folder and puts it in place only
// when its length and SHA-256 match the server's list; Restore sends every file of the work folder
// (plain files of the folder itself) to the machine.
#include <windows.h>
#include <oaidl.h>

#define VYX_VMWARE_PROGID L"Zelqtek.ZelqOnlineBackup.VMwareBackupRestore"
#define VYX_VMWARE_PROGID_A "Zelqtek.ZelqOnlineBackup.VMwareBackupRestore"

// {C885DDFD-5AA5-4B09-99F8-46A191366F92}
static const IID IID_IVMwareBackupRestore = {0xC885DDFD, 0x5AA5, 0x4B09, {0x99, 0xF8, 0x46, 0xA1, 0x91, 0x36, 0x6F, 0x92}};
// {5B2E8C41-7D3A-4F0B-9C61-2A8E4D7F1B93}: the plug-in's own class.
static const CLSID CLSID_VyxVMwareBackupRestore = {0x5B2E8C41, 0x7D3A, 0x4F0B, {0x9C, 0x61, 0x2A, 0x8E, 0x4D, 0x7F, 0x1B, 0x93}};

const int kVMwareRequestFields = 11;
enum VMwareRequestField
{
    VMW_FIELD_SERVER = 1,
    VMW_FIELD_USER = 2,
    VMW_FIELD_PASSWORD = 3,
    VMW_FIELD_MACHINE = 4,
    VMW_FIELD_WORK_FOLDER = 8,
};

// The request: eleven BSTRs (an empty text is an empty BSTR, never null), owned by the caller.
struct VMwareRequestBlock
{
    BSTR fields[kVMwareRequestFields];
};

const DWORD kVMwareDefaultPort = 902;
const DWORD kConnectSeconds = 4;
const DWORD kAnswerSeconds = 4;

// Slots 3-6 are the places of IDispatch; the plug-in offers no type information there.
MIDL_INTERFACE("C885DDFD-5AA5-4B09-99F8-46A191366F92")
IVMwareBackupRestore : public IDispatch
{
public:
    virtual HRESULT STDMETHODCALLTYPE GetLastErrorText(BSTR* pText) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize() = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckConnection(VMwareRequestBlock* pRequest) = 0;
    // The machines of the server, names as BSTRs, in the server's order.
    virtual HRESULT STDMETHODCALLTYPE List(VMwareRequestBlock* pRequest, SAFEARRAY** ppNames) = 0;
    virtual HRESULT STDMETHODCALLTYPE Backup(VMwareRequestBlock* pRequest) = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore(VMwareRequestBlock* pRequest) = 0;
};
