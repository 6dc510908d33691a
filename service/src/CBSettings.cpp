// The settings object: ISettings over one job script object.
#include "CBSettings.h"
#include "CJobScript.h"
#include "ScriptRules.h"
#include "Utf8Text.h"
#include "Vyxw32sup.h"

#include <new>
#include <string>
#include <vector>
#include <wchar.h>

// Gives a COM client control of one CJobScript, which the object creates in FinalConstruct and
// holds in m_pScript until release. Saves and loads first pass the client's name through the path
// check and reach the script only when it returns ERROR_SUCCESS; the interface versions wrap the
// same two methods and turn their code into an HRESULT. Filter calls and properties work directly
// on the script's fields, so a put takes effect at once in memory and a later save works on that
// state. The methods use m_pScript without a null test, relying on FinalConstruct having
// succeeded.
DWORD CBSettings::CheckScriptPath(const wchar_t* name, int jobType, bool forLoad)
{
    if (name == NULL || *name == 0)
        return ERROR_SUCCESS;
    // The check requires somewhere to put a file name. Here only the verdict counts, so the string
    // is dropped on return and callers go on with the name they were given.
    std::wstring file;
    return jobscript::CheckScriptName(name, jobType, forLoad, file);
}

// The script is not made here because a constructor cannot return an HRESULT. FinalConstruct
// allocates it, and the null pointer lets the destructor run harmlessly if that step fails.
CBSettings::CBSettings() : m_pScript(NULL)
{
}

CBSettings::~CBSettings()
{
    // FinalRelease has normally deleted the script and nulled the pointer by now, so this deletes
    // null, which does nothing.
    delete m_pScript;
}

// Shared by all objects of the class and read without a lock, so it has to be set before other
// threads start creating objects. While it is null, objects are created without waiting.
HRESULT (*CBSettings::s_pfnWaitForStart)() = NULL;

HRESULT CBSettings::FinalConstruct()
{
    if (s_pfnWaitForStart != NULL) {
        const HRESULT hr = s_pfnWaitForStart();
        // Anything but S_OK stops creation. A success code such as S_FALSE is changed to E_FAIL,
        // because ATL discards the object on any result other than S_OK and would otherwise hand
        // the client a success code with no object.
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;
    }
    m_pScript = new (std::nothrow) CJobScript;
    // A failed allocation must be reported here: it keeps an object without a script from ever
    // reaching a client.
    return m_pScript ? S_OK : E_OUTOFMEMORY;
}

void CBSettings::FinalRelease()
{
    delete m_pScript;
    // ATL runs this before the destructor, which deletes the same pointer again; without the reset
    // the script would be freed twice.
    m_pScript = NULL;
}

// ---- Script files and selection

DWORD CBSettings::SaveScript(const wchar_t* name)
{
    // The check uses the job type the script has at this moment, so a client that wants another
    // type's folder must set JobType before saving.
    const DWORD check = CheckScriptPath(name, m_pScript->JobType, false);
    if (check != ERROR_SUCCESS)
        return check;
    // A copy: the script writes the full path (or the generated name) into it, which stays here.
    CString path(name ? name : L"");
    return m_pScript->SaveScript(path);
}

DWORD CBSettings::LoadScript(const wchar_t* name)
{
    // This test has to come before the path check, which accepts a null or empty name for the sake
    // of saving and would let it through to the script.
    if (name == NULL || *name == 0)
        return ERROR_INVALID_PARAMETER;
    const DWORD check = CheckScriptPath(name, m_pScript->JobType, true);
    if (check != ERROR_SUCCESS)
        return check;
    return m_pScript->LoadScript(name);
}

// HRESULT_FROM_WIN32 may be a macro that reads its argument more than once: the call is made first.
STDMETHODIMP CBSettings::Settings_SaveScript(LPCWSTR pScriptName)
{
    // A result of 0 becomes S_OK, while a refusal such as ERROR_ACCESS_DENIED (5) becomes
    // 0x80070005.
    const DWORD rc = SaveScript(pScriptName);
    return HRESULT_FROM_WIN32(rc);
}

