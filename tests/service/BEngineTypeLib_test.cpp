// The service's type library BEngine as the service program carries it: resource TYPELIB 1 of
// the program file. This test program embeds the same resource and checks what COM clients and
// the typelib marshaller will see: the library's identity, every interface, class, record and
// enumeration, and registration.
#include "VyxEngine.h"  // first: the engine's class interface compiles on its own

#include <windows.h>
#include <oleauto.h>
#include <gtest/gtest.h>
#include <cstddef>
#include <map>
#include <string>
#include <vector>
#include "BEngine.h"
#include "JbrRecordChecks.h"
#include "ServiceFixture.h"

namespace {

// Written out here rather than taken from the generated identifiers, so that a type library
// whose identifiers went wrong in the IDL compiler does not compare equal to itself.
const wchar_t kLibId[] = L"{B0C1A1A7-5467-4EEB-A92B-7E8D9A180B55}";

// EXPECT and not ASSERT, as ASSERT needs a function that returns void. A malformed text therefore
// marks the test as failed and the caller carries on with the returned value.
GUID ParseGuid(const wchar_t* text)
{
    GUID guid = GUID_NULL;
    EXPECT_EQ(S_OK, CLSIDFromString(text, &guid)) << "CLSIDFromString " << text;
    return guid;
}

std::wstring GuidText(REFGUID guid)
{
    // The text form has 38 characters, 32 digits, four hyphens and two braces, and with the
    // closing zero it needs 39. StringFromGUID2 writes the digits in upper case, so the GUID texts
    // in the tables below must be in upper case too.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::string Narrow(const std::wstring& text)
{
    // Cuts each wide character down to one char, which is right for ASCII. It serves failure
    // messages and the comparison of GUID texts, and both sides of such a comparison pass through
    // it.
    return std::string(text.begin(), text.end());
}

// Owns one reference to a COM interface.
template <typename T>
using Ref = vyxtest::ComRef<T>;

// Owns a BSTR.
class Bstr
{
public:
    Bstr() = default;
    // Two objects with the same BSTR would free it twice, so copying is ruled out.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(m_s); }
    // For passing the object as an out parameter. The old string is freed first, because the
    // callee overwrites the pointer without looking at it. Taking the address therefore empties
    // the object.
    BSTR* operator&() { SysFreeString(m_s); m_s = nullptr; return &m_s; }
    // Goes by the BSTR's stored length and not by the first zero character. A null BSTR, which COM
    // treats as an empty string, gives an empty text.
    std::wstring str() const { return m_s ? std::wstring(m_s, SysStringLen(m_s)) : std::wstring(); }

private:
    BSTR m_s = nullptr;
};

// Type attributes of one type description, released with it.
class TypeAttr
{
public:
    // Borrows the type description without adding a reference, so the description has to outlive
    // this object. The tests declare their Ref before the TypeAttr, and locals are destroyed in
    // reverse order.
    explicit TypeAttr(ITypeInfo* info) : m_info(info)
    {
        EXPECT_EQ(S_OK, info->GetTypeAttr(&m_attr)) << "GetTypeAttr";
    }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    // The structure belongs to the type description and has to go back to the one it came from.
    // After a failed GetTypeAttr there is nothing to give back.
    ~TypeAttr() { if (m_attr) m_info->ReleaseTypeAttr(m_attr); }
    // Null after a failed GetTypeAttr, so the tests assert valid() before they use the arrow.
    const TYPEATTR* operator->() const { return m_attr; }
    bool valid() const { return m_attr != nullptr; }

private:
    ITypeInfo* m_info;
    TYPEATTR* m_attr = nullptr;
};

std::wstring TypeName(ITypeInfo* info)
{
    // MEMBERID_NIL asks for the type itself and not for one of its members. The result code is not
    // looked at: on failure the name stays empty and the caller's comparison with the expected
    // name fails.
    Bstr name;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    return name.str();
}

std::wstring HelpString(ITypeInfo* info)
{
    Bstr help;
    info->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr);
    return help.str();
}

// A type as the interface tables below write it: "long", "int64", "wide text", "SdsId*",
// "unsigned short[512]".
std::wstring TypeText(ITypeInfo* info, const TYPEDESC& type)
{
    // Works from the outside in. A pointer or an array describes its element by calling this
    // function again, and the other cases end the recursion. "SdsId*" is a VT_PTR whose target is
    // a VT_USERDEFINED that resolves to the name SdsId.
    switch (type.vt)
    {
    case VT_PTR: return TypeText(info, *type.lptdesc) + L"*";
    case VT_CARRAY:
    {
        // The element type first, then one pair of brackets for each dimension with its number of
        // elements. 512 elements of VT_UI2 in one dimension give "unsigned short[512]".
        std::wstring text = TypeText(info, type.lpadesc->tdescElem);
        for (USHORT i = 0; i < type.lpadesc->cDims; ++i)
            text += L"[" + std::to_wstring(type.lpadesc->rgbounds[i].cElements) + L"]";
        return text;
    }
    case VT_USERDEFINED:
    {
        // The handle has a meaning just for the type description it was read from, which is why
        // info is passed along through the recursion. An enumeration, a record or an alias shows
        // up under its own name, not under what it stands for, so LONG_PTR reads as "LONG_PTR".
        Ref<ITypeInfo> ref;
        if (FAILED(info->GetRefTypeInfo(type.hreftype, &ref)))
            return L"<unresolved>";
        return TypeName(ref.get());
    }
    case VT_I4: return L"long";
    // Kept apart from VT_I4, although both have 32 bits: the library tells int from long, and so
    // do the tables below.
    case VT_INT: return L"int";
    case VT_UI4: return L"unsigned long";
    case VT_I8: return L"int64";
    case VT_UI2: return L"unsigned short";
    case VT_UI1: return L"byte";
    case VT_BSTR: return L"BSTR";
    case VT_LPWSTR: return L"wide text";
    case VT_HRESULT: return L"HRESULT";
    case VT_VOID: return L"void";
    // A type that is not listed shows its number, for example "vt5" for VT_R8. No row of the
    // tables contains such a text, so the failed comparison tells which type was met.
    default: return L"vt" + std::to_wstring(type.vt);
    }
}

std::wstring DirectionText(USHORT flags)
{
    const bool in = (flags & PARAMFLAG_FIN) != 0;
    const bool out = (flags & PARAMFLAG_FOUT) != 0;
    const bool retval = (flags & PARAMFLAG_FRETVAL) != 0;
    // Tested before the others because a return value carries the out flag as well and would
    // otherwise be written as plain [out].
    if (retval)
        return L"[out,retval] ";
    if (in && out)
        return L"[in,out] ";
    if (in)
        return L"[in] ";
    if (out)
        return L"[out] ";
    // A parameter may have no direction at all. The last one of Sds_FormatMedia is such a case,
    // and its row has no brackets before it.
    return L"";
}

// One function of a type description: its name and parameters, "[in] int devTypes, ...".
// Property accessors are written without parameter names, which type libraries need not keep.
struct FunctionText
{
    // The member's dispatch identifier. The order of the fields matters: the ISettings test fills
    // this structure from a brace list in the order id, kind, name, signature, result.
    MEMBERID id;
    INVOKEKIND kind;
    std::wstring name;
    std::wstring signature;
    std::wstring result;
};

FunctionText DescribeFunction(ITypeInfo* info, UINT index)
{
    // Zeroed at the start, so after a failed GetFuncDesc the caller gets an empty description that
    // matches no row.
    FunctionText text{};
    FUNCDESC* desc = nullptr;
    EXPECT_EQ(S_OK, info->GetFuncDesc(index, &desc)) << "GetFuncDesc " << index;
    if (!desc)
        return text;
    text.id = desc->memid;
    text.kind = desc->invkind;
    // Room for the function's own name and up to 31 parameter names. GetNames puts the function's
    // name at index 0 and hands over ownership of each string it fills in.
    BSTR names[32] = {};
    UINT count = 0;
    info->GetNames(desc->memid, names, 32, &count);
    if (desc->invkind != INVOKE_FUNC)
    {
        // All accessors of a property share one memid; GetNames gives the first one's names.
        for (UINT i = 1; i < count; ++i)
            SysFreeString(names[i]);
        // The surplus names were freed just above, so the count drops to the one that is left. The
        // loop at the end would otherwise free them a second time.
        count = count ? 1 : 0;
    }
    // Copied into a wstring, since the BSTR is freed before the function returns.
    text.name = count ? names[0] : L"";
    for (SHORT p = 0; p < desc->cParams; ++p)
    {
        const ELEMDESC& param = desc->lprgelemdescParam[p];
        if (p)
            text.signature += L", ";
        text.signature += DirectionText(param.paramdesc.wParamFlags) + TypeText(info, param.tdesc);
        // The names are shifted by one against the parameters, because index 0 is the function:
        // parameter 0 has its name at index 1. A parameter for which the library has no name is
        // written as "?", which shows in the comparison.
        if (desc->invkind == INVOKE_FUNC)
            text.signature += L" " + std::wstring(UINT(p + 1) < count ? names[p + 1] : L"?");
    }
    // For a method of a vtable interface this is HRESULT. In a pure dispatch interface it is the
    // declared result, such as "long" for CommandMsg.
    text.result = TypeText(info, desc->elemdescFunc.tdesc);
    for (UINT i = 0; i < count; ++i)
        SysFreeString(names[i]);
    // By now everything needed has been copied into text, so nothing in the result points into the
    // released description.
    info->ReleaseFuncDesc(desc);
    return text;
}

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    // A null module means the running program, here the test program with the embedded library.
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The library is marked for the system it was built for. The registration functions take the same
// mark, so a 32-bit build must not ask for the 64-bit entry.
const SYSKIND kBuildSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

class BEngineTypeLibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // S_FALSE, for a thread that has COM initialised already, counts as success here. It too
        // needs the balancing CoUninitialize that TearDown makes.
        const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(SUCCEEDED(init)) << "CoInitializeEx " << std::hex << init;
        m_path = ModulePath();
        // REGKIND_NONE loads the library without registering it, so all the tests but the one on
        // registration leave the registry as it was. With no number after the path, the first
        // TYPELIB resource of the program is taken.
        const HRESULT hr = LoadTypeLibEx(m_path.c_str(), REGKIND_NONE, &m_lib);
        ASSERT_EQ(S_OK, hr) << "LoadTypeLibEx " << Narrow(m_path);
        const UINT count = m_lib->GetTypeInfoCount();
        // Builds the map from a type's name to its index once for each test, and Find then looks
        // types up by name. An index outside the map would mean nothing to the tests, as the
        // library's own order of types is not checked.
        for (UINT i = 0; i < count; ++i)
        {
            Bstr name;
            ASSERT_EQ(S_OK, m_lib->GetDocumentation(i, &name, nullptr, nullptr, nullptr));
            m_index[name.str()] = i;
        }
    }

    void TearDown() override
    {
        // The library has to be released while COM is still initialised. Left to the member's
        // destructor, the release would come after CoUninitialize, since the fixture is destroyed
        // after TearDown.
        m_lib.Reset();
        CoUninitialize();
    }

    // The type description of the given name; fails the test when there is none.
    bool Find(const wchar_t* name, Ref<ITypeInfo>& info)
    {
        // A missing name is reported here together with the name and then returned as false. The
        // callers wrap the call in ASSERT_TRUE, so they do not go on with an empty reference.
        const auto it = m_index.find(name);
        if (it == m_index.end())
        {
            ADD_FAILURE() << "no type " << Narrow(name) << " in the type library";
            return false;
        }
        const HRESULT hr = m_lib->GetTypeInfo(it->second, &info);
        EXPECT_EQ(S_OK, hr) << "GetTypeInfo " << Narrow(name);
        return SUCCEEDED(hr);
    }

    // The vtable half of a dual interface.
    bool FindInterface(const wchar_t* name, Ref<ITypeInfo>& vtable)
    {
        Ref<ITypeInfo> dispatch;
        if (!Find(name, dispatch))
            return false;
        HREFTYPE ref = 0;
        // The index -1 is a convention of type libraries: asked of the dispatch half of a dual
        // interface, it leads to the vtable half. The tests need that half because it shows the
        // methods as they were declared, with HRESULT as result and the [out,retval] parameter in
        // place. The dispatch half folds these into a plain return value. For an interface that is
        // not dual the call fails.
        HRESULT hr = dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
        EXPECT_EQ(S_OK, hr) << "GetRefTypeOfImplType(-1) " << Narrow(name);
        if (FAILED(hr))
            return false;
        // The handle was given out by the dispatch half and has to be resolved there.
        hr = dispatch->GetRefTypeInfo(ref, &vtable);
        EXPECT_EQ(S_OK, hr) << "GetRefTypeInfo " << Narrow(name);
        return SUCCEEDED(hr);
    }

    // The file the library was loaded from. The registration test registers this path and expects
    // to read it back.
    std::wstring m_path;
    Ref<ITypeLib> m_lib;
    // From a type's name to its index in the library.
    std::map<std::wstring, UINT> m_index;
};

