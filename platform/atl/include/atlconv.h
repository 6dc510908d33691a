#pragma once
// Text conversions between wide and narrow strings: CW2A and CA2W (code page CP_ACP unless
// given, e.g. CP_UTF8), CT2W/CW2T/CT2OLE/COLE2T (no conversion in this Unicode build) and the
// older USES_CONVERSION macros W2A, A2W, T2W, W2T, OLE2T, T2OLE (each valid for the statement
// that uses it). NULL converts to NULL.
#include "atldef.h"
#include <string>

namespace ATL {

class CW2A
{
public:
    CW2A(LPCWSTR psz, UINT nCodePage = CP_ACP) : m_bNull(psz == NULL)
    {
        if (psz == NULL)
            return;
        const int n = ::WideCharToMultiByte(nCodePage, 0, psz, -1, NULL, 0, NULL, NULL);
        if (n > 0) {
            m_text.resize(static_cast<size_t>(n));
            ::WideCharToMultiByte(nCodePage, 0, psz, -1, &m_text[0], n, NULL, NULL);
            m_text.resize(static_cast<size_t>(n - 1));
        }
    }
    operator LPSTR() const { return m_bNull ? NULL : const_cast<LPSTR>(m_text.c_str()); }

private:
    std::string m_text;
    bool m_bNull;
};

class CA2W
{
public:
    CA2W(LPCSTR psz, UINT nCodePage = CP_ACP) : m_bNull(psz == NULL)
    {
        if (psz == NULL)
            return;
        const int n = ::MultiByteToWideChar(nCodePage, 0, psz, -1, NULL, 0);
        if (n > 0) {
            m_text.resize(static_cast<size_t>(n));
            ::MultiByteToWideChar(nCodePage, 0, psz, -1, &m_text[0], n);
            m_text.resize(static_cast<size_t>(n - 1));
        }
    }
    operator LPWSTR() const { return m_bNull ? NULL : const_cast<LPWSTR>(m_text.c_str()); }

private:
    std::wstring m_text;
    bool m_bNull;
};

// The same text, no conversion (wide to wide).
class CW2W
{
public:
    CW2W(LPCWSTR psz, UINT = CP_ACP) : m_psz(psz) {}
    operator LPWSTR() const { return const_cast<LPWSTR>(m_psz); }

private:
    LPCWSTR m_psz;
};

typedef CW2W CT2W;
typedef CW2W CW2T;
typedef CW2W CT2OLE;
typedef CW2W COLE2T;
typedef CW2W CT2CW;
typedef CW2W CW2CT;
typedef CW2A CT2A;
typedef CW2A CT2CA;
typedef CW2A CW2CA;
typedef CA2W CA2T;
typedef CA2W CA2CT;
typedef CA2W CA2CW;

} // namespace ATL

#define USES_CONVERSION ((void)0)
#define W2A(psz) static_cast<LPSTR>(ATL::CW2A(psz))
#define A2W(psz) static_cast<LPWSTR>(ATL::CA2W(psz))
#define T2W(psz) const_cast<LPWSTR>(static_cast<LPCWSTR>(psz))
#define W2T(psz) const_cast<LPWSTR>(static_cast<LPCWSTR>(psz))
#define OLE2T(psz) const_cast<LPWSTR>(static_cast<LPCWSTR>(psz))
#define T2OLE(psz) const_cast<LPOLESTR>(static_cast<LPCOLESTR>(psz))
#define T2A(psz) W2A(psz)
#define A2T(psz) A2W(psz)
