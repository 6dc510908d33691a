#pragma once
// The application's client of the VMware backup/restore plug-in (VyxVMware.h): each operation
// creates a fresh plug-in object by its ProgID, initialises it, makes one call with a request of
// eleven texts and releases everything. Failures are thrown as VMwareBackupRestoreException
// (identifier "VMware:1"), whose message names the step that failed and the plug-in's reason.
// COM must be initialised on the calling thread (the presence checks initialise it themselves).
#include <afx.h>
#include <afxcoll.h>
#include <oaidl.h>
#include "ErrorHandler/Exception.h"

class VMwareBackupRestoreException : public KestException::Exception
{
public:
    explicit VMwareBackupRestoreException(const wchar_t* text) : Exception(text) {}
    VMwareBackupRestoreException(Exception& cause, const wchar_t* text) : Exception(cause, text) {}
    VMwareBackupRestoreException(const VMwareBackupRestoreException& other) : Exception(other) {}
    KEST_DECLARE_EXCEPTION(VMwareBackupRestoreException)
};

// The eleven texts of a request; the application fills 1 (server), 2 (user), 3 (password) and
// 8 (work folder), and 4 (machine) for a backup or restore.
struct VMwareRequest
{
    CString strField0;
    CString strServerName;  // 1
    CString strUserName;    // 2
    CString strPassword;    // 3, in the clear: wiped by the request's destructor
    CString strMachine;     // 4
    CString strField5, strField6, strField7;
    CString strWorkFolder;  // 8
    CString strField9, strField10;
    ~VMwareRequest();
    const CString& Field(int i) const;
};

bool VMwareCheckConnection(const VMwareRequest& request);
// Appends the server's machine names; false with the plug-in's text when List fails (errors of
// creation and initialisation throw).
bool VMwareList(CStringList& names, const VMwareRequest& request, CString& strError);
bool VMwareBackup(const VMwareRequest& request);
bool VMwareRestore(const VMwareRequest& request);
void VMwareProbePlugin();
bool IsVMwarePluginAvailable();
bool IsClsidCreatable(REFCLSID clsid);
bool IsProgIdCreatable(LPCWSTR lpszProgId);
// The registered in-process server of a ProgID, or empty.
CString GetInprocServerPath(LPCWSTR lpszProgId);
// Appends the BSTRs of a one-dimensional array in index order; throws for another element type.
void AppendStringsFromSafeArray(SAFEARRAY* pArray, CStringList& names);
