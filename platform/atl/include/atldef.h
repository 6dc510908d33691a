#pragma once
// Basic definitions shared by the ATL headers: the ATL namespace, small macros and helpers.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <tchar.h>
#include <new>

#ifndef ATL_NO_VTABLE
#define ATL_NO_VTABLE
#endif
#ifndef ATLAPI
#define ATLAPI HRESULT WINAPI
#endif
#ifndef ATLAPI_
#define ATLAPI_(x) x WINAPI
#endif
#ifndef ATLINLINE
#define ATLINLINE inline
#endif
#ifndef ATLASSERT
#define ATLASSERT(expr) ((void)0)
#endif
#ifndef ATLTRACE
#define ATLTRACE(...) ((void)0)
#endif
#ifndef ATLTRY
#define ATLTRY(x) try { x; } catch (...) {}
#endif
#ifndef ATL_DEPRECATED
#define ATL_DEPRECATED(x)
#endif
#ifndef _ATL_PACKING
#define _ATL_PACKING ((DWORD_PTR)8)
#endif

// Byte offset of base class `base` inside class `derived` (no virtual bases).
#ifndef offsetofclass
#define offsetofclass(base, derived) \
    ((DWORD_PTR)(static_cast<base*>((derived*)_ATL_PACKING)) - _ATL_PACKING)
#endif

// Interface identifier of an interface type (mingw's __uuidof: the header must declare it).
#define _ATL_IIDOF(x) __uuidof(x)

namespace ATL {

inline BOOL InlineIsEqualUnknown(REFGUID rguid1)
{
    return InlineIsEqualGUID(rguid1, IID_IUnknown);
}

inline HRESULT AtlHresultFromWin32(DWORD nError)
{
    return HRESULT_FROM_WIN32(nError);
}

inline HRESULT AtlHresultFromLastError()
{
    const DWORD dwErr = ::GetLastError();
    return dwErr == 0 ? E_FAIL : HRESULT_FROM_WIN32(dwErr);
}

} // namespace ATL
