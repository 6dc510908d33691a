/*
 * Ties COM resources to the lifetime of C++ objects, so a reference, string or variant is given
 * back when its wrapper is destroyed or given a new value. Across the wrappers, Attach takes over
 * ownership, Detach hands it to the caller, and the conversion operators only lend the held value.
 * CComQIPtr adds an interface query to CComPtr by sending foreign pointers through Ask.
 * CComVariant stores text through CComBSTR::Copy or a fresh BSTR, and sends whole-variant copies
 * through InternalCopy. Several assignments obtain the new value before freeing the old one,
 * because the source may depend on what is being replaced. The wrappers take no locks, so threads
 * that share one must synchronise themselves.
 */
#pragma once
// COM client helpers: the interface smart pointers CComPtr and CComQIPtr, the BSTR owner CComBSTR
// and the VARIANT owner CComVariant.
#include "atldef.h"
#include <string.h>
#include <wchar.h>
#include <cstddef>
#include <memory>

namespace ATL {

// Owns one reference to an interface. Assigning another CComPtr of a different interface asks
// it for this one (QueryInterface); the address-of operator hands out &p for [out] arguments
// (the pointer must be empty then).
template <class T>
class CComPtr
{
public:
    typedef T _PtrClass;

    CComPtr() : p(NULL) {}
    CComPtr(T* lp) : p(lp) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& lp) : p(lp.p) { if (p) p->AddRef(); }
    CComPtr(CComPtr&& lp) noexcept : p(lp.p) { lp.p = NULL; }
    ~CComPtr() { if (p) p->Release(); }

