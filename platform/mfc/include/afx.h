#pragma once
// Core of the MFC layer: the exception base and the basic types every program uses.
#include <windows.h>

// Base of MFC's heap-allocated exceptions. Thrown by pointer; the catcher calls Delete().
class CException
{
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    virtual ~CException() {}

    // Copies the error text into lpszError (at most nMaxError characters, NUL included).
    // Returns FALSE when there is no text; the base class has none.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const;
    // Frees a heap exception; an exception made on the stack (auto-delete off) is left alone.
    void Delete();

protected:
    BOOL m_bAutoDelete;
};

// A CException with a fixed text, used where an MFC call fails for a simple reason.
class CSimpleException : public CException
{
public:
    explicit CSimpleException(LPCTSTR text = NULL, BOOL bAutoDelete = TRUE);
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;

private:
    WCHAR m_text[256];
};

class CMemoryException : public CSimpleException
{
public:
    CMemoryException() : CSimpleException(L"Out of memory.") {}
};

#include <afxstr.h>
