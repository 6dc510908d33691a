#pragma once
// Dispatch of methods with wide-text inputs for script hosts (see AtlTextInvoke.cpp).
#include <atlbase.h>

namespace ATL {

// Calls method id of object through the vtable side info when the method takes a wide-text
// input: S_OK, DISP_E_EXCEPTION (the method's failure in excepinfo->scode) or the dispatch error
// of a bad argument. S_FALSE when it is no such method (the caller invokes it the usual way).
HRESULT InvokeTextMethod(ITypeInfo* info, IDispatch* object, DISPID id, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepinfo, UINT* puArgErr);

} // namespace ATL