    T* operator=(T* lp)
    {
        // The new reference is taken before the old one is released, because the old object may be
        // the only thing keeping lp alive. p is switched before Release, so code that runs during
        // the release and looks at this pointer sees the new value.
        if (p != lp) {
            if (lp)
                lp->AddRef();
            T* old = p;
            p = lp;
            if (old)
                old->Release();
        }
        return p;
    }
    T* operator=(const CComPtr& lp) { return *this = lp.p; }
    T* operator=(CComPtr&& lp) noexcept
    {
        // The overloaded operator& returns the address of p with type T**, so std::addressof is
        // needed to compare the objects themselves.
        if (this != std::addressof(lp)) {
            T* old = p;
            p = lp.p;
            lp.p = NULL;
            if (old)
                old->Release();
        }
        return p;
    }
    // Asks the other interface for this one; empty when it does not support it.
    template <class Q>
    T* operator=(const CComPtr<Q>& lp)
    {
        // q stays NULL when lp is empty. A successful QueryInterface returns a reference that is
        // already counted, so q is stored without another AddRef.
        T* q = NULL;
        if (lp.p)
            lp.p->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&q));
        T* old = p;
        p = q;
        if (old)
            old->Release();
        return p;
    }

    // Lends the pointer without AddRef; it stays valid only while something, such as this object,
    // holds a reference.
    operator T*() const { return p; }
    T& operator*() const { return *p; }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    bool operator!() const { return p == NULL; }
    bool operator<(T* pT) const { return p < pT; }
    bool operator==(T* pT) const { return p == pT; }
    bool operator!=(T* pT) const { return p != pT; }

    void Release()
    {
        // p is cleared before the call, so a release that leads back here finds NULL and does not
        // release twice.
        T* old = p;
        if (old) {
            p = NULL;
            old->Release();
        }
    }
    // True when both name the same COM object (compared through IUnknown).
    bool IsEqualObject(IUnknown* pOther) const
    {
        if (p == NULL && pOther == NULL)
            return true;
        if (p == NULL || pOther == NULL)
            return false;
        // One object may expose different addresses for different interfaces, so p and pOther
        // cannot be compared directly. COM requires a query for IUnknown to give the same pointer
        // each time for one object, which makes a and b comparable. Both references are held until
        // the comparison is done.
        IUnknown* a = NULL;
        IUnknown* b = NULL;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        const bool same = a == b;
        if (a)
            a->Release();
        if (b)
            b->Release();
        return same;
    }
    // Takes over a reference the caller owns (releasing the one held before).
    void Attach(T* p2)
    {
        T* old = p;
        p = p2;
        if (old && old != p2)
            old->Release();
    }
    // Gives the reference to the caller.
    T* Detach()
    {
        T* pt = p;
        p = NULL;
        return pt;
    }
    // The caller receives a reference of its own and must release it. An empty pointer is copied
    // as NULL with S_OK; whatever *ppT held before is overwritten, not released.
    HRESULT CopyTo(T** ppT) const
    {
        if (ppT == NULL)
            return E_POINTER;
        *ppT = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = NULL, DWORD dwClsContext = CLSCTX_ALL)
    {
        // The call below writes straight into p, so the held reference must go first. After a
        // failed creation the old object is therefore no longer held.
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR szProgID, LPUNKNOWN pUnkOuter = NULL, DWORD dwClsContext = CLSCTX_ALL)
    {
        CLSID clsid;
        // An unknown ProgID returns here, before the other overload calls Release, so the pointer
        // held so far is kept.
        HRESULT hr = ::CLSIDFromProgID(szProgID, &clsid);
        if (FAILED(hr))
            return hr;
        return CoCreateInstance(clsid, pUnkOuter, dwClsContext);
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const
    {
        if (pp == NULL)
            return E_POINTER;
        *pp = NULL;
        // Asking through an empty pointer gives E_POINTER, with *pp already set to NULL, so the
        // caller can test either one.
        if (p == NULL)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    // Either NULL or a pointer carrying one reference that this object must release. Code that
    // writes it directly has to keep that count right.
    T* p;
};

// The identifier a CComQIPtr asks for: *piid, or __uuidof(T) when piid is null.
template <class T, const IID* piid>
struct _AtlQIPtrIid
{
    static const IID& Get() { return *piid; }
};
// Only this specialization mentions __uuidof(T). An interface without a declared identifier
// therefore still compiles when piid is supplied, because the primary template is chosen instead.
template <class T>
struct _AtlQIPtrIid<T, nullptr>
{
    static const IID& Get() { return __uuidof(T); }
};

// A CComPtr filled by asking any interface for T. piid names the identifier when __uuidof(T)
// is not declared; by default __uuidof(T) is used.
template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() {}
    // A T* is already the right interface, so it only gains a reference and no query is made.
    CComQIPtr(T* lp) : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& lp) : CComPtr<T>(lp.p) {}
    // Pointers to other interfaces convert to IUnknown* and are queried. T must not be IUnknown
    // itself, since this constructor and the T* one would then have the same signature.
    CComQIPtr(IUnknown* lp) { Ask(lp); }
    template <class Q>
    CComQIPtr(const CComPtr<Q>& lp) { Ask(lp.p); }

    T* operator=(T* lp) { return CComPtr<T>::operator=(lp); }
    T* operator=(const CComQIPtr& lp) { return CComPtr<T>::operator=(lp.p); }
    T* operator=(IUnknown* lp)
    {
        // Detaching leaves p NULL for Ask to fill while old keeps its reference. That reference is
        // dropped only after the query, since lp may belong to an object that old alone keeps
        // alive.
        T* old = this->Detach();
        Ask(lp);
        if (old)
            old->Release();
        return this->p;
    }
    template <class Q>
    T* operator=(const CComPtr<Q>& lp)
    {
        // The cast selects the IUnknown* overload, so the object is queried even when Q is T or
        // derives from it; without the cast, the T* overload would win in those cases.
        return *this = static_cast<IUnknown*>(lp.p);
    }

private:
    static const IID& Iid() { return _AtlQIPtrIid<T, piid>::Get(); }
    // Overwrites p without releasing it, so p must be empty on entry; the constructors and the
    // IUnknown* assignment see to that. A null lp leaves p as it is, which is then NULL.
    void Ask(IUnknown* lp)
    {
        if (lp)
            lp->QueryInterface(Iid(), reinterpret_cast<void**>(&this->p));
    }
};

