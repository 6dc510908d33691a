// The compiler-support routines behind comutil.h and comdef.h (_bstr_t, _variant_t, _com_ptr_t),
// which the Windows toolchains ship as a separate library.
#include <comdef.h>
#include <comutil.h>

namespace _com_util {

// Converts between ANSI strings and BSTRs, and raises COM errors with whatever detail the failing
// object can supply. Both converters measure first, then allocate and fill, and the caller owns
// the result: SysFreeString for the BSTR, delete[] for the char array. NULL in gives NULL out.
BSTR WINAPI ConvertStringToBSTR(const char* pSrc)
{
    if (!pSrc)
        return NULL;
    const int n = MultiByteToWideChar(CP_ACP, 0, pSrc, -1, NULL, 0);
    if (n <= 0)
        return NULL;
    // n counts the terminator: "abc" gives 4, so 3 is asked for and SysAllocStringLen adds the
    // terminator's place itself.
    BSTR out = SysAllocStringLen(NULL, static_cast<UINT>(n - 1));
    if (!out)
        _com_issue_error(E_OUTOFMEMORY);
    MultiByteToWideChar(CP_ACP, 0, pSrc, -1, out, n);
    return out;
}

char* WINAPI ConvertBSTRToString(BSTR pSrc)
{
    if (!pSrc)
        return NULL;
    const int len = static_cast<int>(SysStringLen(pSrc));
    const int n = WideCharToMultiByte(CP_ACP, 0, pSrc, len, NULL, 0, NULL, NULL);
    char* out = new char[n + 1];
    WideCharToMultiByte(CP_ACP, 0, pSrc, len, out, n, NULL, NULL);
    out[n] = '\0';
    return out;
}

} // namespace _com_util

void WINAPI _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid)
{
    IErrorInfo* info = NULL;
    if (punk) {
        ISupportErrorInfo* support = NULL;
        if (SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
            // Without this check the thread's error object could belong to some other, earlier
            // failure.
            if (support->InterfaceSupportsErrorInfo(riid) == S_OK)
                GetErrorInfo(0, &info);
            support->Release();
        }
    }
    _com_raise_error(hr, info);
}

_variant_t vtMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);
