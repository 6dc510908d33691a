// The module's command-line scanning and the conversions of atlconv.h.
#include <gtest/gtest.h>
#include <atlbase.h>
#include <atlconv.h>

namespace {

TEST(AtlModuleTest, FindOneOfStepsPastTheFirstSeparator)
{
    const wchar_t* line = L"prog -RegServer /Service";
    // The result points just past the matched character, so it can be passed straight back in to
    // find the next option. The second call stops after the slash, and "Service" holds no further
    // separator, which gives null.
    const wchar_t* t = ATL::CAtlModule::FindOneOf(line, L"-/");
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ(L"RegServer /Service", t);
    t = ATL::CAtlModule::FindOneOf(t, L"-/");
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ(L"Service", t);
    EXPECT_EQ(nullptr, ATL::CAtlModule::FindOneOf(t, L"-/"));
    EXPECT_EQ(nullptr, ATL::CAtlModule::FindOneOf(L"", L"-/"));
}

TEST(AtlModuleTest, WordCmpIComparesOneWordWithoutRegardToCase)
{
    // The word ends at white space or at the end of the string, so "REGSERVER -Embedding" still
    // matches. A mere prefix fails in either direction, which keeps RegServer and RegServerPerUser
    // apart.
    const struct { const wchar_t* word; const wchar_t* option; bool equal; } cases[] = {
        { L"RegServer", L"RegServer", true },
        { L"regserver", L"RegServer", true },
        { L"REGSERVER -Embedding", L"RegServer", true },
        { L"RegServer\t/x", L"RegServer", true },
        { L"RegServerPerUser", L"RegServer", false },
        { L"RegServer", L"RegServerPerUser", false },
        { L"Reg", L"RegServer", false },
        { L"", L"RegServer", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.equal, ATL::CAtlModule::WordCmpI(c.word, c.option) == 0) << c.word << " vs " << c.option;
}

TEST(AtlModuleTest, TheProgramNameIsSkippedBeforeTheOptions)
{
    // The first two paths contain hyphens, which a search for options from the start of the line
    // would take for switches.
    const struct { const wchar_t* line; const wchar_t* rest; } cases[] = {
        { L"\"C:\\a folder -stop\\VyxService.exe\" -start", L"-start" },
        { L"C:\\x-y\\prog.exe /RegServer", L"/RegServer" },
        { L"prog.exe", L"" },
        { L"  \"C:\\p q\\s.exe\"   -a -b", L"-a -b" },
        { L"", L"" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.rest, ATL::AtlSkipProgramName(c.line)) << c.line;
}

TEST(AtlModuleTest, ConversionsRoundTripThroughUtf8)
{
    // The characters need two, three and four UTF-8 bytes; the last is a surrogate pair in UTF-16.
    const wchar_t* text = L"gr\u00fc\u00df \u2713 \U0001F600";
    ATL::CW2A utf8(text, CP_UTF8);
    EXPECT_STREQ("gr\xc3\xbc\xc3\x9f \xe2\x9c\x93 \xf0\x9f\x98\x80", static_cast<LPSTR>(utf8));
    ATL::CA2W back(utf8, CP_UTF8);
    EXPECT_STREQ(text, static_cast<LPWSTR>(back));
    // A null input converts to a null pointer, not to an empty string.
    EXPECT_EQ(nullptr, static_cast<LPSTR>(ATL::CW2A(NULL)));
    EXPECT_EQ(nullptr, static_cast<LPWSTR>(ATL::CA2W(NULL)));
    EXPECT_STREQ(L"same", static_cast<LPWSTR>(ATL::CT2W(L"same")));
}

} // namespace
