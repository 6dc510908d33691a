/*
 * Declares the objects a client creates side by side: one lists and attaches devices, one runs
 * image jobs, one adjusts a restored Windows folder and one delivers events and takes the abort.
 * They hold no pointers to each other and meet only in the engine behind Devices() and Events().
 * For a job under another account the client calls SetCredentials, then OpenImageTarget, then the
 * job on the same CDrJob, which keeps the logon between calls. Event sinks are best connected
 * before a job starts, because a job call returns only when the job is over.
 */
#pragma once
// The engine's four COM classes. Each forwards to the engine's jobs and devices (core/) and turns
// its records into the IDL's structures, allocated with the COM task allocator. Job calls run one
// at a time, with the caller impersonated while paths are opened; their HRESULT is S_OK when the
// job succeeded, E_ABORT when it was aborted and E_FAIL otherwise, and the status argument holds
// the engine's status.
#include <atlbase.h>
#include <atlcom.h>
#include <string>
#include <vector>
#include "DrEvents.h"
#include "drdiag.h"
#include "resource.h"

// The number is the method's slot in the interface, counted from 0 with the three IUnknown methods
// first. In CDrDevice, ActivateLocalEngine is 3, AttachDiskImage 4 and DetachDiskImage 5, so the
// first reserved one is 6. To implement a slot, replace its macro here and the method in the IDL
// together; override makes the compiler reject a name the interface does not have.
#define DR_RESERVED(n) STDMETHOD(Reserved##n)() override { return E_NOTIMPL; }

class ATL_NO_VTABLE CDrDevice : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CDrDevice, &CLSID_DrDevice>,
                                public IDrDevice
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_DRDEVICE)
    DECLARE_NOT_AGGREGATABLE(CDrDevice)
    BEGIN_COM_MAP(CDrDevice)
        COM_INTERFACE_ENTRY(IDrDevice)
    END_COM_MAP()

    STDMETHOD(ActivateLocalEngine)() override;
    STDMETHOD(AttachDiskImage)(DR_STRING* pPath, ULONG* pDiskNumber, LONG* pStatus) override;
    STDMETHOD(DetachDiskImage)(ULONG diskNumber, LONG* pStatus) override;
    DR_RESERVED(6) DR_RESERVED(7) DR_RESERVED(8) DR_RESERVED(9) DR_RESERVED(10) DR_RESERVED(11) DR_RESERVED(12)
    DR_RESERVED(13) DR_RESERVED(14) DR_RESERVED(15) DR_RESERVED(16) DR_RESERVED(17) DR_RESERVED(18)
    STDMETHOD(EnumDrives)(LONG flag, ULONG* pCount, DR_DISK** ppDisks) override;
    STDMETHOD(EnumVolumes)(LONG flag, ULONG* pCount, DR_VOLUME** ppVolumes) override;
    STDMETHOD(SelectDeviceKind)(LONG kind, LONG* pStatus) override;
    DR_RESERVED(22) DR_RESERVED(23)
    STDMETHOD(GetFreeDriveLetters)(ULONG* pCount, WCHAR** ppLetters) override;

private:
    LONG m_kind = 2;  // the device kind of SelectDeviceKind (4: CD/DVD drives only)
};

// Unlike the other classes, this one carries a logon from call to call, so jobs for different
// accounts need separate objects or new credentials in between.
class ATL_NO_VTABLE CDrJob : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CDrJob, &CLSID_DrJob>,
                             public IDrJob
{
public:
    CDrJob();
    ~CDrJob();
    DECLARE_REGISTRY_RESOURCEID(IDR_DRJOB)
    DECLARE_NOT_AGGREGATABLE(CDrJob)
    BEGIN_COM_MAP(CDrJob)
        COM_INTERFACE_ENTRY(IDrJob)
    END_COM_MAP()

    STDMETHOD(ActivateLocalEngine)() override;
    DR_RESERVED(4) DR_RESERVED(5) DR_RESERVED(6) DR_RESERVED(7) DR_RESERVED(8) DR_RESERVED(9) DR_RESERVED(10)
    DR_RESERVED(11) DR_RESERVED(12) DR_RESERVED(13) DR_RESERVED(14) DR_RESERVED(15) DR_RESERVED(16) DR_RESERVED(17)
    STDMETHOD(SetCredentials)(DR_STRING* pUser, DR_STRING* pPassword) override;
    DR_RESERVED(19) DR_RESERVED(20)
    STDMETHOD(CreateImage)(USHORT imageKind, USHORT compress, ULONG reserved1, ULONG reserved2, ULONG pathForm,
                           DR_STRING* pImagePath, DR_SELECTION* pSelection, DR_STRING* pText1, DR_STRING* pText2,
                           ULONG reserved3, ULONG reserved4, ULONG flags, LONG* pStatus) override;
    STDMETHOD(Restore)(ULONG pathForm, DR_STRING* pImagePath, DR_RESTORE_JOB* pJob, DR_STRING* pText, LONG* pStatus) override;
    STDMETHOD(VerifyImage)(ULONG pathForm, DR_STRING* pImagePath, LONG* pStatus) override;
    DR_RESERVED(24)
    STDMETHOD(RestoreToFile)(ULONG reserved1, ULONG reserved2, ULONG pathForm, DR_STRING* pTargetPath, DR_FILE_JOB* pJob,
                             DR_STRING* pText1, DR_STRING* pText2, ULONG reserved3, ULONG reserved4, ULONG reserved5,
                             LONG* pStatus) override;
    STDMETHOD(CreateBasedImage)(ULONG basePathForm, DR_STRING* pBasePath, DR_STRING* pBaseText, USHORT compress,
                                ULONG reserved1, ULONG pathForm, DR_STRING* pImagePath, DR_SELECTION* pSelection,
                                DR_STRING* pText1, DR_STRING* pText2, ULONG reserved3, ULONG reserved4, ULONG flags,
                                LONG* pStatus) override;
    STDMETHOD(GetImageInformation)(ULONG mode, DR_STRING* pImagePath, DR_IMAGE_INFO** ppInfo, LONG* pStatus) override;
    DR_RESERVED(28) DR_RESERVED(29) DR_RESERVED(30) DR_RESERVED(31) DR_RESERVED(32) DR_RESERVED(33)
    STDMETHOD(OpenImageTarget)(USHORT useCredentials, DR_STRING* pImagePath, ULONG reserved1, ULONG reserved2,
                               LONG* pStatus) override;
    DR_RESERVED(35) DR_RESERVED(36) DR_RESERVED(37) DR_RESERVED(38) DR_RESERVED(39) DR_RESERVED(40)
    STDMETHOD(Start)() override;

private:
    HRESULT RunCreate(USHORT kind, USHORT compress, const std::wstring& basePath, DR_STRING* pImagePath,
                      DR_SELECTION* pSelection, ULONG flags, LONG* pStatus);
    // The template's body is in DrObjects.cpp, so it can be used only there. Each job method
    // passes a lambda that does the work and sets the status.
    template <class Work>
    HRESULT RunJob(LONG* pStatus, Work work);
    void WipeCredentials();
    // Filled by SetCredentials. The password is wiped as soon as OpenImageTarget has handed it on
    // for the logon, while the user name stays until the credentials are replaced or the object
    // ends.
    std::wstring m_user, m_password;
    // Owned by this object and closed in WipeCredentials; NULL means that jobs run with the
    // caller's identity alone.
    HANDLE m_hLogon;
};

