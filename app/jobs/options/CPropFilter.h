#pragma once
// The filter page: which files a job takes, by size, by creation, modification and access date,
// by name masks to include and to exclude, and by attributes that leave a file out. It edits the
// job filter of the host's job script.
#include <afxdlgs.h>
#include <afxcmn.h>
#include "CJobScript.h"

// A byte count in its largest exact unit (0 bytes, 1 KB, 2 MB, 3 GB): exactly 1 GB shows as 1 GB,
// exactly 1 MB as 1024 KB and exactly 1 KB as 1024 bytes.
void SplitSizeUnit(__int64 nBytes, __int64& nValue, int& nUnit);
// Bytes of a value in a unit; false when the bytes do not fit 64 bits (or the value is negative).
bool ApplySizeUnit(__int64 nValue, int nUnit, __int64& nBytes);
__int64 ApplySizeUnit(__int64 nValue, int nUnit);

class CPropFilter : public CPropertyPage
{
public:
    explicit CPropFilter(CJobScript* pScript);
    ~CPropFilter() override;

    CListCtrl m_attributes;
    int m_bMinSize, m_bMaxSize;
    CDateTimeCtrl m_accessedFrom, m_accessedUntil, m_createdFrom, m_createdUntil, m_modifiedFrom, m_modifiedUntil;
    __int64 m_nMinSize, m_nMaxSize;
    int m_nMinUnit, m_nMaxUnit;
    int m_bIncludeMask, m_bExcludeMask;
    CString m_strExcludeMask, m_strIncludeMask;
    CJobScript* m_pScript;
    CFilter m_filter;

    BOOL ValidateRanges();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnKillActive() override;
    afx_msg void OnMinSizeCheck();
    afx_msg void OnMaxSizeCheck();
    afx_msg void OnIncludeMaskCheck();
    afx_msg void OnExcludeMaskCheck();
    void ExchangeDates(bool bSave);
    void ExchangeSizes(bool bSave);
    void ExchangeMasks(bool bSave);
    void ExchangeAttributes(bool bSave);
    DECLARE_MESSAGE_MAP()
};
