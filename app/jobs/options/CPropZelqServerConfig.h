#pragma once
// The management agent's page: the management server's host and port and the agent's default
// subscription group, kept in the agent's XML configuration file in the settings folder, one
// option of the default job script, and the start and stop of the agent's Windows service.
#include "XML/XmlNodeWrapper.h"
#include <afxdlgs.h>
#include <shellapi.h>
#include "CJobScript.h"

class CPropZelqServerConfig : public CPropertyPage
{
public:
    explicit CPropZelqServerConfig(CJobScript* pScript);
    ~CPropZelqServerConfig() override;

    CJobScript* m_pScript;
    CString m_strConfigPath;
    CXmlDocumentWrapper m_xmlDoc;
    CString m_strHost, m_strPort, m_strGroup;
    CString m_strEndpointPath, m_strGroupPath;
    bool m_bLoaded;
    SHELLEXECUTEINFOW m_execInfo;
    wchar_t m_szServiceName[257];
    wchar_t m_szQuotedServiceName[260];
    bool m_bServiceRunning;

    // Host and port of an agent address "net.tcp://host:port/..."; false (both empty) for an
    // address of any other form.
    static bool ParseAddress(const CString& address, CString& host, CString& port);
    // A host name or IP literal; a port of digits only from 1 to 65535.
    static bool IsValidHost(const CString& host);
    static bool IsValidPort(const CString& port);

    // Where failures of the service steps go (the event log of the service's source); tests
    // give their own. Answers the previous one.
    typedef void (*ErrorReporter)(LPCWSTR lpszSource, LPCWSTR lpszMessage);
    static ErrorReporter SetErrorReporter(ErrorReporter pfn);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnApply() override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnToggleService();
    void GetServiceStatus();
    // The service line and button when the service cannot be opened.
    void ShowServiceMissing(bool bNotInstalled);
    void StartService();
    void StopService();
    void AdjustService();
    void ReportError(LPCWSTR lpszFormat);
    bool RunNet(LPCWSTR lpszVerb);
    bool SaveDocument();
    DECLARE_MESSAGE_MAP()
};