// ---- The resource and the library ------------------------------------------------------------

TEST_F(BEngineTypeLibTest, ProgramCarriesTheLibraryAsTypeLibResourceOne)
{
    // Looks in the running program for the resource with the number 1 and the type name "TYPELIB",
    // the place where LoadTypeLibEx expects a library in a program file.
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"TYPELIB");
    ASSERT_NE(nullptr, resource) << "FindResource TYPELIB 1, error " << GetLastError();
    const DWORD size = SizeofResource(nullptr, resource);
    // The pointer leads into the loaded program image. It stays valid as long as the program runs
    // and needs no release.
    const void* data = LockResource(LoadResource(nullptr, resource));
    ASSERT_NE(nullptr, data);
    // Checked before the comparison, which reads four bytes.
    ASSERT_GE(size, 4u);
    EXPECT_EQ(0, memcmp(data, "MSFT", 4)) << "not a type library image";
}

TEST_F(BEngineTypeLibTest, LibraryIdentity)
{
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, m_lib->GetLibAttr(&attr));
    // The identifier is compared twice: with the text written by hand above, and below with the
    // constant from the generated header. If the first comparison fails the library is off, and if
    // just the second fails the header is.
    EXPECT_EQ(Narrow(kLibId), Narrow(GuidText(attr->guid)));
    EXPECT_TRUE(IsEqualGUID(LIBID_BEngine, attr->guid)) << Narrow(GuidText(LIBID_BEngine));
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    // The locale US English. The registration functions below have to name the same locale and the
    // same version 1.0 to find this library again.
    EXPECT_EQ(0x409u, attr->lcid);
    EXPECT_EQ(kBuildSysKind, attr->syskind);
    m_lib->ReleaseTLibAttr(attr);

    Bstr name, help;
    // The index -1 asks for the library itself and not for one of its types.
    ASSERT_EQ(S_OK, m_lib->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_EQ(L"BEngine", name.str());
    EXPECT_EQ(L"OEM_PRODUCTNAME Backup/Copy Services", help.str());
}

TEST_F(BEngineTypeLibTest, ImportsStdOle2ForIDispatch)
{
    for (const wchar_t* name : {L"IControl", L"ISettings"})
    {
        Ref<ITypeInfo> vtable;
        ASSERT_TRUE(FindInterface(name, vtable));
        // Index 0 is the one interface that the vtable half derives from.
        HREFTYPE ref = 0;
        ASSERT_EQ(S_OK, vtable->GetRefTypeOfImplType(0, &ref)) << Narrow(name);
        Ref<ITypeInfo> base;
        ASSERT_EQ(S_OK, vtable->GetRefTypeInfo(ref, &base)) << Narrow(name);
        TypeAttr attr(base.get());
        ASSERT_TRUE(attr.valid());
        // Compared by identifier, with the name given in the message for orientation.
        EXPECT_EQ(Narrow(GuidText(IID_IDispatch)), Narrow(GuidText(attr->guid)))
            << Narrow(name) << " derives from " << Narrow(TypeName(base.get()));
        Ref<ITypeLib> baseLib;
        UINT index = 0;
        // The base must be the standard IDispatch from stdole, reached through an import. A copy
        // of it inside BEngine would have the right identifier but a different containing library,
        // and this check would tell.
        ASSERT_EQ(S_OK, base->GetContainingTypeLib(&baseLib, &index));
        Bstr libName;
        baseLib->GetDocumentation(-1, &libName, nullptr, nullptr, nullptr);
        EXPECT_EQ(L"stdole", libName.str());
    }
}

// ---- Interfaces and classes -------------------------------------------------------------------

struct TypeRow
{
    // The name by which Find looks the type up, and which the lookup by identifier must lead back
    // to.
    const wchar_t* name;
    TYPEKIND kind;
    const wchar_t* guid;
    const wchar_t* help;
};

// A type library presents a dual interface by its dispatch half, so IControl and ISettings stand
// here as TKIND_DISPATCH, just like the event interface that has no vtable half. The help texts
// are compared word for word, and the one of BEngineEvents names IEngineEvents.
const TypeRow kComTypes[] = {
    {L"BEngineEvents", TKIND_DISPATCH, L"{4674F3C8-32AF-4502-AFFA-4F4617922559}", L"IEngineEvents Interface"},
    {L"BControl", TKIND_COCLASS, L"{8631776D-F21C-4853-B456-57D65D9D649A}", L"Control Class"},
    {L"IControl", TKIND_DISPATCH, L"{A442A9E6-9073-4A97-B923-3CE53BB2A59B}", L"IControl Interface"},
    {L"BSettings", TKIND_COCLASS, L"{DF424765-973F-4BA6-91F4-9DF6F87B1909}", L"Settings Class"},
    {L"ISettings", TKIND_DISPATCH, L"{3210A069-AD92-4343-BFB5-095C0CBB61AC}", L"ISettings Interface"},
};