// Owns one BSTR (m_str, NULL when empty). Length() counts characters, embedded NULs included;
// an empty string and NULL compare equal.
class CComBSTR
{
public:
    CComBSTR() : m_str(NULL) {}
    // A positive nSize gives that many NUL characters, so CComBSTR(4) has Length() 4 although
    // wcslen would report 0. Zero or a negative size gives NULL.
    explicit CComBSTR(int nSize) : m_str(nSize > 0 ? ::SysAllocStringLen(NULL, static_cast<UINT>(nSize)) : NULL)
    {
        // SysAllocStringLen does not initialise the characters when its source is NULL, so they
        // are cleared here.
        if (m_str)
            ZeroMemory(m_str, static_cast<size_t>(nSize) * sizeof(OLECHAR));
    }
    // Copies exactly nSize characters, embedded NULs included, so sz must have that many to read:
    // size 2 with L"abc" holds "ab". Size 0 allocates an empty string rather than NULL, and a
    // negative size leaves NULL.
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(NULL)
    {
        if (nSize > 0)
            m_str = ::SysAllocStringLen(sz, static_cast<UINT>(nSize));
        else if (nSize == 0)
            m_str = ::SysAllocString(L"");
    }
    CComBSTR(LPCOLESTR pSrc) : m_str(pSrc ? ::SysAllocString(pSrc) : NULL) {}
    CComBSTR(LPCSTR pSrc) : m_str(NULL) { AssignAnsi(pSrc); }
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = NULL; }
    explicit CComBSTR(REFGUID guid) : m_str(NULL)
    {
        // The braced text form of a GUID takes 39 characters with its terminator, so 64 are
        // enough.
        OLECHAR text[64];
        if (::StringFromGUID2(guid, text, 64) > 0)
            m_str = ::SysAllocString(text);
    }
    // SysFreeString accepts NULL, so an empty object needs no test here or elsewhere in the class.
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src)
    {
        // Comparing the string pointers covers self-assignment as well as two NULL strings. If the
        // copy cannot be allocated, this string ends up NULL.
        if (m_str != src.m_str) {
            BSTR copy = src.Copy();
            ::SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& src) noexcept
    {
        if (this != std::addressof(src)) {
            ::SysFreeString(m_str);
            m_str = src.m_str;
            src.m_str = NULL;
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR pSrc)
    {
        // Skips assignment of the string's own buffer. A pSrc pointing further inside that buffer
        // also works, because the copy is made before the buffer is freed.
        if (pSrc != m_str) {
            BSTR copy = pSrc ? ::SysAllocString(pSrc) : NULL;
            ::SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(LPCSTR pSrc)
    {
        // AssignAnsi stores into m_str without freeing it, so the old string has to go first.
        Empty();
        AssignAnsi(pSrc);
        return *this;
    }

    unsigned int Length() const { return ::SysStringLen(m_str); }
    unsigned int ByteLength() const { return ::SysStringByteLen(m_str); }
    operator BSTR() const { return m_str; }
    // For [out] BSTR* arguments; the string must be empty (a held string would leak).
    BSTR* operator&() { return &m_str; }
    bool operator!() const { return m_str == NULL; }

    // A new copy (NULL for NULL) that the caller frees.
    BSTR Copy() const
    {
        if (m_str == NULL)
            return NULL;
        // Copying by byte count keeps embedded NULs and an odd trailing byte. The cast only suits
        // the parameter type; no character conversion takes place.
        return ::SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), ::SysStringByteLen(m_str));
    }
    HRESULT CopyTo(BSTR* pbstr) const
    {
        if (pbstr == NULL)
            return E_POINTER;
        *pbstr = Copy();
        // A NULL result is an error only when there was something to copy; copying an empty object
        // succeeds with NULL.
        if (*pbstr == NULL && m_str != NULL)
            return E_OUTOFMEMORY;
        return S_OK;
    }
    HRESULT CopyTo(VARIANT* pvarDest) const
    {
        if (pvarDest == NULL)
            return E_POINTER;
        // The destination is overwritten without being cleared, so it must not hold anything that
        // still needs freeing.
        pvarDest->vt = VT_BSTR;
        pvarDest->bstrVal = Copy();
        if (pvarDest->bstrVal == NULL && m_str != NULL) {
            pvarDest->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // src must be a real BSTR, not a literal or plain buffer, because it will later be passed to
    // SysFreeString.
    void Attach(BSTR src)
    {
        if (m_str != src) {
            ::SysFreeString(m_str);
            m_str = src;
        }
    }
    // The caller becomes responsible for calling SysFreeString on the result.
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = NULL;
        return s;
    }
    void Empty()
    {
        ::SysFreeString(m_str);
        m_str = NULL;
    }

    HRESULT Append(LPCOLESTR lpsz, int nLen)
    {
        if (lpsz == NULL || nLen <= 0)
            return S_OK;
        const UINT n1 = Length();
        // The result is built in a new buffer and the old one is freed last, so a string can be
        // appended to itself: "ab" gives n1 = 2 and nLen = 2, and b receives "abab". If allocation
        // fails, the held text is unchanged.
        BSTR b = ::SysAllocStringLen(NULL, n1 + static_cast<UINT>(nLen));
        if (b == NULL)
            return E_OUTOFMEMORY;
        if (n1)
            memcpy(b, m_str, n1 * sizeof(OLECHAR));
        memcpy(b + n1, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));
        b[n1 + static_cast<UINT>(nLen)] = 0;
        ::SysFreeString(m_str);
        m_str = b;
        return S_OK;
    }
    // Measures up to the first NUL, whereas the CComBSTR and AppendBSTR forms use the stored
    // length and so carry embedded NULs along.
    HRESULT Append(LPCOLESTR lpsz) { return lpsz ? Append(lpsz, static_cast<int>(wcslen(lpsz))) : S_OK; }
    HRESULT Append(const CComBSTR& bstrSrc) { return Append(bstrSrc.m_str, static_cast<int>(bstrSrc.Length())); }
    HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
    HRESULT AppendBSTR(BSTR p) { return Append(p, static_cast<int>(::SysStringLen(p))); }
    CComBSTR& operator+=(const CComBSTR& bstrSrc) { Append(bstrSrc); return *this; }
    CComBSTR& operator+=(LPCOLESTR pszSrc) { Append(pszSrc); return *this; }

    HRESULT ToLower()
    {
        if (m_str)
            ::CharLowerBuffW(m_str, Length());
        return S_OK;
    }
    HRESULT ToUpper()
    {
        if (m_str)
            ::CharUpperBuffW(m_str, Length());
        return S_OK;
    }
    // Loads string resource nID of hInst (FALSE when there is none).
    bool LoadString(HINSTANCE hInst, UINT nID)
    {
        LPCWSTR text = NULL;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself in
        // text and returns its length. That text is read-only and need not be NUL-terminated, so
        // the copy below relies on n.
        const int n = ::LoadStringW(hInst, nID, reinterpret_cast<LPWSTR>(&text), 0);
        // Emptied before the result is tested, so a failed load leaves NULL rather than the
        // previous text.
        Empty();
        if (n <= 0 || text == NULL)
            return false;
        m_str = ::SysAllocStringLen(text, static_cast<UINT>(n));
        return m_str != NULL;
    }

    // Ordinal comparison of the whole strings (lengths included).
    int Compare(LPCOLESTR psz, UINT len) const
    {
        const UINT mine = Length();
        // Only the common length is read, so a NULL string is fine on either side when its length
        // is 0. If that part matches, the shorter string sorts first: "ab" against "abc" compares
        // 2 characters, then returns -1 because 2 < 3.
        const UINT n = mine < len ? mine : len;
        for (UINT i = 0; i < n; ++i) {
            if (m_str[i] != psz[i])
                return m_str[i] < psz[i] ? -1 : 1;
        }
        return mine == len ? 0 : (mine < len ? -1 : 1);
    }
    bool operator==(const CComBSTR& other) const { return Compare(other.m_str, other.Length()) == 0; }
    bool operator!=(const CComBSTR& other) const { return !(*this == other); }
    bool operator<(const CComBSTR& other) const { return Compare(other.m_str, other.Length()) < 0; }
    bool operator==(LPCOLESTR psz) const
    {
        // A null psz counts as empty text, so it equals both a NULL string and an allocated empty
        // one.
        return Compare(psz ? psz : L"", psz ? static_cast<UINT>(wcslen(psz)) : 0) == 0;
    }
    bool operator!=(LPCOLESTR psz) const { return !(*this == psz); }
    // Unlike the text comparisons, this tells NULL from an allocated empty string: CComBSTR(L"")
    // does not equal nullptr.
    bool operator==(std::nullptr_t) const { return m_str == NULL; }
    bool operator!=(std::nullptr_t) const { return m_str != NULL; }

    // Must be NULL or come from the SysAllocString family, since its length is read with
    // SysStringLen and it is freed with SysFreeString.
    BSTR m_str;

private:
    // Requires m_str to be NULL on entry, because it is overwritten without being freed. A null
    // source or a failed conversion leaves it NULL.
    void AssignAnsi(LPCSTR pSrc)
    {
        if (pSrc == NULL)
            return;
        const int n = ::MultiByteToWideChar(CP_ACP, 0, pSrc, -1, NULL, 0);
        if (n <= 0)
            return;
        // Given a source length of -1, the conversion counts the terminator: "abc" gives n = 4.
        // Three characters are requested, and SysAllocStringLen adds room for the terminator, so
        // the second call can write all 4.
        m_str = ::SysAllocStringLen(NULL, static_cast<UINT>(n - 1));
        if (m_str)
            ::MultiByteToWideChar(CP_ACP, 0, pSrc, -1, m_str, n);
    }
};

// A VARIANT that clears itself. Constructors pick the natural type: int and long give VT_I4,
// bool VT_BOOL, text VT_BSTR (a copy), interfaces VT_DISPATCH/VT_UNKNOWN (a new reference).
class CComVariant : public tagVARIANT
{
public:
    CComVariant() { ::VariantInit(this); }
    ~CComVariant() { Clear(); }

    // vt must be valid before anything is assigned, because VariantCopy and Clear first free the
    // destination according to its vt. The constructors below that delegate to an assignment set
    // it for the same reason.
    CComVariant(const VARIANT& varSrc) { vt = VT_EMPTY; InternalCopy(&varSrc); }
    CComVariant(const CComVariant& varSrc) : tagVARIANT() { vt = VT_EMPTY; InternalCopy(&varSrc); }
    CComVariant(LPCOLESTR lpszSrc) { vt = VT_EMPTY; *this = lpszSrc; }
    CComVariant(LPCSTR lpszSrc) { vt = VT_EMPTY; *this = CComBSTR(lpszSrc); }
    CComVariant(const CComBSTR& bstrSrc) { vt = VT_EMPTY; *this = bstrSrc; }
    // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than stored directly.
    CComVariant(bool bSrc) { vt = VT_BOOL; boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE; }
    // Only VT_INT is honoured as an alternative type; another vtSrc falls back to VT_I4. The long,
    // double and unsigned int constructors treat their one alternative in the same way.
    CComVariant(int nSrc, VARTYPE vtSrc = VT_I4) { vt = (vtSrc == VT_INT) ? VT_INT : VT_I4; lVal = nSrc; }
    CComVariant(BYTE nSrc) { vt = VT_UI1; bVal = nSrc; }
    CComVariant(short nSrc) { vt = VT_I2; iVal = nSrc; }
    CComVariant(long nSrc, VARTYPE vtSrc = VT_I4) { vt = (vtSrc == VT_ERROR) ? VT_ERROR : VT_I4; lVal = nSrc; }
    CComVariant(float fltSrc) { vt = VT_R4; fltVal = fltSrc; }
    CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) { vt = (vtSrc == VT_DATE) ? VT_DATE : VT_R8; dblVal = dblSrc; }
    CComVariant(LONGLONG nSrc) { vt = VT_I8; llVal = nSrc; }
    CComVariant(ULONGLONG nSrc) { vt = VT_UI8; ullVal = nSrc; }
    CComVariant(unsigned short nSrc) { vt = VT_UI2; uiVal = nSrc; }
    CComVariant(unsigned long nSrc) { vt = VT_UI4; ulVal = nSrc; }
    CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4) { vt = (vtSrc == VT_UINT) ? VT_UINT : VT_UI4; uintVal = nSrc; }
    // The reference added here is the one VariantClear later releases. A null pointer is stored as
    // it is, still typed VT_DISPATCH.
    CComVariant(IDispatch* pSrc) { vt = VT_DISPATCH; pdispVal = pSrc; if (pSrc) pSrc->AddRef(); }
    CComVariant(IUnknown* pSrc) { vt = VT_UNKNOWN; punkVal = pSrc; if (pSrc) pSrc->AddRef(); }

    CComVariant& operator=(const CComVariant& varSrc)
    {
        if (this != &varSrc)
            InternalCopy(&varSrc);
        return *this;
    }
    CComVariant& operator=(const VARIANT& varSrc)
    {
        if (static_cast<const VARIANT*>(this) != &varSrc)
            InternalCopy(&varSrc);
        return *this;
    }
    CComVariant& operator=(LPCOLESTR lpszSrc)
    {
        // Copied before Clear, since lpszSrc may point into the BSTR this variant holds. A null
        // source gives VT_BSTR with a NULL string, not VT_EMPTY.
        BSTR b = lpszSrc ? ::SysAllocString(lpszSrc) : NULL;
        Clear();
        vt = VT_BSTR;
        bstrVal = b;
        if (b == NULL && lpszSrc != NULL) {
            // An operator has no HRESULT to return, so a failed allocation is recorded in the
            // value as VT_ERROR.
            vt = VT_ERROR;
            scode = E_OUTOFMEMORY;
        }
        return *this;
    }
    CComVariant& operator=(const CComBSTR& bstrSrc)
    {
        BSTR b = bstrSrc.Copy();
        Clear();
        vt = VT_BSTR;
        bstrVal = b;
        if (b == NULL && bstrSrc.m_str != NULL) {
            vt = VT_ERROR;
            scode = E_OUTOFMEMORY;
        }
        return *this;
    }
    CComVariant& operator=(bool bSrc) { Clear(); vt = VT_BOOL; boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE; return *this; }
    CComVariant& operator=(int nSrc) { Clear(); vt = VT_I4; lVal = nSrc; return *this; }
    CComVariant& operator=(long nSrc) { Clear(); vt = VT_I4; lVal = nSrc; return *this; }
    CComVariant& operator=(unsigned long nSrc) { Clear(); vt = VT_UI4; ulVal = nSrc; return *this; }
    CComVariant& operator=(double dblSrc) { Clear(); vt = VT_R8; dblVal = dblSrc; return *this; }
    CComVariant& operator=(LONGLONG nSrc) { Clear(); vt = VT_I8; llVal = nSrc; return *this; }
    CComVariant& operator=(IDispatch* pSrc)
    {
        // Takes the new reference before Clear drops the old one, which may be the last reference
        // to the same object.
        if (pSrc)
            pSrc->AddRef();
        Clear();
        vt = VT_DISPATCH;
        pdispVal = pSrc;
        return *this;
    }
    CComVariant& operator=(IUnknown* pSrc)
    {
        if (pSrc)
            pSrc->AddRef();
        Clear();
        vt = VT_UNKNOWN;
        punkVal = pSrc;
        return *this;
    }

    // Equal when the types are the same and the values compare equal (VT_EMPTY equals VT_EMPTY).
    bool operator==(const VARIANT& varSrc) const
    {
        if (static_cast<const VARIANT*>(this) == &varSrc)
            return true;
        if (vt != varSrc.vt)
            return false;
        if (vt == VT_EMPTY || vt == VT_NULL)
            return true;
        if (vt == VT_BSTR) {
            // A NULL BSTR has length 0 and so equals an empty one; the a == 0 test keeps memcmp
            // from being given a NULL pointer. Embedded NULs take part in the comparison.
            const UINT a = ::SysStringLen(bstrVal);
            const UINT b = ::SysStringLen(varSrc.bstrVal);
            return a == b && (a == 0 || memcmp(bstrVal, varSrc.bstrVal, a * sizeof(OLECHAR)) == 0);
        }
        // Compares raw addresses without querying for IUnknown, so two different interface
        // pointers of one object count as unequal here, unlike in CComPtr::IsEqualObject.
        if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
            return punkVal == varSrc.punkVal;
        // VarCmp reports its outcome through the HRESULT, so SUCCEEDED would not do: less and
        // greater are success codes too. Errors also count as unequal.
        return ::VarCmp(const_cast<VARIANT*>(static_cast<const VARIANT*>(this)), const_cast<VARIANT*>(&varSrc),
                        LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
    }
    bool operator!=(const VARIANT& varSrc) const { return !operator==(varSrc); }

    HRESULT Clear() { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT* pSrc) { return ::VariantCopy(this, const_cast<VARIANT*>(pSrc)); }
    // Copies a VT_BSTR value into *pstrDest (a new BSTR); DISP_E_TYPEMISMATCH for other types.
    HRESULT CopyTo(BSTR* pstrDest) const
    {
        if (pstrDest == NULL)
            return E_POINTER;
        if (vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        *pstrDest = ::SysAllocStringByteLen(reinterpret_cast<const char*>(bstrVal), ::SysStringByteLen(bstrVal));
        return (*pstrDest == NULL && bstrVal != NULL) ? E_OUTOFMEMORY : S_OK;
    }
    // Takes over *pSrc (left VT_EMPTY).
    HRESULT Attach(VARIANT* pSrc)
    {
        if (pSrc == NULL)
            return E_INVALIDARG;
        // When clearing fails, nothing is moved and *pSrc still owns its value.
        HRESULT hr = Clear();
        if (FAILED(hr))
            return hr;
        // The bits move without a deep copy, so marking the source VT_EMPTY is what keeps a string
        // or reference from being freed twice.
        memcpy(static_cast<VARIANT*>(this), pSrc, sizeof(VARIANT));
        pSrc->vt = VT_EMPTY;
        return S_OK;
    }
    // Moves the value into *pDest (cleared first); this becomes VT_EMPTY.
    HRESULT Detach(VARIANT* pDest)
    {
        if (pDest == NULL)
            return E_POINTER;
        // pDest must already be an initialised VARIANT, because VariantClear acts on whatever its
        // vt says.
        HRESULT hr = ::VariantClear(pDest);
        if (FAILED(hr))
            return hr;
        memcpy(pDest, static_cast<VARIANT*>(this), sizeof(VARIANT));
        vt = VT_EMPTY;
        return S_OK;
    }
    // Converts in place (or from pSrc into this).
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = NULL)
    {
        // With no source given, this variant serves as both source and destination, which
        // VariantChangeType accepts as conversion in place.
        VARIANT* pVar = const_cast<VARIANT*>(pSrc);
        if (pVar == NULL)
            pVar = this;
        return ::VariantChangeType(this, pVar, 0, vtNew);
    }

private:
    void InternalCopy(const VARIANT* pSrc)
    {
        // Constructors and assignments cannot return the HRESULT, so a failed copy turns this
        // variant into VT_ERROR with the code in scode. Callers who need to know must check vt, or
        // call Copy directly.
        HRESULT hr = Copy(pSrc);
        if (FAILED(hr)) {
            vt = VT_ERROR;
            scode = hr;
        }
    }
};

} // namespace ATL