STDMETHODIMP CBSettings::Settings_LoadScript(LPCWSTR pScriptName)
{
    const DWORD rc = LoadScript(pScriptName);
    return HRESULT_FROM_WIN32(rc);
}

STDMETHODIMP CBSettings::Settings_Select(LPCWSTR pObjectName)
{
    // A null or empty name is skipped silently, and the client gets the same return value as for a
    // real path.
    if (pObjectName != NULL && *pObjectName != 0)
        m_pScript->Select(pObjectName);
    return S_FALSE;  // 1, whatever the selection did
}

STDMETHODIMP CBSettings::Settings_Deselect(LPCWSTR pObjectName)
{
    if (pObjectName != NULL && *pObjectName != 0)
        m_pScript->Deselect(pObjectName);
    return S_FALSE;
}

// ---- Filter: the size and date ranges, the masks and the excluded attributes; the name,
// description, path, icon and required attributes are not the client's to change here.

namespace {

// Serves both directions: client to script when writing, script to client when reading. Fields not
// listed here keep the destination's value, so a new filter field stays invisible to clients until
// it is added to this list.
void CopyFilterPart(const JBR_FILTER& from, JBR_FILTER& to)
{
    to.MinimumSizeEnable = from.MinimumSizeEnable;
    to.MinimumSize = from.MinimumSize;
    to.MaximumSizeEnable = from.MaximumSizeEnable;
    to.MaximumSize = from.MaximumSize;
    to.CreateDateMinimumEnable = from.CreateDateMinimumEnable;
    to.CreateDateMinimum = from.CreateDateMinimum;
    to.CreateDateMaximumEnable = from.CreateDateMaximumEnable;
    to.CreateDateMaximum = from.CreateDateMaximum;
    to.AccessDateMinimumEnable = from.AccessDateMinimumEnable;
    to.AccessDateMinimum = from.AccessDateMinimum;
    to.AccessDateMaximumEnable = from.AccessDateMaximumEnable;
    to.AccessDateMaximum = from.AccessDateMaximum;
    to.ModifyDateMinimumEnable = from.ModifyDateMinimumEnable;
    to.ModifyDateMinimum = from.ModifyDateMinimum;
    to.ModifyDateMaximumEnable = from.ModifyDateMaximumEnable;
    to.ModifyDateMaximum = from.ModifyDateMaximum;
    to.IncludeMaskEnable = from.IncludeMaskEnable;
    // The whole array is copied, not just the text up to its terminator, so this does not depend
    // on the source being terminated.
    memcpy(to.IncludeMask, from.IncludeMask, sizeof(to.IncludeMask));
    // Forces an end on a mask that fills its array. With N elements, index N-1 becomes 0, so at
    // most N-1 characters survive.
    to.IncludeMask[_countof(to.IncludeMask) - 1] = 0;
    to.ExcludeMaskEnable = from.ExcludeMaskEnable;
    memcpy(to.ExcludeMask, from.ExcludeMask, sizeof(to.ExcludeMask));
    to.ExcludeMask[_countof(to.ExcludeMask) - 1] = 0;
    to.ExcludeAttributesEnable = from.ExcludeAttributesEnable;
    to.ExcludeAttributes = from.ExcludeAttributes;
}

} // namespace

STDMETHODIMP CBSettings::Settings_WriteFilter(JBR_FILTER* pFilter)
{
    if (pFilter == NULL)
        return E_POINTER;
    CopyFilterPart(*pFilter, m_pScript->SyncFilter);
    return S_OK;
}

STDMETHODIMP CBSettings::Settings_ReadFilter(JBR_FILTER* pFilter)
{
    if (pFilter == NULL)
        return E_POINTER;
    // Only the shared part is filled in; the other members of the client's structure stay as the
    // client left them.
    CopyFilterPart(m_pScript->SyncFilter, *pFilter);
    return S_OK;
}