TEST_F(BEngineTypeLibTest, InterfacesAndClassesHaveTheirIdentifiers)
{
    for (const TypeRow& row : kComTypes)
    {
        SCOPED_TRACE(Narrow(row.name));
        Ref<ITypeInfo> info;
        ASSERT_TRUE(Find(row.name, info));
        TypeAttr attr(info.get());
        ASSERT_TRUE(attr.valid());
        EXPECT_EQ(row.kind, attr->typekind);
        EXPECT_EQ(Narrow(row.guid), Narrow(GuidText(attr->guid)));
        EXPECT_EQ(row.help, HelpString(info.get()));

        // The way back: the identifier must lead to a type with the same name. This catches two
        // types that share an identifier, where the lookup would find one of them for both rows.
        Ref<ITypeInfo> byGuid;
        ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(ParseGuid(row.guid), &byGuid)) << "GetTypeInfoOfGuid";
        EXPECT_EQ(row.name, TypeName(byGuid.get()));
    }
    // The constants that C++ code compiles against have to agree with the identifiers written out
    // by hand. These comparisons do not touch the library, whose own identifiers were checked in
    // the loop.
    EXPECT_TRUE(IsEqualGUID(IID_IControl, ParseGuid(L"{A442A9E6-9073-4A97-B923-3CE53BB2A59B}")));
    EXPECT_TRUE(IsEqualGUID(IID_ISettings, ParseGuid(L"{3210A069-AD92-4343-BFB5-095C0CBB61AC}")));
    EXPECT_TRUE(IsEqualGUID(DIID_BEngineEvents, ParseGuid(L"{4674F3C8-32AF-4502-AFFA-4F4617922559}")));
    EXPECT_TRUE(IsEqualGUID(CLSID_BControl, ParseGuid(L"{8631776D-F21C-4853-B456-57D65D9D649A}")));
    EXPECT_TRUE(IsEqualGUID(CLSID_BSettings, ParseGuid(L"{DF424765-973F-4BA6-91F4-9DF6F87B1909}")));
}

TEST_F(BEngineTypeLibTest, ControlAndSettingsAreDualInterfacesOverIDispatch)
{
    for (const wchar_t* name : {L"IControl", L"ISettings"})
    {
        SCOPED_TRACE(Narrow(name));
        Ref<ITypeInfo> dispatch;
        ASSERT_TRUE(Find(name, dispatch));
        TypeAttr dispatchAttr(dispatch.get());
        ASSERT_TRUE(dispatchAttr.valid());
        EXPECT_EQ(TKIND_DISPATCH, dispatchAttr->typekind);
        // The dual flag on the dispatch half is what makes the step to the vtable half possible.
        EXPECT_TRUE(dispatchAttr->wTypeFlags & TYPEFLAG_FDUAL) << std::hex << dispatchAttr->wTypeFlags;

        Ref<ITypeInfo> vtable;
        ASSERT_TRUE(FindInterface(name, vtable));
        TypeAttr attr(vtable.get());
        ASSERT_TRUE(attr.valid());
        EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
        // Both halves are views of one interface and carry the same identifier.
        EXPECT_TRUE(IsEqualGUID(dispatchAttr->guid, attr->guid));
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL) << std::hex << attr->wTypeFlags;
        // This flag says that the interface keeps to types the automation marshaller can handle.
        // The registration test relies on it, since registering a library sets up the proxy for
        // interfaces marked like this.
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION) << std::hex << attr->wTypeFlags;
        // One direct base. The inherited methods are counted through the size of the vtable below.
        EXPECT_EQ(1, attr->cImplTypes);
        // IUnknown's three and IDispatch's four methods come first.
        EXPECT_EQ(7u * sizeof(void*), attr->cbSizeVft - attr->cFuncs * sizeof(void*));
    }
}

TEST_F(BEngineTypeLibTest, ClassesNameTheirInterfacesAndEventSource)
{
    struct ImplRow
    {
        const wchar_t* coclass;
        const wchar_t* implemented;
        INT flags;
    };
    // The rows of one class stand in the order of the library, as they are compared by position.
    // BControl has two defaults: IControl is the one clients call, and BEngineEvents, marked as
    // source, is the one the class calls on its clients.
    const ImplRow rows[] = {
        {L"BControl", L"IControl", IMPLTYPEFLAG_FDEFAULT},
        {L"BControl", L"BEngineEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
        {L"BSettings", L"ISettings", IMPLTYPEFLAG_FDEFAULT},
    };
    for (const wchar_t* name : {L"BControl", L"BSettings"})
    {
        Ref<ITypeInfo> info;
        ASSERT_TRUE(Find(name, info));
        TypeAttr attr(info.get());
        ASSERT_TRUE(attr.valid());
        // Without this flag a client that goes by the type library would not offer to create the
        // class.
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE) << Narrow(name) << " is creatable";
        // Pointers into the table, which lives until the end of the test.
        std::vector<const ImplRow*> expected;
        for (const ImplRow& row : rows)
            if (std::wstring(row.coclass) == name)
                expected.push_back(&row);
        // An ASSERT, because the loop below uses the library's count as the index into the
        // expected rows.
        ASSERT_EQ(expected.size(), attr->cImplTypes) << Narrow(name);
        for (UINT i = 0; i < attr->cImplTypes; ++i)
        {
            HREFTYPE ref = 0;
            ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(i, &ref));
            Ref<ITypeInfo> impl;
            ASSERT_EQ(S_OK, info->GetRefTypeInfo(ref, &impl));
            INT flags = 0;
            // The flags belong to the link between class and interface and not to the interface,
            // so they are asked of the class at the same index.
            ASSERT_EQ(S_OK, info->GetImplTypeFlags(i, &flags));
            EXPECT_EQ(expected[i]->implemented, TypeName(impl.get())) << Narrow(name) << " " << i;
            EXPECT_EQ(expected[i]->flags, flags) << Narrow(name) << " " << i;
        }
    }
}

TEST_F(BEngineTypeLibTest, EventInterfaceHasCommandMsg)
{
    Ref<ITypeInfo> info;
    // Find and not FindInterface: the event interface is not dual, so there is no vtable half to
    // go to.
    ASSERT_TRUE(Find(L"BEngineEvents", info));
    TypeAttr attr(info.get());
    ASSERT_TRUE(attr.valid());
    EXPECT_FALSE(attr->wTypeFlags & TYPEFLAG_FDUAL) << "a pure dispatch interface";
    ASSERT_EQ(1, attr->cFuncs);
    const FunctionText f = DescribeFunction(info.get(), 0);
    // The dispatch identifier that an event sink gets with the call. The service's clients tell
    // events apart by it.
    EXPECT_EQ(1, f.id);
    EXPECT_EQ(L"CommandMsg", f.name);
    EXPECT_EQ(L"[in] int MsgID, [in,out] BSTR* Msg, [in,out] BSTR* Msg2, [in,out] BSTR* Msg3",
              f.signature);
    // A dispatch interface has no HRESULT in its declaration, so the declared type appears.
    EXPECT_EQ(L"long", f.result);
}

// ---- IControl -------------------------------------------------------------------------------

struct MethodRow
{
    // The dispatch identifiers have gaps, for example from 0x6 to 0x9, and so do not follow from
    // the position. Both are part of the contract: late-bound clients call by identifier,
    // early-bound ones by slot.
    MEMBERID id;
    const wchar_t* name;
    // The parameters in the form that DescribeFunction writes, including the blanks and the
    // spelling of the names. An empty text stands for a method without parameters.
    const wchar_t* signature;
};

