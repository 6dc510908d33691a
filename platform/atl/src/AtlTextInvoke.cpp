// Calls from script hosts to methods with wide-text inputs. The type library describes such an
// input as VT_LPWSTR, which the system's ITypeInfo::Invoke cannot make from a script's string;
// here a BSTR (by value or by reference) is passed as the characters it holds, and the method is
// called through its vtable slot with the other arguments converted as ITypeInfo::Invoke would.
#include "AtlTextInvoke.h"

#include <vector>

namespace ATL {

namespace {

// The type of a parameter with enumerations read as the 32-bit integers they are.
VARTYPE PlainType(ITypeInfo* info, const TYPEDESC& desc)
{
    if (desc.vt != VT_USERDEFINED)
        return desc.vt;
    CComPtr<ITypeInfo> ref;
    if (FAILED(info->GetRefTypeInfo(desc.hreftype, &ref)))
        return VT_EMPTY;
    TYPEATTR* attr = NULL;
    if (FAILED(ref->GetTypeAttr(&attr)))
        return VT_EMPTY;
    VARTYPE vt = VT_EMPTY;
    if (attr->typekind == TKIND_ENUM)
        vt = VT_I4;
    else if (attr->typekind == TKIND_ALIAS)
        vt = PlainType(ref, attr->tdescAlias);
    ref->ReleaseTypeAttr(attr);
    return vt;
}

bool IsScalar(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_BSTR: case VT_ERROR: case VT_DATE:
    case VT_CY:
        return true;
    default:
        return false;
    }
}

// The function of a member id called as a method, in the interface or the interfaces it derives
// from; the type information that holds it is returned with it.
bool FindMethod(ITypeInfo* info, MEMBERID id, CComPtr<ITypeInfo>& owner, FUNCDESC*& func)
{
    TYPEATTR* attr = NULL;
    if (FAILED(info->GetTypeAttr(&attr)))
        return false;
    const WORD functions = attr->cFuncs, bases = attr->cImplTypes;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* f = NULL;
        if (FAILED(info->GetFuncDesc(i, &f)))
            continue;
        if (f->memid == id && f->invkind == INVOKE_FUNC) {
            owner = info;
            func = f;
            return true;
        }
        info->ReleaseFuncDesc(f);
    }
    for (UINT i = 0; i < bases; ++i) {
        HREFTYPE href = 0;
        CComPtr<ITypeInfo> base;
        if (SUCCEEDED(info->GetRefTypeOfImplType(i, &href)) && SUCCEEDED(info->GetRefTypeInfo(href, &base)) &&
            FindMethod(base, id, owner, func))
            return true;
    }
    return false;
}

bool IsTextInput(const ELEMDESC& e)
{
    const USHORT flags = e.paramdesc.wParamFlags;
    return e.tdesc.vt == VT_LPWSTR && !(flags & PARAMFLAG_FOUT);
}

// One argument as the method takes it.
struct Argument
{
    VARIANT value;       // what is passed (for a pointer: the storage it points to)
    VARIANT* target;     // where an output goes back (the caller's variant or storage), or NULL
    VARTYPE pointee;     // for a pointer parameter: the type it points to, else VT_EMPTY
    bool retval;
};

HRESULT Fail(UINT index, UINT* puArgErr, HRESULT hr)
{
    if (puArgErr)
        *puArgErr = index;
    return hr;
}

} // namespace

