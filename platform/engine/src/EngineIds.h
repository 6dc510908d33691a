#pragma once
// The engine's 20-byte identifiers: what they name (first word), a second word (a device's number;
// the medium of a session; free for objects, whose byte 4 callers may set), a 64-bit number (a
// device's stamp, the row of a medium, session or stored object) and the device's number.
#include "VyxEngineCodes.h"

#include <windows.h>
#include <string.h>

namespace vyxeng {

#pragma pack(push, 1)
struct IdLayout
{
    DWORD kind;
    DWORD aux;
    ULONGLONG row;
    DWORD device;
};
#pragma pack(pop)
static_assert(sizeof(IdLayout) == sizeof(SdsId), "identifier layout");

inline SdsId MakeId(DWORD kind, DWORD aux, ULONGLONG row, DWORD device)
{
    IdLayout l = {kind, aux, row, device};
    SdsId id;
    memcpy(&id, &l, sizeof(id));
    return id;
}

inline IdLayout ReadId(const SdsId& id)
{
    IdLayout l;
    memcpy(&l, &id, sizeof(l));
    return l;
}

inline bool IsZeroId(const SdsId& id)
{
    static const SdsId zero = {};
    return memcmp(&id, &zero, sizeof(id)) == 0;
}

// The empty identifier, or all zeros: no object.
inline bool IsEmptyObjectId(const SdsId& id)
{
    const IdLayout l = ReadId(id);
    return IsZeroId(id) || (l.kind == JBR_ID_OBJECT && l.row == 0 && l.device == 0);
}

inline SdsId EmptyObjectId()
{
    return MakeId(JBR_ID_OBJECT, 0, 0, 0);
}

} // namespace vyxeng