// In the order of the interface.
const MethodRow kControlMethods[] = {
    {0x1, L"Ctl_Ping", L""},
    {0x2, L"Ctl_GetDevices", L"[in] int devTypes, [out] JBR_DEVICES* pDevices"},
    {0x3, L"Ctl_GetStatus", L"[in,out] JBR_STATUS* JbrStat"},
    {0x4, L"Ctl_SetPriority", L"[in] unsigned long priority"},
    {0x5, L"Ctl_GetPriority", L"[out] unsigned long* pPriority"},
    {0x6, L"Ctl_GetOEMInfo", L"[out] JBR_OEM_INFO* pInfo"},
    {0x9, L"Ctl_GetOSInfo", L"[out] JBR_OS_INFO* pOSInfo"},
    {0xa, L"Ctl_Notify", L"[in] int MsgID, [in,out] unsigned short[512] p1, [in,out] unsigned short[512] p2, [in,out] unsigned short[512] p3, [out] LONG_PTR* pResult"},
    {0xb, L"Ctl_CheckCredentials", L"[in] wide text pDomain, [in] wide text pUser, [in] wide text pPassword"},
    {0xf, L"Job_Stop", L"[in] int StopMode"},
    {0x10, L"Job_GetStatus", L"[in,out] JBR_JOBSTATUS* pJobStatus"},
    {0x11, L"Job_Start", L"[in,out] JBR_JOBINFO* pJobInfo"},
    {0x12, L"Job_GetInfo", L"[in,out] JBR_JOBINFO* pJobInfo"},
    {0x14, L"Sch_Add", L"[in] JBR_SCHEDULE* pSchRec, [out] long* pId"},
    {0x15, L"Sch_Delete", L"[in] long id"},
    {0x16, L"Sch_Get", L"[in] long id, [out] JBR_SCHEDULE* schRec"},
    {0x17, L"Sch_GetByIndex", L"[in] int index, [out] JBR_SCHEDULE* pSchRec"},
    {0x18, L"Sch_Modify", L"[in] JBR_SCHEDULE* pSchRec"},
    {0x19, L"Sch_Check", L""},
    {0x1a, L"Sch_Pause", L""},
    {0x1b, L"Sch_Resume", L""},
    {0x1c, L"Sch_GetStatus", L"[out] long* pIsEnabled"},
    {0x1e, L"Log_GetFileName", L"[in] long logId, [out] BSTR* pLogName"},
    {0x1f, L"Log_Add", L"[in] JBR_LOG_INFO* pLogInfo"},
    {0x20, L"Log_Delete", L"[in] long logId"},
    {0x21, L"Log_GetNext", L"[in,out] long* pLogId, [out] JBR_LOG_INFO* pLogInfo"},
    {0x28, L"Sds_AddDevice", L"[in] Instance hSDD, [in] unsigned long type, [in] JBR_DEVICE_DATA* pData"},
    {0x29, L"Sds_AllocateFind", L"[out] SdsFind* phFind"},
    {0x2a, L"Sds_CloseDevice", L"[in] SdsStore hStore"},
    {0x2b, L"Sds_CloseStore", L"[in] SdsStore hStore"},
    {0x2c, L"Sds_ControlDevice", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in] Dword subCommand, [in,out] JBR_DEVICE_DATA* pData"},
    {0x2d, L"Sds_CopyObject", L"[in] SdsStore hStore, [in] unsigned long direction, [in] wide text pDisplayPath, [in] wide text pDevicePath, [in] wide text pLocalPath, [in] unsigned long attributes, [in,out] int64* pSize, [in] int64 modifyTime"},
    {0x2e, L"Sds_DeleteDevice", L"[in] Instance hSDD, [in] SdsId* pDeviceId"},
    {0x2f, L"Sds_DeleteMedia", L"[in] Instance hSDD, [in] SdsId* pMediaId"},
    {0x30, L"Sds_DeleteSession", L"[in] Instance hSDD, [in] SdsId* pSessionId"},
    {0x31, L"Sds_DeleteObject", L"[in] SdsStore hStore, [in] SdsId* pObjectId, [in] wide text pObjectPath"},
    {0x32, L"Sds_DeleteVersion", L"[in] SdsStore hStore, [in] SdsId* pObjectId, [in] wide text pObjectPath, [in] int64 version"},
    {0x33, L"Sds_EjectMedia", L"[in] Instance hSDD, [in] SdsId* pDeviceId"},
    {0x34, L"Sds_ImportMedia", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in,out] JBR_MEDIAINFO* pVolumeInfo"},
    {0x35, L"Sds_RetensionMedia", L"[in] Instance hSDD, [in] SdsId* pDeviceId"},
    {0x36, L"Sds_FormatMedia", L"[in] Instance hSDD, [in] SdsId* pDeviceId, JBR_MEDIAINFO* pVolumeInfo"},
    {0x37, L"Sds_EraseMedia", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in] EraseMode eraseType"},
    {0x38, L"Sds_FindMediaClose", L"[in] SdsFind hFind"},
    {0x39, L"Sds_FindMediaFirst", L"[in] SdsFind hFind, [in] int volType, [out] Instance* phSDD, [out] SdsId* pMediaId, [out] JBR_MEDIAINFO* pVI"},
    {0x3a, L"Sds_FindMediaNext", L"[in] SdsFind hFind, [out] Instance* phSDD, [out] SdsId* pMediaId, [out] JBR_MEDIAINFO* pVI"},
    {0x3b, L"Sds_FindObjectClose", L"[in] SdsFind hFind"},
    {0x3c, L"Sds_FindObjectFirst", L"[in] SdsFind hFind, [in] SdsStore hStore, [in] SdsId* pObjectId, [in] wide text pObjectPath, [out] SdsId* pRetObjectId, [out] JBR_OBJECTINFO* pOI"},
    {0x3d, L"Sds_FindPluginClose", L"[in] SdsFind hFind"},
    {0x3e, L"Sds_FindPluginFirst", L"[in] SdsFind hFind, [in] SdsId* pObjectId, [in] wide text pObjectPath, [out] SdsId* pRetObjectId, [out] JBR_OBJECTINFO* pOI"},
    {0x3f, L"Sds_FindPluginNext", L"[in] SdsFind hFind, [out] SdsId* pRetObjectId, [out] JBR_OBJECTINFO* pOI"},
    {0x40, L"Sds_FindObjectNext", L"[in] SdsFind hFind, [out] SdsId* pRetObjectId, [out] JBR_OBJECTINFO* pOI"},
    {0x41, L"Sds_FindSessionClose", L"[in] SdsFind hFind"},
    {0x42, L"Sds_FindSessionFirst", L"[in] SdsFind hFind, [in] Instance hSDD, [in] SdsId* pMediaId, [out] SdsId* pSessionId, [out] JBR_SESSIONINFO* pBSI, [in] long bQueryingForSlider"},
    {0x43, L"Sds_FindSessionNext", L"[in] SdsFind hFind, [out] SdsId* pSessionId, [out] JBR_SESSIONINFO* pBSI, [in] long bQueryingForSlider"},
    {0x44, L"Sds_FindVersionClose", L"[in] SdsFind hFind"},
    {0x45, L"Sds_FindVersionFirst", L"[in] SdsFind hFind, [in] SdsStore hStore, [in] SdsId* pObjectId, [in] wide text pObjectPath, [out] int64* pTimeBkp, [out] int64* pTimeMod, [out] int64* pTimeSize, [out] BSTR* pDevice, [out] BSTR* pMedia, [out] BSTR* pSession, [in] long bLocalApfAvailable"},
    {0x46, L"Sds_FindVersionNext", L"[in] SdsFind hFind, [out] int64* pTimeBkp, [out] int64* pTimeMod, [out] int64* pTimeSize, [out] BSTR* pDevice, [out] BSTR* pMedia, [out] BSTR* pSession"},
    {0x47, L"Sds_GetAddDeviceTypes", L"[in] int type, [out] JBR_ADDDEVICES* pAdd"},
    {0x48, L"Sds_GetDeviceInterface", L"[in] Instance hSDD, [in] unsigned long deviceType, [out] BSTR* pDLLName, [out] BSTR* pSymbolName"},
    {0x49, L"Sds_GetDeviceData", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [out] JBR_DEVICE_DATA* pData"},
    {0x4a, L"Sds_GetDevices", L"[in] int deviceType, [out] JBR_DEVICES* pDevices"},
    {0x4b, L"Sds_GetMediaInfo", L"[in] Instance hSDD, [in] SdsId* pMediaId, [out] JBR_MEDIAINFO* pVI"},
    {0x4c, L"Sds_GetObjectInfo", L"[in] SdsStore hStore, [in] SdsId* pObjectId, [in] wide text pPath, [out] SdsId* pRetObjectId, [out] JBR_OBJECTINFO* pRetInfo"},
    {0x4d, L"Sds_GetSessionInfo", L"[in] Instance hSDD, [in] SdsId* pSessionId, [out] JBR_SESSIONINFO* pBSI"},
    {0x4e, L"Sds_MakeFolder", L"[in] SdsStore hStore, [in] SdsId* pObjectId, [in] wide text pPath"},
    {0x4f, L"Sds_OpenDevice", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in,out] SdsId* pSessionId, [in] DeviceMode mode, [in] JBR_MEDIAINFO* pVolumeInfo, [in] JBR_SESSIONINFO* pSessionInfo, [out] SdsStore* phStore"},
    {0x50, L"Sds_OpenStore", L"[in] Instance hSDD, [in] SdsId* pSessionId, [in] StoreMode mode, [out] SdsStore* phStore, [in] long bkpTimeStore, [in] long bkpBaseTimeStore"},
    {0x51, L"Sds_PutDeviceData", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in] JBR_DEVICE_DATA* pData"},
    {0x52, L"Sds_RecoverObject", L"[in] SdsStore hStore, [in] wide text pSrc, [in] wide text pDst, [in] unsigned long attributes, [in,out] int64* pSize, [in] int64 modifyTime, [in] int64 position, [in] int64 beginTime, [in] int64 endTime"},
    {0x53, L"Sds_ReleaseFind", L"[in] SdsFind hFind"},
    {0x54, L"Sds_StoreObject", L"[in] SdsStore hStore, [in] wide text pPath, [in] wide text pAcessPath, [in] unsigned long attributes, [in,out] int64* pSize, [in] int64 modifyTime, [in,out] int64* pPosition"},
    {0x55, L"Sds_VerifyObject", L"[in] SdsStore hStore, [in] wide text pPath, [in] wide text pAcessPath, [in] unsigned long attributes, [in] int64 size, [in] int64 modifyTime, [in] int64 position"},
    {0x56, L"Sds_StringToId", L"[in] wide text pString, [out] SdsId* pSdsId"},
    {0x57, L"Sds_IdToString", L"[in] SdsId* pSdsId, [out] BSTR* pString"},
    {0x58, L"Ctl_DetectUpdates", L"[in,out] int* type, [out] unsigned short[512] pUrl, [out] unsigned short[512] pCmd"},
    {0x59, L"Sds_SyncSynthStore", L"[in] SdsStore hStore, [in] long bkpTime"},
    {0x5a, L"Sds_RefreshPlugins", L""},
    {0x63, L"zelq_GetScriptList", L"[out] BSTR* pScript, [in] jobType jobType, [in,out] int* index"},
    {0x64, L"zelq_DeleteScript", L"[in] wide text Script, [in] jobType jobType"},
    {0x65, L"zelq_GetSelectedPaths", L"[in] wide text Script, [in] jobType jobType, [in,out] int* index, [out] BSTR* pPath"},
    {0x66, L"zelq_CheckCredentials", L"[in] wide text pDomain, [in] wide text pUser, [in] wide text pPassword, [in,out] long* bPassed"},
    {0x67, L"zelq_GetLogDbxEntry", L"[in] long* pJobId, [in,out] int* index, [in] wide text pLabelSeek, [out] BSTR* pLabel, [out] BSTR* pValue"},
    {0x68, L"zelq_GetEnvVarTable", L"[in] wide text Script, [in] jobType jobType, [in,out] int* index, [out] BSTR* pPath"},
    {0x69, L"zelq_PutEnvVarTable", L"[in] wide text Script, [in] jobType jobType, [in,out] int* index, [in] wide text path"},
    {0x6a, L"zelq_GetClientDetail", L"[out] int* oemId, [out] BSTR* pAppName, [out] BSTR* pAppVersion"},
    {0x6b, L"zelq_TestEmail", L"[in] wide text senderName, [in] wide text senderAddr, [in] wide text sendTo, [in] wide text sendCC, [in] wide text smptHost, [in] int smptAuth, [in] int smptPort, [in] wide text smtpUser, [in] wide text smtpPswd, [in] int retries, [in] int timeout, [in] int useSSL, [in,out] long* bPassed"},
    {0x6c, L"zelq_ConfigDevice", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in] int zelqType, [in] JBR_DEVICE_DATA* pData, [in,out] long* bStatus, [out] BSTR* pDetail"},
    {0x6d, L"zelq_TestDevice", L"[in] Instance hSDD, [in] SdsId* pDeviceId, [in] int zelqType, [in] JBR_DEVICE_DATA* pData, [in,out] long* bStatus, [out] BSTR* pDetail"},
    {0x72, L"zelq_GetDRPaths", L"[in] long asRoot, [in] int diskNum, [in] int itemNum, [out] BSTR* pPath, [out] long* bStatus, [out] BSTR* pDetail"},
    {0x74, L"zelq_GetClientProperty", L"[in] int zelqType, [in] wide text pLabel, [out] BSTR* pValue, [out] long* bStatus, [out] BSTR* pDetail"},
    {0x75, L"zelq_ConfigTempFolderRLX", L"[in] wide text pFolder, [out] long* bStatus, [out] BSTR* pDetail"},
};

TEST_F(BEngineTypeLibTest, ControlHasEveryMethodInInterfaceOrder)
{
    Ref<ITypeInfo> vtable;
    ASSERT_TRUE(FindInterface(L"IControl", vtable));
    TypeAttr attr(vtable.get());
    ASSERT_TRUE(attr.valid());
    // Stops the test when the numbers differ, since the loop takes its index from the library and
    // uses it in the table. It also means that a method added to the interface needs a row here.
    ASSERT_EQ(std::size(kControlMethods), size_t(attr->cFuncs));
    for (UINT i = 0; i < attr->cFuncs; ++i)
    {
        const MethodRow& row = kControlMethods[i];
        // Reads the method from the vtable half, where position i is the slot after the inherited
        // ones. A method put in the middle of the interface shows as a row of name mismatches from
        // its slot on.
        const FunctionText f = DescribeFunction(vtable.get(), i);
        EXPECT_EQ(row.name, f.name) << "slot " << i;
        EXPECT_EQ(row.id, f.id) << Narrow(row.name);
        EXPECT_EQ(INVOKE_FUNC, f.kind) << Narrow(row.name);
        EXPECT_EQ(row.signature, f.signature) << Narrow(row.name);
        // The table needs no column for the result, as each method of the vtable half has to
        // return HRESULT.
        EXPECT_EQ(L"HRESULT", f.result) << Narrow(row.name);
    }
}

TEST_F(BEngineTypeLibTest, NotifyResultIsA32BitAliasNamedLongPtr)
{
    // TypeText writes an alias by its name, so the row of Ctl_Notify says just LONG_PTR. What the
    // name stands for is pinned here: a 32-bit integer of 4 bytes, in a 64-bit build as well,
    // although the Windows type of that name has 8 bytes there.
    Ref<ITypeInfo> info;
    ASSERT_TRUE(Find(L"LONG_PTR", info));
    TypeAttr attr(info.get());
    ASSERT_TRUE(attr.valid());
    EXPECT_EQ(TKIND_ALIAS, attr->typekind);
    EXPECT_EQ(VT_I4, attr->tdescAlias.vt);
    EXPECT_EQ(4u, attr->cbSizeInstance);
}

// ---- ISettings ------------------------------------------------------------------------------

struct SettingsRow
{
    // A row is either a property, with a property type and no signature, or a method, with a
    // signature and no property type. The test below decides by propertyType and then builds a
    // text from signature, which must not be null in a method's row.
    MEMBERID id;
    const wchar_t* name;
    const wchar_t* propertyType;  // a property: get and put of this type
    const wchar_t* signature;     // a method
};

// In the order of the interface.
const SettingsRow kSettingsMembers[] = {
    {0x1, L"Settings_SaveScript", nullptr, L"[in] wide text pScriptName"},
    {0x2, L"Settings_LoadScript", nullptr, L"[in] wide text pScriptName"},
    {0xa, L"Settings_ScriptVersion", L"int", nullptr},
    {0xb, L"Settings_Select", nullptr, L"[in] wide text pObjectName"},
    {0xc, L"Settings_Deselect", nullptr, L"[in] wide text pObjectName"},
    {0xe, L"Settings_WriteFilter", nullptr, L"[in] JBR_FILTER* pFilter"},
    {0xf, L"Settings_ReadFilter", nullptr, L"[in,out] JBR_FILTER* pFilter"},
    {0x14, L"Settings_JobType", L"jobType", nullptr},
    {0x15, L"Settings_RunAsLoggedIn", L"int", nullptr},
    {0x16, L"Settings_RunAsUser", L"BSTR", nullptr},
    {0x17, L"Settings_RunAsPassword", L"BSTR", nullptr},
    {0x18, L"Settings_RunAsDomain", L"BSTR", nullptr},
    {0x19, L"Settings_DeviceClassId", L"BSTR", nullptr},
    {0x1a, L"Settings_DeviceId", L"SdsId", nullptr},
    {0x1b, L"Settings_DeviceName", L"BSTR", nullptr},
    {0x1c, L"Settings_DeviceUnit", L"BSTR", nullptr},
    {0x1d, L"Settings_DeviceDomain", L"BSTR", nullptr},
    {0x1e, L"Settings_DeviceUsername", L"BSTR", nullptr},
    {0x1f, L"Settings_DevicePassword", L"BSTR", nullptr},
    {0x20, L"Settings_MediaId", L"SdsId", nullptr},
    {0x21, L"Settings_MediaName", L"BSTR", nullptr},
    {0x22, L"Settings_MediaLogicalId", L"long", nullptr},
    {0x23, L"Settings_SessionId", L"SdsId", nullptr},
    {0x24, L"Settings_SessionName", L"BSTR", nullptr},
    {0x25, L"Settings_SessionLogicalId", L"long", nullptr},
    {0x26, L"Settings_BackupDeviceDLMEnable", L"DriveLetterManager", nullptr},
    {0x27, L"Settings_BackupEmptyFolder", L"int", nullptr},
    {0x28, L"Settings_BackupType", L"BackupType", nullptr},
    {0x29, L"Settings_BackupWriteMode", L"BackupWriteMode", nullptr},
    {0x2a, L"Settings_BackupEnableVSS", L"OpenFileMode", nullptr},
    {0x2b, L"Settings_BackupVerify", L"VerifyMode", nullptr},
    {0x2c, L"Settings_BackupACL", L"SecurityMode", nullptr},
    {0x2d, L"Settings_BackupCompressFiles", L"CompressionMode", nullptr},
    {0x2e, L"Settings_BackupEncryptFiles", L"EncryptionMode", nullptr},
    {0x2f, L"Settings_BackupEjectMedia", L"EjectMode", nullptr},
    {0x30, L"Settings_SecretKey", L"BSTR", nullptr},
    {0x31, L"Settings_ChunkSize", L"int", nullptr},
    {0x32, L"Settings_CopyType", L"CopyType", nullptr},
    {0x33, L"Settings_CopyFileExist", L"OverwriteMode", nullptr},
    {0x34, L"Settings_CopyEnableVSS", L"OpenFileMode", nullptr},
    {0x35, L"Settings_CopyVerify", L"VerifyMode", nullptr},
    {0x36, L"Settings_CopyACL", L"SecurityMode", nullptr},
    {0x37, L"Settings_CopyDeviceDLMEnable", L"DriveLetterManager", nullptr},
    {0x38, L"Settings_CopyEmptyFolder", L"int", nullptr},
    {0x3c, L"Settings_RestoreLocation", L"RestoreLocation", nullptr},
    {0x3d, L"Settings_RestoreFileExist", L"OverwriteMode", nullptr},
    {0x3e, L"Settings_RestoreEjectMedia", L"EjectMode", nullptr},
    {0x3f, L"Settings_RestoreACL", L"SecurityMode", nullptr},
    {0x40, L"Settings_RestoreRedirect", L"BSTR", nullptr},
    {0x41, L"Settings_RestoreFinalize", L"RestoreFinalizeDatabase", nullptr},
    {0x42, L"Settings_RestoreEmptyFolder", L"int", nullptr},
    {0x46, L"Settings_LogNotifyOpt", L"LogNotification", nullptr},
    {0x47, L"Settings_LogWriteOpt", L"LogMode", nullptr},
    {0x48, L"Settings_EmailLog", L"int", nullptr},
    {0x49, L"Settings_EmailLogAttachment", L"int", nullptr},
    {0x4a, L"Settings_PrintLog", L"int", nullptr},
    {0x4b, L"Settings_send_to", L"BSTR", nullptr},
    {0x4c, L"Settings_send_cc", L"BSTR", nullptr},
    {0x4d, L"Settings_SMTP_host", L"BSTR", nullptr},
    {0x4e, L"Settings_send_name", L"BSTR", nullptr},
    {0x4f, L"Settings_send_from", L"BSTR", nullptr},
    {0x50, L"Settings_iAuth", L"int", nullptr},
    {0x51, L"Settings_username", L"BSTR", nullptr},
    {0x52, L"Settings_passwd", L"BSTR", nullptr},
    {0x53, L"Settings_send_subject", L"BSTR", nullptr},
    {0x54, L"Settings_send_file", L"BSTR", nullptr},
    {0x55, L"Settings_iRetry", L"int", nullptr},
    {0x56, L"Settings_iTimeInt", L"int", nullptr},
    {0x57, L"Settings_iPort", L"int", nullptr},
    {0x58, L"Settings_iUseSSL", L"int", nullptr},
    {0x5a, L"Settings_BackupRunBefore", L"BSTR", nullptr},
    {0x5b, L"Settings_BackupRunAfter", L"BSTR", nullptr},
    {0x5c, L"Settings_RestoreRunBefore", L"BSTR", nullptr},
    {0x5d, L"Settings_RestoreRunAfter", L"BSTR", nullptr},
    {0x5e, L"Settings_CopyRunBefore", L"BSTR", nullptr},
    {0x5f, L"Settings_CopyRunAfter", L"BSTR", nullptr},
    {0x64, L"Settings_VirusEnabled", L"VirusMode", nullptr},
    {0x65, L"Settings_VirusAction", L"VirusAction", nullptr},
    {0x66, L"Settings_ZelqDeviceControl", L"int", nullptr},
    {0xc8, L"Settings_BaseImageFile", L"BSTR", nullptr},
    {0xc9, L"Settings_OverwriteDR", L"int", nullptr},
    {0xca, L"Settings_RekovoType", L"RkvoType", nullptr},
    {0xcb, L"Settings_DRImageType", L"DRImgType", nullptr},
    {0xcc, L"Settings_DRCompress", L"int", nullptr},
    {0xcd, L"Settings_DRVerify", L"int", nullptr},
    {0xce, L"Settings_ZelqDeviceClass", L"ZelqDeviceClass", nullptr},
    {0xcf, L"Settings_ZelqPropertyType", L"ZelqPropertyType", nullptr},
    {0xd0, L"Settings_WizardMode", L"int", nullptr},
};

TEST_F(BEngineTypeLibTest, SettingsHasEveryMethodAndPropertyInInterfaceOrder)
{
    std::vector<FunctionText> expected;
    size_t properties = 0;
    // Unfolds the table into the functions the library lists. A property becomes two in a row,
    // first the getter and then the setter, with the same identifier and name.
    // Settings_ScriptVersion of type int gives "[out,retval] int*" and then "[in] int". A method
    // stays one function.
    for (const SettingsRow& row : kSettingsMembers)
    {
        if (row.propertyType)
        {
            ++properties;
            const std::wstring type = row.propertyType;
            expected.push_back({row.id, INVOKE_PROPERTYGET, row.name, L"[out,retval] " + type + L"*", L"HRESULT"});
            expected.push_back({row.id, INVOKE_PROPERTYPUT, row.name, L"[in] " + type, L"HRESULT"});
        }
        else
            expected.push_back({row.id, INVOKE_FUNC, row.name, row.signature, L"HRESULT"});
    }
    // Holds the table to its number of properties. With their two accessors each and the six
    // methods, the 82 properties make 170 functions.
    EXPECT_EQ(82u, properties);

    Ref<ITypeInfo> vtable;
    ASSERT_TRUE(FindInterface(L"ISettings", vtable));
    TypeAttr attr(vtable.get());
    ASSERT_TRUE(attr.valid());
    // Stops here when the numbers differ, because the index below runs over the library's
    // functions and is used in the expected list.
    ASSERT_EQ(expected.size(), size_t(attr->cFuncs));
    for (UINT i = 0; i < attr->cFuncs; ++i)
    {
        const FunctionText f = DescribeFunction(vtable.get(), i);
        const FunctionText& e = expected[i];
        EXPECT_EQ(e.name, f.name) << "slot " << i;
        EXPECT_EQ(e.id, f.id) << Narrow(e.name);
        // Getter and setter have the same name and identifier, so the kind and the signature are
        // what tells them apart when their order is wrong.
        EXPECT_EQ(e.kind, f.kind) << Narrow(e.name) << " slot " << i;
        EXPECT_EQ(e.signature, f.signature) << Narrow(e.name) << " slot " << i;
        EXPECT_EQ(e.result, f.result) << Narrow(e.name);
    }
}

// ---- Records and enumerations ---------------------------------------------------------------

struct FieldRow
{
    // The record's name, by which the test gathers the fields that belong together.
    const wchar_t* record;
    const wchar_t* field;
    // Counted in bytes from the start of the record.
    ULONG offset;
};

// One record seen from two sides: size and alignment as the layout list states them, and the size
// the C++ compiler gave the structure in this build.
struct RecordRow
{
    const wchar_t* name;
    ULONG size;
    WORD alignment;
    size_t sizeInThisBuild;
};

// JBR_RECORD_LAYOUT takes two macros, one applied to each record and one to each field. It is
// expanded twice here, each time with one of the two defined as empty: first to collect the
// records, then to collect the fields. The L"" before #rec turns the narrow text that # makes into
// a wide literal.
#define JBR_RECORD_ROW(rec, size, align) {L"" #rec, size, align, sizeof(rec)},
#define JBR_NO_FIELD(rec, field, offset)
const RecordRow kRecords[] = {JBR_RECORD_LAYOUT(JBR_RECORD_ROW, JBR_NO_FIELD)};
#undef JBR_RECORD_ROW

// The counterpart for the second pass, where the records yield nothing and each field yields a
// row. The table keeps the order of the list, which the offset test relies on.
#define JBR_NO_RECORD(rec, size, align)
#define JBR_FIELD_ROW(rec, field, offset) {L"" #rec, L"" #field, offset},
const FieldRow kFields[] = {JBR_RECORD_LAYOUT(JBR_NO_RECORD, JBR_FIELD_ROW)};
#undef JBR_NO_RECORD
#undef JBR_FIELD_ROW
#undef JBR_NO_FIELD

TEST_F(BEngineTypeLibTest, RecordsHaveTheSizesAndAlignmentOfTheSchema)
{
    // The number of records is written out, so that one dropped from the list does not go
    // unnoticed: a shorter list would otherwise just mean fewer checks.
    EXPECT_EQ(22u, std::size(kRecords));
    for (const RecordRow& row : kRecords)
    {
        SCOPED_TRACE(Narrow(row.name));
        Ref<ITypeInfo> info;
        ASSERT_TRUE(Find(row.name, info));
        TypeAttr attr(info.get());
        ASSERT_TRUE(attr.valid());
        EXPECT_EQ(TKIND_RECORD, attr->typekind);
        EXPECT_EQ(row.size, attr->cbSizeInstance);
        EXPECT_EQ(row.alignment, attr->cbAlignment);
        // Three sources have to agree on a record's size: the layout list, the type library and
        // the C++ structure. The marshaller goes by the library while the program reads the
        // structure, so a difference would shift the data between two processes.
        EXPECT_EQ(row.size, row.sizeInThisBuild) << "sizeof in C++";
    }
}

TEST_F(BEngineTypeLibTest, RecordFieldsSitAtTheirOffsetsInOrder)
{
    for (const RecordRow& record : kRecords)
    {
        SCOPED_TRACE(Narrow(record.name));
        // Collects the rows of this record in the order of the table, which has to be the order of
        // the fields in the library.
        std::vector<const FieldRow*> fields;
        for (const FieldRow& row : kFields)
            if (std::wstring(row.record) == record.name)
                fields.push_back(&row);
        Ref<ITypeInfo> info;
        ASSERT_TRUE(Find(record.name, info));
        TypeAttr attr(info.get());
        ASSERT_TRUE(attr.valid());
        // Must hold before the loop, which uses the library's field number as the index into the
        // collected rows.
        ASSERT_EQ(fields.size(), size_t(attr->cVars));
        for (UINT i = 0; i < attr->cVars; ++i)
        {
            VARDESC* var = nullptr;
            ASSERT_EQ(S_OK, info->GetVarDesc(i, &var));
            Bstr name;
            UINT count = 0;
            // A field has a single name, so room for one is enough.
            info->GetNames(var->memid, &name, 1, &count);
            EXPECT_EQ(fields[i]->field, name.str()) << "field " << i;
            // The offset is one member of a union in VARDESC, and it is the valid one for fields
            // of an instance. With another kind the offset read below would mean nothing.
            EXPECT_EQ(VAR_PERINSTANCE, var->varkind) << Narrow(fields[i]->field);
            EXPECT_EQ(fields[i]->offset, var->oInst) << Narrow(fields[i]->field);
            // The description belongs to the type information and is given back to it for each
            // field.
            info->ReleaseVarDesc(var);
        }
    }
}

// One enumeration value seen from two sides: the number that the list states and the number of the
// C++ constant.
struct EnumRow
{
    const wchar_t* enumeration;
    // The value's name in the type library, which the list keeps apart from the C++ name.
    const wchar_t* name;
    LONG value;
    LONG valueInCpp;
};

// The list gives two names for each value. The library's name is used as text, and the C++ name is
// compiled as an expression, so a constant that is missing in C++ stops the build.
#define JBR_ENUM_ROW(type, tlbName, name, value) {L"" #type, L"" #tlbName, value, name},
const EnumRow kEnumValues[] = {JBR_ENUM_VALUES(JBR_ENUM_ROW)};
#undef JBR_ENUM_ROW

// The enumerations of the table, in its order.
std::vector<std::wstring> EnumerationNames()
{
    std::vector<std::wstring> names;
    for (const EnumRow& row : kEnumValues)
        if (names.empty() || names.back() != row.enumeration)
            names.push_back(row.enumeration);
    return names;
}

TEST_F(BEngineTypeLibTest, EnumerationsHaveTheirValuesInOrder)
{
    const std::vector<std::wstring> enumerations = EnumerationNames();
    // Written out for the same reason as the number of records: an enumeration lost from the list
    // would otherwise shrink the test in silence.
    EXPECT_EQ(25u, enumerations.size());

    for (const std::wstring& enumeration : enumerations)
    {
        SCOPED_TRACE(Narrow(enumeration));
        std::vector<const EnumRow*> values;
        for (const EnumRow& row : kEnumValues)
            if (enumeration == row.enumeration)
                values.push_back(&row);
        Ref<ITypeInfo> info;
        ASSERT_TRUE(Find(enumeration.c_str(), info));
        TypeAttr attr(info.get());
        ASSERT_TRUE(attr.valid());
        EXPECT_EQ(TKIND_ENUM, attr->typekind);
        // The C++ side and the marshaller both treat an enumeration as a 32-bit value.
        EXPECT_EQ(4u, attr->cbSizeInstance);
        // Must hold before the loop, which takes its index from the library and uses it in the
        // collected values.
        ASSERT_EQ(values.size(), size_t(attr->cVars));
        for (UINT i = 0; i < attr->cVars; ++i)
        {
            VARDESC* var = nullptr;
            ASSERT_EQ(S_OK, info->GetVarDesc(i, &var));
            Bstr name;
            UINT count = 0;
            info->GetNames(var->memid, &name, 1, &count);
            EXPECT_EQ(values[i]->name, name.str()) << "value " << i;
            // An ASSERT, because lpvarValue below is valid for constants alone. It shares a union
            // with the field offset.
            ASSERT_EQ(VAR_CONST, var->varkind);
            VARIANT value;
            VariantInit(&value);
            // The library may store a constant in another integer type. Converting it to VT_I4
            // first makes lVal the right member to read.
            ASSERT_EQ(S_OK, VariantChangeType(&value, var->lpvarValue, 0, VT_I4));
            EXPECT_EQ(values[i]->value, value.lVal) << Narrow(values[i]->name);
            // The C++ constant has to carry the listed number as well, as it is what the service
            // and its clients compile in.
            EXPECT_EQ(values[i]->value, values[i]->valueInCpp) << Narrow(values[i]->name) << " in C++";
            info->ReleaseVarDesc(var);
        }
    }
}

TEST_F(BEngineTypeLibTest, LibraryHoldsNothingElse)
{
    // The COM types, the records, the enumerations and the LONG_PTR alias.
    const std::vector<std::wstring> enumerations = EnumerationNames();
    // 5 COM types, 22 records, 25 enumerations and the alias make 53. A dual interface counts
    // once, since its vtable half has no index of its own and is reached through the dispatch
    // half. With the tests above, which find each listed type by name, an equal count leaves no
    // room for a further one.
    const size_t expected = std::size(kComTypes) + std::size(kRecords) + enumerations.size() + 1;
    EXPECT_EQ(expected, size_t(m_lib->GetTypeInfoCount()));
}

// ---- Engine twins ---------------------------------------------------------------------------

// Each IControl method forwards to its CControl twin, which takes the same arguments in the same
// order; two twins take one more argument that the service passes as null.
#define JBR_ENGINE_TWINS(X) \
    X(Ctl_Ping, JbrPing, 0) \
    X(Ctl_GetDevices, JbrGetDevices, 0) \
    X(Ctl_GetStatus, JbrGetStatus, 0) \
    X(Ctl_SetPriority, JbrSetPriority, 0) \
    X(Ctl_GetPriority, JbrGetPriority, 0) \
    X(Ctl_GetOEMInfo, JbrGetOEMInfo, 0) \
    X(Ctl_GetOSInfo, JbrGetOSInfo, 0) \
    X(Ctl_Notify, JbrNotify, 0) \
    X(Ctl_CheckCredentials, JbrCheckCredentials, 0) \
    X(Job_Stop, JbrJobStop, 0) \
    X(Job_GetStatus, JbrJobGetStatus, 0) \
    X(Job_Start, JbrJobStart, 0) \
    X(Job_GetInfo, JbrJobGetInfo, 0) \
    X(Sch_Add, JbrAddSchedule, 0) \
    X(Sch_Delete, JbrDeleteSchedule, 0) \
    X(Sch_Get, JbrGetSchedule, 0) \
    X(Sch_GetByIndex, JbrGetScheduleByIndex, 0) \
    X(Sch_Modify, JbrModifySchedule, 0) \
    X(Sch_Check, JbrCheckSchedule, 0) \
    X(Sch_Pause, JbrPauseScheduler, 0) \
    X(Sch_Resume, JbrResumeScheduler, 0) \
    X(Sch_GetStatus, JbrGetSchedulerStatus, 0) \
    X(Log_GetFileName, JbrGetLogName, 0) \
    X(Log_Add, JbrAddLog, 0) \
    X(Log_Delete, JbrDeleteLog, 0) \
    X(Log_GetNext, JbrGetNextLog, 0) \
    X(Sds_AddDevice, JbrSdsAddDevice, 0) \
    X(Sds_AllocateFind, JbrSdsAllocateFind, 0) \
    X(Sds_CloseDevice, JbrSdsCloseDevice, 0) \
    X(Sds_CloseStore, JbrSdsCloseStore, 0) \
    X(Sds_ControlDevice, JbrSdsControlDevice, 0) \
    X(Sds_CopyObject, JbrSdsCopyObject, 0) \
    X(Sds_DeleteDevice, JbrSdsDeleteDevice, 0) \
    X(Sds_DeleteMedia, JbrSdsDeleteMedia, 0) \
    X(Sds_DeleteSession, JbrSdsDeleteSession, 0) \
    X(Sds_DeleteObject, JbrSdsDeleteObject, 0) \
    X(Sds_DeleteVersion, JbrSdsDeleteVersion, 0) \
    X(Sds_EjectMedia, JbrSdsEjectMedia, 0) \
    X(Sds_ImportMedia, JbrSdsImportMedia, 1) \
    X(Sds_RetensionMedia, JbrSdsRetensionMedia, 0) \
    X(Sds_FormatMedia, JbrSdsFormatMedia, 0) \
    X(Sds_EraseMedia, JbrSdsEraseMedia, 0) \
    X(Sds_FindMediaClose, JbrSdsFindMediaClose, 0) \
    X(Sds_FindMediaFirst, JbrSdsFindMediaFirst, 0) \
    X(Sds_FindMediaNext, JbrSdsFindMediaNext, 0) \
    X(Sds_FindObjectClose, JbrSdsFindObjectClose, 0) \
    X(Sds_FindObjectFirst, JbrSdsFindObjectFirst, 0) \
    X(Sds_FindPluginClose, JbrSdsFindPluginClose, 0) \
    X(Sds_FindPluginFirst, JbrSdsFindPluginFirst, 0) \
    X(Sds_FindPluginNext, JbrSdsFindPluginNext, 0) \
    X(Sds_FindObjectNext, JbrSdsFindObjectNext, 0) \
    X(Sds_FindSessionClose, JbrSdsFindSessionClose, 0) \
    X(Sds_FindSessionFirst, JbrSdsFindSessionFirst, 0) \
    X(Sds_FindSessionNext, JbrSdsFindSessionNext, 0) \
    X(Sds_FindVersionClose, JbrSdsFindVersionClose, 0) \
    X(Sds_FindVersionFirst, JbrSdsFindVersionFirst, 0) \
    X(Sds_FindVersionNext, JbrSdsFindVersionNext, 0) \
    X(Sds_GetAddDeviceTypes, JbrSdsGetAddDeviceTypes, 0) \
    X(Sds_GetDeviceInterface, JbrSdsGetDeviceInterface, 0) \
    X(Sds_GetDeviceData, JbrSdsGetDeviceData, 0) \
    X(Sds_GetDevices, JbrSdsGetDevices, 0) \
    X(Sds_GetMediaInfo, JbrSdsGetMediaInfo, 0) \
    X(Sds_GetObjectInfo, JbrSdsGetObjectInfo, 0) \
    X(Sds_GetSessionInfo, JbrSdsGetSessionInfo, 0) \
    X(Sds_MakeFolder, JbrSdsMakeFolder, 0) \
    X(Sds_OpenDevice, JbrSdsOpenDevice, 1) \
    X(Sds_OpenStore, JbrSdsOpenStore, 0) \
    X(Sds_PutDeviceData, JbrSdsPutDeviceData, 0) \
    X(Sds_RecoverObject, JbrSdsRecoverObject, 0) \
    X(Sds_ReleaseFind, JbrSdsReleaseFind, 0) \
    X(Sds_StoreObject, JbrSdsStoreObject, 0) \
    X(Sds_VerifyObject, JbrSdsVerifyObject, 0) \
    X(Sds_StringToId, JbrSdsStringToVariant, 0) \
    X(Sds_IdToString, JbrSdsVariantToString, 0) \
    X(Ctl_DetectUpdates, JbrDetectUpdates, 0) \
    X(Sds_SyncSynthStore, JbrSdsSyncSynthStore, 0) \
    X(Sds_RefreshPlugins, JbrSdsRefreshPlugins, 0) \
    X(zelq_GetScriptList, zelqGetScriptList, 0) \
    X(zelq_DeleteScript, zelqDeleteScript, 0) \
    X(zelq_GetSelectedPaths, zelqGetSelectedPaths, 0) \
    X(zelq_CheckCredentials, zelqCheckCredentials, 0) \
    X(zelq_GetLogDbxEntry, zelqGetLogDbxEntry, 0) \
    X(zelq_GetEnvVarTable, zelqGetEnvVarTable, 0) \
    X(zelq_PutEnvVarTable, zelqPutEnvVarTable, 0) \
    X(zelq_GetClientDetail, zelqGetClientDetail, 0) \
    X(zelq_TestEmail, zelqTestEmail, 0) \
    X(zelq_ConfigDevice, zelqConfigDevice, 0) \
    X(zelq_TestDevice, zelqTestDevice, 0) \
    X(zelq_GetDRPaths, zelqGetDRPaths, 0) \
    X(zelq_GetClientProperty, zelqGetClientProperty, 0) \
    X(zelq_ConfigTempFolderRLX, zelqConfigTempFolderRLX, 0) \

// Counts the parameters of a member function at compile time by letting the compiler deduce them
// from its pointer. No object is made and nothing is called. An overloaded member could not be
// deduced, so a twin must be the one CControl member of its name.
template <typename R, typename... A>
constexpr size_t Arity(R (CControl::*)(A...))
{
    return sizeof...(A);
}

// One pair from the list: the interface's method, the number of arguments its engine twin takes,
// and how many of these the interface does not have.
struct TwinRow
{
    const wchar_t* method;
    size_t engineArguments;
    size_t extra;
};

// Taking the address of the member means that a twin missing from CControl stops the build before
// any test runs.
#define JBR_TWIN_ROW(method, member, extra) {L"" #method, Arity(&CControl::member), extra},
const TwinRow kTwins[] = {JBR_ENGINE_TWINS(JBR_TWIN_ROW)};
#undef JBR_TWIN_ROW

TEST_F(BEngineTypeLibTest, EveryControlMethodHasAnEngineTwinWithItsArguments)
{
    // The loop pairs the rows with the slots by position, so the list of twins has to be as long
    // as the method table and in the order of the interface.
    ASSERT_EQ(std::size(kControlMethods), std::size(kTwins));
    Ref<ITypeInfo> vtable;
    ASSERT_TRUE(FindInterface(L"IControl", vtable));
    for (UINT i = 0; i < std::size(kTwins); ++i)
    {
        const FunctionText f = DescribeFunction(vtable.get(), i);
        FUNCDESC* desc = nullptr;
        // Fetched a second time for the number of parameters, which DescribeFunction does not hand
        // out. The description goes back right after the number is read, before any check could
        // leave the test.
        ASSERT_EQ(S_OK, vtable->GetFuncDesc(i, &desc));
        const size_t params = size_t(desc->cParams);
        vtable->ReleaseFuncDesc(desc);
        EXPECT_EQ(kTwins[i].method, f.name) << "slot " << i;
        // Sds_ImportMedia has three parameters and an extra of 1, so its twin must take four. The
        // comparison is about the number of arguments, while their types and order are not seen
        // here.
        EXPECT_EQ(params + kTwins[i].extra, kTwins[i].engineArguments) << Narrow(f.name);
    }
}

// ---- Registration ---------------------------------------------------------------------------

// Per-user registration exists from Windows Vista SP1 on; older systems register for everyone.
typedef HRESULT(WINAPI* RegisterForUserFn)(ITypeLib*, OLECHAR*, OLECHAR*);
// These two types must match the exported functions in parameters and calling convention, as the
// cast in OleAutProc takes them on trust of the name alone and no compiler checks them.
typedef HRESULT(WINAPI* UnregisterForUserFn)(REFGUID, WORD, WORD, LCID, SYSKIND);

// Returns null when the installed oleaut32.dll has no such function, and the callers then take the
// older one. GetModuleHandleW adds no reference and finds the library because this program already
// uses it.
template <typename Fn>
Fn OleAutProc(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), name)));
}

