// IDispatch over the type library embedded in the program (TYPELIB 1), without registration.
#include <gtest/gtest.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

// Creates a new widget for each test and reaches it through IDispatch alone, as a script would.
// The local IWidget pointer goes away at the end of SetUp, so disp is what keeps the object alive.
class IDispatchImplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ATL::CComPtr<IWidget> widget;
        ASSERT_EQ(S_OK, CWidget::CreateInstance(&widget));
        disp = widget;
        ASSERT_TRUE(disp);
    }

    // Turns every result but S_OK into DISPID_UNKNOWN, so that known and unknown names fit one
    // table. The odd starting value would show up if a call reported success without storing an
    // identifier.
    DISPID IdOf(const wchar_t* name)
    {
        LPOLESTR names[1] = { const_cast<LPOLESTR>(name) };
        DISPID id = 0x7777;
        const HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return hr == S_OK ? id : DISPID_UNKNOWN;
    }

    atltest::ComScope com;
    ATL::CComQIPtr<IDispatch> disp;
};

TEST_F(IDispatchImplTest, DescribesTheInterfaceFromTheEmbeddedLibrary)
{
    UINT count = 0;
    EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);

    ATL::CComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, disp->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    TYPEATTR* attr = NULL;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_TRUE(InlineIsEqualGUID(attr->guid, IID_IWidget)) << "the type information is IWidget's";
    // A dual interface seen from its dispatch side has the kind TKIND_DISPATCH, not
    // TKIND_INTERFACE; the flag checked next tells that it has a vtable as well.
    EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // The structure belongs to the type information, which has to free it through this call; the
    // library's attributes below follow the same rule.
    info->ReleaseTypeAttr(attr);

    ATL::CComPtr<ITypeLib> lib;
    UINT index = 0;
    ASSERT_EQ(S_OK, info->GetContainingTypeLib(&lib, &index));
    TLIBATTR* libAttr = NULL;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&libAttr));
    EXPECT_TRUE(InlineIsEqualGUID(libAttr->guid, LIBID_VyxAtlTestLib)) << "the library's identifier survived widl";
    lib->ReleaseTLibAttr(libAttr);

    ATL::CComPtr<ITypeInfo> none;
    // A count of 1 makes index 0 the only valid one.
    EXPECT_EQ(DISP_E_BADINDEX, disp->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none));
    EXPECT_EQ(nullptr, none.p);
}

TEST_F(IDispatchImplTest, NamesMapToTheirDispatchIdentifiers)
{
    const struct { const wchar_t* name; DISPID id; } cases[] = {
        { L"Add", 1 }, { L"Name", 2 }, { L"Fire", 3 }, { L"ProcessId", 4 }, { L"InstanceId", 5 },
        { L"add", 1 }, { L"NAME", 2 },   // names are compared without regard to case
        { L"Subtract", DISPID_UNKNOWN },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.id, IdOf(c.name)) << "name " << c.name;

    LPOLESTR names[1] = { const_cast<LPOLESTR>(L"Nope") };
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    names[0] = const_cast<LPOLESTR>(L"Add");
    // The name is a known one this time, so the refusal can only come from the interface
    // identifier.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, disp->GetIDsOfNames(IID_IWidget, names, 1, LOCALE_USER_DEFAULT, &id))
        << "a reserved interface identifier other than IID_NULL is refused";
}

TEST_F(IDispatchImplTest, InvokeCallsTheMethodWithConvertedArguments)
{
    // Arguments travel last first.
    VARIANT args[2];
    // args[0] is the second parameter and args[1] the first, so the call is Add(2, 40) and gives
    // 42.
    args[0].vt = VT_I4;
    args[0].lVal = 40;
    args[1].vt = VT_I2;      // converted to the declared long
    args[1].iVal = 2;
    // Two arguments, none of them named.
    DISPPARAMS dp = { args, NULL, 2, 0 };
    ATL::CComVariant result;
    EXCEPINFO ei = {};
    UINT argErr = 0;
    ASSERT_EQ(S_OK, disp->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, &ei, &argErr));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(42, result.lVal);

    // Uses the same array but announces one argument, so only the count differs from the call that
    // worked.
    DISPPARAMS one = { args, NULL, 1, 0 };
    result.Clear();
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              disp->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result, &ei, &argErr));
    result.Clear();
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              disp->Invoke(99, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, &ei, &argErr));
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              disp->Invoke(1, IID_IWidget, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, &ei, &argErr));
}

TEST_F(IDispatchImplTest, PropertiesArePutAndGotThroughInvoke)
{
    ATL::CComVariant value(L"caf\u00e9 \u2713");
    // A property put passes the new value as a named argument with this special identifier, which
    // is why the last two counts are 1 and 1.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put = { &value, &named, 1, 1 };
    ASSERT_EQ(S_OK, disp->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, NULL, NULL, NULL));

    ATL::CComVariant got;
    DISPPARAMS none = { NULL, NULL, 0, 0 };
    ASSERT_EQ(S_OK, disp->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &got, NULL, NULL));
    ASSERT_EQ(VT_BSTR, got.vt);
    EXPECT_STREQ(L"caf\u00e9 \u2713", got.bstrVal);

    // The vtable side sees the same value.
    ATL::CComQIPtr<IWidget> widget(disp);
    // Starts empty, because get_Name hands out a string that the CComBSTR then owns and frees.
    ATL::CComBSTR direct;
    ASSERT_EQ(S_OK, widget->get_Name(&direct));
    EXPECT_TRUE(direct == L"caf\u00e9 \u2713");

    // Invoke writes its result without freeing what was there, so the string has to be released
    // before got is used again.
    got.Clear();
    ASSERT_EQ(S_OK, disp->Invoke(4, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &got, NULL, NULL));
    EXPECT_EQ(VT_I4, got.vt);
    // The widget runs inside the test program, so it reports this very process; the cast matches
    // the signed long it is returned as.
    EXPECT_EQ(static_cast<LONG>(GetCurrentProcessId()), got.lVal);
}

} // namespace
