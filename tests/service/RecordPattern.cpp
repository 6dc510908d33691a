// Record patterns from the type library's description of each record.
#include "RecordPattern.h"
#include <oleauto.h>
#include <string.h>
#include <functional>
#include <vector>

namespace vyxrec {
namespace {

// One leaf of a record: a field of a base type, or an array of one.
struct Leaf
{
    std::string name;   // "JBR_DEVICES.device[3].name"
    // Counted in bytes from the start of the outermost record, however deeply the field is nested,
    // so callers add it straight to the record pointer.
    size_t offset;
    size_t elementSize;
    size_t count;       // elements (1 for a scalar)
    size_t rowLength;   // text arrays: characters per text (last dimension); 0 for non-text
};

// Loads the type library embedded in the running executable itself. The pointer is kept for the
// life of the process, so callers must not release it. A failed load leaves it NULL, and the next
// call tries again.
ITypeLib* Library()
{
    static ITypeLib* s_lib = NULL;
    if (s_lib == NULL) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(NULL, path, MAX_PATH);
        if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &s_lib)))
            s_lib = NULL;
    }
    return s_lib;
}

// Characters outside ASCII become '?', and a null pointer gives an empty string.
std::string Narrow(const wchar_t* s)
{
    std::string out;
    for (; s && *s; ++s)
        out += static_cast<char>(*s < 128 ? *s : '?');
    return out;
}

// Zero marks a type that cannot be patterned, such as a pointer or BSTR; WalkType then fails, and
// with it the whole record.
size_t BaseSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_HRESULT: case VT_R4: return 4;
    case VT_I8: case VT_UI8: case VT_CY: case VT_R8: case VT_DATE: return 8;
    default: return 0;
    }
}

// Declared early because Walk and WalkType call each other for nested records.
bool Walk(ITypeInfo* info, const std::string& prefix, size_t base, std::vector<Leaf>& leaves);

// The leaves of one type description at an offset; false for a type this walk does not know.
bool WalkType(ITypeInfo* owner, const TYPEDESC& td, const std::string& name, size_t offset, size_t count,
              size_t rowLength, std::vector<Leaf>& leaves, size_t* pSize)
{
    if (td.vt == VT_CARRAY) {
        const ARRAYDESC* ad = td.lpadesc;
        // All dimensions collapse into one element count, and the last bound is kept as the row
        // length. A WCHAR [4][16] gives n = 64 and row = 16, hence one leaf holding four texts.
        size_t n = 1;
        for (USHORT d = 0; d < ad->cDims; ++d)
            n *= ad->rgbounds[d].cElements;
        const size_t row = ad->rgbounds[ad->cDims - 1].cElements;
        return WalkType(owner, ad->tdescElem, name, offset, count * n, row, leaves, pSize);
    }
    if (td.vt == VT_USERDEFINED) {
        ITypeInfo* ref = NULL;
        if (FAILED(owner->GetRefTypeInfo(td.hreftype, &ref)))
            return false;
        TYPEATTR* attr = NULL;
        bool ok = SUCCEEDED(ref->GetTypeAttr(&attr));
        if (ok) {
            const size_t size = attr->cbSizeInstance;
            if (attr->typekind == TKIND_RECORD) {
                // An array of records is unrolled, so each element adds its own leaves. Three
                // 40-byte elements at offset 8 start at 8, 48 and 88, named with [0], [1] and [2].
                for (size_t i = 0; i < count && ok; ++i) {
                    std::string element = name;
                    if (count > 1)
                        element += "[" + std::to_string(i) + "]";
                    ok = Walk(ref, element + ".", offset + i * size, leaves);
                }
                *pSize = size;
            } else if (attr->typekind == TKIND_ENUM) {
                leaves.push_back({ name, offset, 4, count, 0 });
                *pSize = 4;
            } else if (attr->typekind == TKIND_ALIAS) {
                // The aliased type is resolved through ref, not owner, because its reference
                // handles belong to the type info that declares the alias. Count and row length
                // pass through, so an array of an aliased type stays an array.
                ok = WalkType(ref, attr->tdescAlias, name, offset, count, rowLength, leaves, pSize);
            } else {
                ok = false;
            }
            ref->ReleaseTypeAttr(attr);
        }
        ref->Release();
        return ok;
    }
    const size_t size = BaseSize(td.vt);
    if (size == 0)
        return false;
    // Arrays of 16-bit units are the records' texts (WCHAR).
    leaves.push_back({ name, offset, size, count, size == 2 && count > 1 ? rowLength : 0 });
    *pSize = size;
    return true;
}