HRESULT RegisterLibrary(ITypeLib* lib, const std::wstring& path)
{
    // Looked up at run time. A direct call would make the program fail to start on a system whose
    // oleaut32.dll lacks the export.
    auto registerForUser = OleAutProc<RegisterForUserFn>("RegisterTypeLibForUser");
    // Both functions want a writable path, hence the copy. The null after it says that there is no
    // help folder.
    std::wstring copy = path;
    return registerForUser ? registerForUser(lib, &copy[0], nullptr) : RegisterTypeLib(lib, &copy[0], nullptr);
}

HRESULT UnregisterLibrary(REFGUID libId)
{
    auto unregisterForUser = OleAutProc<UnregisterForUserFn>("UnRegisterTypeLibForUser");
    // Version, locale and system have to be the ones the library was registered with: 1.0, 0x409
    // and the kind of this build. Both helpers decide by the same kind of lookup, so what was
    // registered for the user is also removed for the user.
    return unregisterForUser ? unregisterForUser(libId, 1, 0, 0x409, kBuildSysKind)
                             : UnRegisterTypeLib(libId, 1, 0, 0x409, kBuildSysKind);
}

TEST_F(BEngineTypeLibTest, RegistersAndLoadsBackFromTheRegistry)
{
    const GUID libId = ParseGuid(kLibId);
    Bstr existing;
    // A library that is already registered belongs to an installation. The test would overwrite
    // its path and remove the entry at the end, so it steps aside instead and shows the path it
    // found.
    if (QueryPathOfRegTypeLib(libId, 1, 0, 0x409, &existing) == S_OK)
        GTEST_SKIP() << "BEngine 1.0 is already registered here (" << Narrow(existing.str()) << ")";

    ASSERT_EQ(S_OK, RegisterLibrary(m_lib.get(), m_path)) << "register " << Narrow(m_path);
    // From here on a failed ASSERT leaves the test early. The destructor of this guard then takes
    // the registration back, so that the next run does not find it and skip.
    struct Unregister
    {
        GUID libId;
        bool done = false;
        ~Unregister() { if (!done) UnregisterLibrary(libId); }
    } unregister{libId};

    Bstr path;
    ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(libId, 1, 0, 0x409, &path));
    // Compared without regard to case, as Windows paths are.
    EXPECT_EQ(0, _wcsicmp(m_path.c_str(), path.str().c_str())) << Narrow(path.str());

    {
        // The inner block releases the library loaded from the registry before the registration is
        // taken back.
        Ref<ITypeLib> registered;
        ASSERT_EQ(S_OK, LoadRegTypeLib(libId, 1, 0, 0x409, &registered)) << "LoadRegTypeLib";
        TLIBATTR* attr = nullptr;
        ASSERT_EQ(S_OK, registered->GetLibAttr(&attr));
        EXPECT_EQ(Narrow(kLibId), Narrow(GuidText(attr->guid)));
        EXPECT_EQ(0x409u, attr->lcid);
        registered->ReleaseTLibAttr(attr);
        Ref<ITypeInfo> control;
        // The interface can be found by its identifier in the library that came through the
        // registry, which is the way a client of the service gets to it.
        EXPECT_EQ(S_OK, registered->GetTypeInfoOfGuid(IID_IControl, &control));
    }

    // The dual interfaces are marshalled by the type library: the universal marshaller's proxy.
    for (const GUID* iid : {&IID_IControl, &IID_ISettings})
    {
        // HKEY_CLASSES_ROOT shows the entries of the user and those of the machine merged, so the
        // key is found whichever of the two registrations was used.
        const std::wstring key = L"Interface\\" + GuidText(*iid) + L"\\ProxyStubClsid32";
        wchar_t value[64] = {};
        // In bytes, as the registry functions count, and not in characters.
        DWORD size = sizeof(value);
        const LONG rc = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
        ASSERT_EQ(ERROR_SUCCESS, rc) << "RegGetValue " << Narrow(key);
        // The class of the universal marshaller, which builds its proxy from the type library at
        // run time. With this entry in place the two interfaces need no proxy DLL of their own.
        EXPECT_EQ(0, _wcsicmp(L"{00020424-0000-0000-C000-000000000046}", value)) << Narrow(key) << " = " << Narrow(value);
    }

    // Set before the call, so the guard does not unregister a second time, not even when the check
    // on the next line fails.
    unregister.done = true;
    ASSERT_EQ(S_OK, UnregisterLibrary(libId));
    Ref<ITypeLib> gone;
    // Both ways of asking must now fail, loading the library and querying its path. Success of
    // either would mean that an entry was left behind.
    EXPECT_NE(S_OK, LoadRegTypeLib(libId, 1, 0, 0x409, &gone)) << "still registered";
    Bstr after;
    EXPECT_NE(S_OK, QueryPathOfRegTypeLib(libId, 1, 0, 0x409, &after));
}

}  // namespace
