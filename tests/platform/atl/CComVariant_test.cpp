// CComVariant: the type each constructor gives, copies, conversion, comparison.
#include <gtest/gtest.h>
#include <atlbase.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

// Each check builds a temporary from one C++ type and reads only its vt tag, so a change in
// overload resolution shows up here even when the stored bits would be the same.
TEST(CComVariantTest, ConstructorsGiveTheNaturalType)
{
    EXPECT_EQ(VT_EMPTY, ATL::CComVariant().vt);
    EXPECT_EQ(VT_I4, ATL::CComVariant(5).vt);
    EXPECT_EQ(VT_I4, ATL::CComVariant(5L).vt);
    // The second argument picks the tag for a long: without it, as in the 5L line above, the same
    // 32 bits would be stored as VT_I4.
    EXPECT_EQ(VT_ERROR, ATL::CComVariant(static_cast<long>(E_FAIL), VT_ERROR).vt);
    EXPECT_EQ(VT_UI4, ATL::CComVariant(5UL).vt);
    EXPECT_EQ(VT_I2, ATL::CComVariant(static_cast<short>(5)).vt);
    EXPECT_EQ(VT_UI1, ATL::CComVariant(static_cast<BYTE>(5)).vt);
    EXPECT_EQ(VT_R8, ATL::CComVariant(2.5).vt);
    // The cast has to come before the shift, since 1 << 40 does not fit a 32-bit int. The result
    // needs 41 bits, so only VT_I8 can hold it.
    EXPECT_EQ(VT_I8, ATL::CComVariant(static_cast<LONGLONG>(1) << 40).vt);
    ATL::CComVariant yes(true);
    EXPECT_EQ(VT_BOOL, yes.vt);
    EXPECT_EQ(VARIANT_TRUE, yes.boolVal);
    ATL::CComVariant text(L"t\u00e9xt");
    // ASSERT rather than EXPECT, because the next line reads bstrVal, which is a valid pointer
    // only when the tag is VT_BSTR.
    ASSERT_EQ(VT_BSTR, text.vt);
    EXPECT_STREQ(L"t\u00e9xt", text.bstrVal);
    ATL::CComVariant narrow("abc");
    ASSERT_EQ(VT_BSTR, narrow.vt);
    EXPECT_STREQ(L"abc", narrow.bstrVal);
}

TEST(CComVariantTest, InterfacesAreHeldWithAReference)
{
    atltest::ComScope com;
    ATL::CComPtr<IWidget> widget;
    ASSERT_EQ(S_OK, CWidget::CreateInstance(&widget));
    // Taken while the widget is alive, so the count includes it; the end of the test therefore
    // expects live - 1.
    const LONG live = WidgetCounters::live;
    {
        ATL::CComVariant v(static_cast<IDispatch*>(widget.p));
        EXPECT_EQ(VT_DISPATCH, v.vt);
        ATL::CComVariant copy(v);
        // Drops the test's own reference, which leaves v and copy as the holders. If either had
        // failed to AddRef, the count below could fall too early.
        widget.Release();
        EXPECT_EQ(live, WidgetCounters::live) << "the variants keep the object";
        EXPECT_TRUE(copy == v);
    }
    EXPECT_EQ(live - 1, WidgetCounters::live) << "clearing releases it";
}

TEST(CComVariantTest, CopyAttachDetachAndChangeType)
{
    ATL::CComVariant a(L"42");
    ATL::CComVariant b;
    b = a;
    ASSERT_EQ(VT_BSTR, b.vt);
    // Compares the pointers and not the texts: each variant frees its own string, so sharing one
    // BSTR would free it twice.
    EXPECT_NE(a.bstrVal, b.bstrVal) << "a deep copy";

    EXPECT_EQ(S_OK, b.ChangeType(VT_I4));
    EXPECT_EQ(VT_I4, b.vt);
    EXPECT_EQ(42, b.lVal);
    ATL::CComVariant c;
    // With a source argument the converted value lands in c and b stays VT_I4, which the CopyTo
    // check further down relies on.
    EXPECT_EQ(S_OK, c.ChangeType(VT_R8, &b));
    EXPECT_EQ(42.0, c.dblVal);
    EXPECT_NE(S_OK, ATL::CComVariant(L"not a number").ChangeType(VT_I4));

    BSTR out = NULL;
    EXPECT_EQ(S_OK, a.CopyTo(&out));
    EXPECT_STREQ(L"42", out);
    SysFreeString(out);
    // b has been VT_I4 since the ChangeType above, so there is no string to hand out.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, b.CopyTo(&out));

    VARIANT raw;
    VariantInit(&raw);
    // Ownership of the one string moves from a to raw and then to owner, whose destructor frees
    // it. raw ends as VT_EMPTY and so needs no VariantClear.
    EXPECT_EQ(S_OK, a.Detach(&raw));
    EXPECT_EQ(VT_EMPTY, a.vt);
    EXPECT_EQ(VT_BSTR, raw.vt);
    ATL::CComVariant owner;
    EXPECT_EQ(S_OK, owner.Attach(&raw));
    EXPECT_EQ(VT_EMPTY, raw.vt);
    EXPECT_STREQ(L"42", owner.bstrVal);
}

TEST(CComVariantTest, EqualityComparesTypeAndValue)
{
    EXPECT_TRUE(ATL::CComVariant(5) == ATL::CComVariant(5));
    EXPECT_FALSE(ATL::CComVariant(5) == ATL::CComVariant(6));
    EXPECT_FALSE(ATL::CComVariant(5) == ATL::CComVariant(static_cast<short>(5))) << "types differ";
    EXPECT_TRUE(ATL::CComVariant(L"abc") == ATL::CComVariant(L"abc"));
    EXPECT_FALSE(ATL::CComVariant(L"abc") == ATL::CComVariant(L"ABC")) << "texts compare exactly";
    EXPECT_TRUE(ATL::CComVariant() == ATL::CComVariant());
    // Both numbers are exact in binary, so the comparison does not depend on rounding.
    EXPECT_TRUE(ATL::CComVariant(2.5) != ATL::CComVariant(2.25));
}

} // namespace