HRESULT InvokeTextMethod(ITypeInfo* info, IDispatch* object, DISPID id, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepinfo, UINT* puArgErr)
{
    if (!(flags & DISPATCH_METHOD) || params == NULL || params->cNamedArgs != 0)
        return S_FALSE;
    CComPtr<ITypeInfo> owner;
    FUNCDESC* func = NULL;
    if (!FindMethod(info, id, owner, func))
        return S_FALSE;
    HRESULT hr = S_FALSE;
    bool text = false;
    for (SHORT i = 0; i < func->cParams; ++i)
        text = text || IsTextInput(func->lprgelemdescParam[i]);
    const UINT given = params->cArgs;
    UINT expected = 0;
    for (SHORT i = 0; i < func->cParams; ++i)
        if (!(func->lprgelemdescParam[i].paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
            ++expected;
    if (!text || func->funckind != FUNC_PUREVIRTUAL || func->callconv != CC_STDCALL) {
        owner->ReleaseFuncDesc(func);
        return S_FALSE;
    }
    if (given != expected) {
        owner->ReleaseFuncDesc(func);
        return DISP_E_BADPARAMCOUNT;
    }

    std::vector<Argument> args(static_cast<size_t>(func->cParams));
    for (Argument& a : args) {
        ZeroMemory(&a.value, sizeof(a.value));
        a.target = NULL;
        a.pointee = VT_EMPTY;
        a.retval = false;
    }
    hr = S_OK;
    UINT next = 0;  // the caller's arguments come last to first
    for (SHORT i = 0; i < func->cParams && SUCCEEDED(hr); ++i) {
        const ELEMDESC& e = func->lprgelemdescParam[i];
        Argument& a = args[static_cast<size_t>(i)];
        const USHORT pflags = e.paramdesc.wParamFlags;
        a.retval = (pflags & PARAMFLAG_FRETVAL) != 0;
        VARIANT* source = NULL;
        UINT index = 0;
        if (!a.retval) {
            index = given - 1 - next++;
            source = &params->rgvarg[index];
        }
        VARIANT* plain = source;
        if (plain && V_VT(plain) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(plain))
            plain = V_VARIANTREF(plain);
        if (IsTextInput(e)) {
            if (V_VT(plain) == VT_BSTR)
                V_BSTR(&a.value) = V_BSTR(plain);
            else if (V_VT(plain) == (VT_BSTR | VT_BYREF) && V_BSTRREF(plain))
                V_BSTR(&a.value) = *V_BSTRREF(plain);
            else if (V_VT(plain) == VT_EMPTY || V_VT(plain) == VT_NULL)
                V_BSTR(&a.value) = NULL;
            else
                hr = Fail(index, puArgErr, DISP_E_TYPEMISMATCH);
            V_VT(&a.value) = VT_BSTR;  // a pointer to the characters, owned by the caller
            continue;
        }
        if (e.tdesc.vt == VT_PTR) {
            a.pointee = PlainType(owner, *e.tdesc.lptdesc);
            if (!IsScalar(a.pointee)) {
                hr = Fail(index, puArgErr, DISP_E_BADVARTYPE);
                continue;
            }
            if (a.retval) {
                V_VT(&a.value) = a.pointee;
                continue;
            }
            // The caller's variable, by reference: its value goes in (for an input) and the
            // method's answer comes back to it.
            if (!(V_VT(source) & VT_BYREF)) {
                hr = Fail(index, puArgErr, DISP_E_TYPEMISMATCH);
                continue;
            }
            a.target = source;
            if (pflags & PARAMFLAG_FIN) {
                hr = VariantChangeType(&a.value, plain, 0, a.pointee);
                if (FAILED(hr))
                    hr = Fail(index, puArgErr, DISP_E_TYPEMISMATCH);
            } else {
                V_VT(&a.value) = a.pointee;
            }
            continue;
        }
        const VARTYPE vt = PlainType(owner, e.tdesc);
        if (!IsScalar(vt)) {
            hr = Fail(index, puArgErr, DISP_E_BADVARTYPE);
            continue;
        }
        hr = VariantChangeType(&a.value, plain, 0, vt);
        if (FAILED(hr))
            hr = Fail(index, puArgErr, DISP_E_TYPEMISMATCH);
    }

    if (SUCCEEDED(hr)) {
        std::vector<VARTYPE> types(args.size());
        std::vector<VARIANTARG*> values(args.size());
        std::vector<VARIANT> pointers(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            VariantInit(&pointers[i]);
            if (args[i].pointee != VT_EMPTY) {
                // The storage of the value itself: every member of the union starts there.
                V_VT(&pointers[i]) = VT_BYREF | args[i].pointee;
                V_BYREF(&pointers[i]) = &args[i].value.llVal;
                types[i] = V_VT(&pointers[i]);
                values[i] = &pointers[i];
            } else {
                types[i] = V_VT(&args[i].value);
                values[i] = &args[i].value;
            }
        }
        VARIANT answer;
        VariantInit(&answer);
        hr = DispCallFunc(object, func->oVft, CC_STDCALL, VT_ERROR, static_cast<UINT>(args.size()),
                          types.empty() ? NULL : types.data(), values.empty() ? NULL : values.data(), &answer);
        if (SUCCEEDED(hr)) {
            const HRESULT called = V_ERROR(&answer);
            if (FAILED(called)) {
                if (excepinfo) {
                    ZeroMemory(excepinfo, sizeof(*excepinfo));
                    excepinfo->scode = called;
                }
                hr = DISP_E_EXCEPTION;
            } else {
                for (Argument& a : args) {
                    if (a.retval) {
                        if (result) {
                            VariantClear(result);
                            *result = a.value;  // handed over
                            VariantInit(&a.value);
                        }
                    } else if (a.target) {
                        if (V_VT(a.target) == (VT_VARIANT | VT_BYREF)) {
                            VariantClear(V_VARIANTREF(a.target));
                            *V_VARIANTREF(a.target) = a.value;
                            VariantInit(&a.value);
                        } else {
                            VARIANT converted;
                            VariantInit(&converted);
                            const VARTYPE wanted = static_cast<VARTYPE>(V_VT(a.target) & ~VT_BYREF);
                            if (SUCCEEDED(VariantChangeType(&converted, &a.value, 0, wanted))) {
                                if (wanted == VT_BSTR) {
                                    SysFreeString(*V_BSTRREF(a.target));
                                    *V_BSTRREF(a.target) = V_BSTR(&converted);
                                    VariantInit(&converted);
                                } else if (wanted == VT_I8 || wanted == VT_UI8 || wanted == VT_R8 || wanted == VT_CY ||
                                           wanted == VT_DATE) {
                                    memcpy(V_BYREF(a.target), &converted.llVal, 8);
                                } else if (wanted == VT_I2 || wanted == VT_UI2 || wanted == VT_BOOL) {
                                    memcpy(V_BYREF(a.target), &converted.iVal, 2);
                                } else if (wanted == VT_I1 || wanted == VT_UI1) {
                                    memcpy(V_BYREF(a.target), &converted.bVal, 1);
                                } else {
                                    memcpy(V_BYREF(a.target), &converted.lVal, 4);
                                }
                            }
                            VariantClear(&converted);
                        }
                    }
                }
                hr = S_OK;
            }
        }
    }
    for (Argument& a : args) {
        if (V_VT(&a.value) == VT_BSTR && a.pointee == VT_EMPTY && IsTextInput(func->lprgelemdescParam[&a - &args[0]]))
            V_VT(&a.value) = VT_EMPTY;  // the caller's string: not freed here
        VariantClear(&a.value);
    }
    owner->ReleaseFuncDesc(func);
    return hr;
}

} // namespace ATL