class ATL_NO_VTABLE CDrMir : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CDrMir, &CLSID_DrMir>,
                             public IDrMir
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_DRMIR)
    DECLARE_NOT_AGGREGATABLE(CDrMir)
    BEGIN_COM_MAP(CDrMir)
        COM_INTERFACE_ENTRY(IDrMir)
    END_COM_MAP()

    STDMETHOD(ActivateLocalEngine)(ULONG reserved1, ULONG reserved2) override;
    DR_RESERVED(4) DR_RESERVED(5) DR_RESERVED(6) DR_RESERVED(7) DR_RESERVED(8) DR_RESERVED(9) DR_RESERVED(10)
    DR_RESERVED(11) DR_RESERVED(12) DR_RESERVED(13) DR_RESERVED(14) DR_RESERVED(15) DR_RESERVED(16) DR_RESERVED(17)
    DR_RESERVED(18) DR_RESERVED(19) DR_RESERVED(20) DR_RESERVED(21) DR_RESERVED(22) DR_RESERVED(23)
    STDMETHOD(AssumeDevices)(DR_STRING* pWindowsFolder, LONG* pStatus) override;
    STDMETHOD(ReplaceHAL)(DR_STRING* pWindowsFolder, LONG* pStatus) override;
    STDMETHOD(ActivateSetup)(DR_MIR_SETUP* pSetup, LONG* pStatus) override;

private:
    // The step's name is compared with "AssumeDevices" and also written to the log, so changing
    // that text changes what is done.
    HRESULT Step(DR_STRING* pWindowsFolder, const wchar_t* step, LONG* pStatus);
};

// Forwards to the engine's Events() instead of keeping a sink list in each object, so events do
// not depend on which CDrOutput a sink was connected through. The cookie comes from there too. A
// connection is not tied to the life of the object, so the client has to end it with Unadvise.
template <class T>
class ATL_NO_VTABLE CDrEventPoint : public ATL::IConnectionPointBase<CDrEventPoint<T>, T, &IID__ICommunicationEvents>
{
public:
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) { return drdiag::Events().Advise(pUnkSink, pdwCookie); }
    HRESULT Unadvise(DWORD dwCookie) { return drdiag::Events().Unadvise(dwCookie); }
    HRESULT EnumConnections(IEnumConnections** ppEnum)
    {
        // COM expects output pointers to be null after a failure, so that a client does not
        // release a stray value.
        if (ppEnum)
            *ppEnum = NULL;
        return E_NOTIMPL;
    }
};

// A client asks for IConnectionPointContainer, finds the point for IID__ICommunicationEvents and
// calls Advise on it. The identifier in the map must match the one CDrEventPoint is built with, or
// the lookup fails.
class ATL_NO_VTABLE CDrOutput : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CDrOutput, &CLSID_DrOutput>,
                                public IDrOutput,
                                public CDrEventPoint<CDrOutput>,
                                public IConnectionPointContainerImpl<CDrOutput>
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_DROUTPUT)
    DECLARE_NOT_AGGREGATABLE(CDrOutput)
    BEGIN_COM_MAP(CDrOutput)
        COM_INTERFACE_ENTRY(IDrOutput)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CDrOutput)
        CONNECTION_POINT_ENTRY(IID__ICommunicationEvents)
    END_CONNECTION_POINT_MAP()

    DR_RESERVED(3) DR_RESERVED(4) DR_RESERVED(5) DR_RESERVED(6)
    STDMETHOD(StartOutput)() override;
    DR_RESERVED(8)
    STDMETHOD(Abort)() override;
};
