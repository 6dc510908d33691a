// The predefined named filters: "*.flt" files of the filter folder, each with one section.
#include "CFilterCollection.h"
#include "Profile.h"

#include <Vyxw32sup.h>
#include <VyxUtils.h>

#include <stdlib.h>
#include <wchar.h>

namespace {


// A name or description "#1234" stands for language text 1234.
void ReplaceTextReference(wchar_t* field, size_t capacity)
{
    if (field[0] != L'#')
        return;
    wchar_t* end = NULL;
    const unsigned long id = wcstoul(field + 1, &end, 10);
    if (end == field + 1)
        return;
    const CString text = ZBQSS_get(static_cast<UINT>(id));
    wcsncpy(field, text.GetString(), capacity - 1);
    field[capacity - 1] = L'\0';
}

} // namespace

bool LoadPredefinedFilters(std::vector<CFilter>& filters)
{
    HSVCFIND find = NULL;
    if (SvcAllocateFind(SVC_FOLDER_FILTERS, "*.flt", &find) != ERROR_SUCCESS)
        return true;
    // Numeric keys a file lacks keep the values of the record read before it.
    CFilter record;
    char name[MAX_PATH * 4];
    while (SvcFindRead(find, name) == ERROR_SUCCESS) {
        HSVCPROFILE profile = NULL;
        if (SvcAllocateProfile(SVC_FOLDER_FILTERS, name, &profile) != ERROR_SUCCESS)
            continue;
        ProfileReadFilter(profile, L"predefinedFilter", record);
        SvcReleaseProfile(profile);
        ReplaceTextReference(record.name, _countof(record.name));
        ReplaceTextReference(record.Description, _countof(record.Description));
        filters.push_back(record);
    }
    SvcReleaseFind(find);
    return true;
}