bool Walk(ITypeInfo* info, const std::string& prefix, size_t base, std::vector<Leaf>& leaves)
{
    TYPEATTR* attr = NULL;
    if (FAILED(info->GetTypeAttr(&attr)))
        return false;
    bool ok = attr->typekind == TKIND_RECORD;
    for (UINT i = 0; ok && i < attr->cVars; ++i) {
        VARDESC* var = NULL;
        if (FAILED(info->GetVarDesc(i, &var)))
            return false;
        BSTR fieldName = NULL;
        UINT got = 0;
        info->GetNames(var->memid, &fieldName, 1, &got);
        const std::string name = prefix + Narrow(fieldName);
        SysFreeString(fieldName);
        size_t size = 0;
        // oInst is relative to this record, so base turns it into an offset in the outermost one.
        // Each field starts as a single non-text element; WalkType raises the count when it meets
        // an array.
        ok = WalkType(info, var->elemdescVar.tdesc, name, base + var->oInst, 1, 0, leaves, &size);
        info->ReleaseVarDesc(var);
    }
    info->ReleaseTypeAttr(attr);
    return ok;
}

// The leaves of a named record and its size; false when unknown.
bool Leaves(const wchar_t* type, std::vector<Leaf>& leaves, size_t* pSize)
{
    ITypeLib* lib = Library();
    if (lib == NULL)
        return false;
    const UINT n = lib->GetTypeInfoCount();
    for (UINT i = 0; i < n; ++i) {
        BSTR name = NULL;
        if (FAILED(lib->GetDocumentation(i, &name, NULL, NULL, NULL)))
            continue;
        // The name must match exactly, including case.
        const bool match = name && wcscmp(name, type) == 0;
        SysFreeString(name);
        if (!match)
            continue;
        ITypeInfo* info = NULL;
        if (FAILED(lib->GetTypeInfo(i, &info)))
            return false;
        TYPEATTR* attr = NULL;
        bool ok = SUCCEEDED(info->GetTypeAttr(&attr));
        if (ok) {
            if (attr->typekind == TKIND_RECORD) {
                *pSize = attr->cbSizeInstance;
                // The size has been copied out by now, and Walk fetches its own attributes.
                info->ReleaseTypeAttr(attr);
                ok = Walk(info, Narrow(type) + ".", 0, leaves);
            } else {
                info->ReleaseTypeAttr(attr);
                ok = false;
            }
        }
        info->Release();
        if (ok)
            return true;
    }
    return false;
}

} // namespace

// Writes n - 1 letters and a terminator, wrapping after Z. With n = 5 and seed = 2 the result is
// C, D, E, F, 0. Zero length writes nothing.
void FillText(unsigned short* text, size_t n, int seed)
{
    for (size_t i = 0; i + 1 < n; ++i)
        text[i] = static_cast<unsigned short>(L'A' + (static_cast<size_t>(seed) + i) % 26);
    if (n)
        text[n - 1] = 0;
}

// The buffer has one extra unit for the terminator, so the result holds exactly the requested
// number of letters. To match a text written by Fill, pass its row length minus one, and a seed
// that includes the leaf offset and row number.
std::wstring PatternText(size_t chars, int seed)
{
    std::vector<unsigned short> buf(chars + 1);
    FillText(&buf[0], buf.size(), seed);
    return std::wstring(reinterpret_cast<const wchar_t*>(&buf[0]), chars);
}

