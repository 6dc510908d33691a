/*
 * Included before every source of the proxy/stub library (compiler option -include).
 *
 * The generated proxy code delegates IUnknown through these three routines of rpcrt4; the
 * mingw-w64 C headers do not declare them. Only objbase.h is included here: the generated code
 * sets its own options (stubless proxies) before it includes rpcproxy.h.
 */
#pragma once
#include <objbase.h>

#ifdef __cplusplus
extern "C" {
#endif
HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid, void** ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);
#ifdef __cplusplus
}
#endif
