#pragma once
// Small helpers the job script, profile and selection code share: the text of a fixed-size
// record field, the first error of a series of calls, path separators.
#include <afx.h>
#include <windows.h>
#include <wchar.h>

namespace jobscript_fields {

// The text of a fixed-size field, which need not be terminated within its capacity.
inline CString FieldText(const WCHAR* field, size_t capacity)
{
    return CString(field, static_cast<int>(wcsnlen(field, capacity)));
}

// Keeps the first error of a series of calls.
class FirstError
{
public:
    void operator+=(DWORD rc)
    {
        if (m_rc == ERROR_SUCCESS)
            m_rc = rc;
    }
    DWORD Result() const { return m_rc; }

private:
    DWORD m_rc = ERROR_SUCCESS;
};

inline bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

}  // namespace jobscript_fields