bool Fill(const wchar_t* type, void* record, size_t size, int seed)
{
    std::vector<Leaf> leaves;
    size_t recordSize = 0;
    // A size that disagrees with the type library is refused before the record is touched.
    if (!Leaves(type, leaves, &recordSize) || recordSize != size)
        return false;
    BYTE* p = static_cast<BYTE*>(record);
    // Padding between fields belongs to no leaf, so clearing first makes every byte of the record
    // predictable.
    memset(p, 0, size);
    for (const Leaf& leaf : leaves) {
        BYTE* field = p + leaf.offset;
        if (leaf.rowLength > 0) {
            // Each text of the array filled to its end, a different text per row.
            for (size_t r = 0; r * leaf.rowLength < leaf.count; ++r)
                FillText(reinterpret_cast<unsigned short*>(field) + r * leaf.rowLength, leaf.rowLength,
                         seed + static_cast<int>(leaf.offset + r));
            continue;
        }
        // Bytes depend on their position, so moved or swapped data usually shows up. Seed 1 at
        // offset 4 gives 82, then 93, then 104, each cut to eight bits. The values are plain bit
        // patterns, not meaningful enums, booleans or dates.
        const size_t bytes = leaf.elementSize * leaf.count;
        for (size_t k = 0; k < bytes; ++k)
            field[k] = static_cast<BYTE>(seed * 37 + (leaf.offset + k) * 11 + 1);
    }
    return true;
}

// An empty result means that no field differs. Padding is not compared, but text units after a
// terminator are.
std::string Diff(const wchar_t* type, const void* a, const void* b, size_t size)
{
    std::vector<Leaf> leaves;
    size_t recordSize = 0;
    if (!Leaves(type, leaves, &recordSize) || recordSize != size)
        return "<unknown type " + Narrow(type) + " or wrong size>";
    const BYTE* pa = static_cast<const BYTE*>(a);
    const BYTE* pb = static_cast<const BYTE*>(b);
    std::string out;
    int shown = 0;
    for (const Leaf& leaf : leaves) {
        for (size_t i = 0; i < leaf.count; ++i) {
            const size_t off = leaf.offset + i * leaf.elementSize;
            if (memcmp(pa + off, pb + off, leaf.elementSize) == 0)
                continue;
            // The counter keeps rising past six, which the closing summary relies on: nine
            // differing fields give six names and " and 3 more".
            if (shown++ < 6) {
                out += out.empty() ? "" : ", ";
                out += leaf.name;
                // The index is flat across dimensions: row 2, character 5 of a [4][16] text is
                // reported as [37].
                if (leaf.count > 1)
                    out += "[" + std::to_string(i) + "]";
            }
            break;  // one report per field
        }
    }
    if (shown > 6)
        out += " and " + std::to_string(shown - 6) + " more";
    return out;
}

std::string DiffFromPattern(const wchar_t* type, const void* record, size_t size, int seed)
{
    std::vector<BYTE> expected(size);
    if (!Fill(type, &expected[0], size, seed))
        return "<unknown type " + Narrow(type) + " or wrong size>";
    return Diff(type, &expected[0], record, size);
}

// Counts differing leaves, not elements, by the same comparison as Diff. Zero is also the answer
// for an unknown type or wrong size.
size_t DiffCount(const wchar_t* type, const void* a, const void* b, size_t size)
{
    std::vector<Leaf> leaves;
    size_t recordSize = 0;
    if (!Leaves(type, leaves, &recordSize) || recordSize != size)
        return 0;
    size_t n = 0;
    for (const Leaf& leaf : leaves) {
        for (size_t i = 0; i < leaf.count; ++i) {
            const size_t off = leaf.offset + i * leaf.elementSize;
            if (memcmp(static_cast<const BYTE*>(a) + off, static_cast<const BYTE*>(b) + off, leaf.elementSize) != 0) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// An array of a base type counts once, while an array of records counts the fields of each
// element. Two scalars plus three records of four scalars give 14. Zero means the type could not
// be described.
size_t FieldCount(const wchar_t* type)
{
    std::vector<Leaf> leaves;
    size_t size = 0;
    return Leaves(type, leaves, &size) ? leaves.size() : 0;
}

} // namespace vyxrec
