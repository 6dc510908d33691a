/*
 * Looks texts up by id; a failed load yields an empty string.
 */
#include "ResourceText.h"

CString LoadText(UINT nId)
{
    CString text;
    if (nId != 0)
        text.LoadString(nId);
    return text;
}