// ---- Properties: the get copies the field out, the put stores the value without a check.

#define CBSETTINGS_DEFINE_INT(name, field)                                                     \
    STDMETHODIMP CBSettings::get_Settings_##name(int* pVal)                                    \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = m_pScript->field;                                                              \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(int newVal)                                   \
    {                                                                                          \
        m_pScript->field = newVal;                                                             \
        return S_OK;                                                                           \
    }
// Same pattern for LONG values. LONG and int are both 32 bits wide on Windows, so the cast loses
// nothing.
#define CBSETTINGS_DEFINE_LONG(name, field)                                                    \
    STDMETHODIMP CBSettings::get_Settings_##name(LONG* pVal)                                   \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = m_pScript->field;                                                              \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(LONG newVal)                                  \
    {                                                                                          \
        m_pScript->field = static_cast<int>(newVal);                                           \
        return S_OK;                                                                           \
    }
// The script side is written as an int and the interface side is the enum, so both directions
// cast. A number outside the enum's named values is not rejected.
#define CBSETTINGS_DEFINE_ENUM(name, field, type)                                              \
    STDMETHODIMP CBSettings::get_Settings_##name(type* pVal)                                   \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = static_cast<type>(m_pScript->field);                                           \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(type newVal)                                  \
    {                                                                                          \
        m_pScript->field = static_cast<int>(newVal);                                           \
        return S_OK;                                                                           \
    }
// The get allocates by length, so an empty text comes back as a zero-length BSTR and null means
// only that memory ran out. The put treats a null BSTR as empty text and otherwise reads up to the
// first zero character: "ab", a zero, then "cd" is stored as "ab".
#define CBSETTINGS_DEFINE_TEXT(name, field)                                                    \
    STDMETHODIMP CBSettings::get_Settings_##name(BSTR* pVal)                                   \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        const CString& text = m_pScript->field;                                                \
        *pVal = ::SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));    \
        return *pVal ? S_OK : E_OUTOFMEMORY;                                                   \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(BSTR newVal)                                  \
    {                                                                                          \
        m_pScript->field = newVal ? newVal : L"";                                              \
        return S_OK;                                                                           \
    }
// The id is assigned as a whole in both directions, with no conversion to or from text.
#define CBSETTINGS_DEFINE_ID(name, field)                                                      \
    STDMETHODIMP CBSettings::get_Settings_##name(SdsId* pVal)                                  \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = m_pScript->field;                                                              \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(SdsId newVal)                                 \
    {                                                                                          \
        m_pScript->field = newVal;                                                             \
        return S_OK;                                                                           \
    }

// Generates the bodies from the same list the header uses for the declarations, so one new row
// supplies both. For example, P_TEXT(send_to, EmailSendTo) becomes get_Settings_send_to and
// put_Settings_send_to on m_pScript->EmailSendTo. The macros must be passed in the order INT,
// LONG, ENUM, TEXT, ID, as the list takes them by position.
CBSETTINGS_PROPERTIES(CBSETTINGS_DEFINE_INT, CBSETTINGS_DEFINE_LONG, CBSETTINGS_DEFINE_ENUM, CBSETTINGS_DEFINE_TEXT,
                      CBSETTINGS_DEFINE_ID)

STDMETHODIMP CBSettings::get_BackupForceDatabaseFull(int* pVal)
{
    // Written by hand because the macros put "Settings_" in front of each name, and this pair,
    // which comes from ISettingsEx, has no such prefix.
    if (pVal == NULL)
        return E_POINTER;
    *pVal = m_pScript->BackupForceDatabaseFull;
    return S_OK;
}

STDMETHODIMP CBSettings::put_BackupForceDatabaseFull(int newVal)
{
    m_pScript->BackupForceDatabaseFull = newVal;
    return S_OK;
}

// Enters the class in ATL's object map, through which the module finds the class factory for this
// CLSID.
OBJECT_ENTRY_AUTO(CLSID_BSettings, CBSettings)
