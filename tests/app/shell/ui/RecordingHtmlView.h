#pragma once
// A browser view for the HTML dialogs' seam that shows nothing and records every address it is
// sent to, for the tests of the web panel and of the views that hold one.
#include <afxdhtml.h>
#include <string>
#include <vector>

namespace uitest {

// The addresses the recording views were sent to, oldest first.
inline std::vector<std::wstring>& NavigatedUrls()
{
    static std::vector<std::wstring> urls;
    return urls;
}

class CRecordingView : public CVyxHtmlView
{
public:
    BOOL Create(CDHtmlDialog*, const RECT&) override { return TRUE; }
    HRESULT Navigate(LPCTSTR lpszURL) override
    {
        NavigatedUrls().push_back(lpszURL);
        return S_OK;
    }
    void Move(const RECT&) override {}
    IWebBrowser2* GetBrowser() override { return NULL; }
    void Destroy() override { delete this; }
};

inline CVyxHtmlView* MakeRecordingView()
{
    return new CRecordingView;
}

} // namespace uitest
