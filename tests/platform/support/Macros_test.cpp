// Text macros: definition, expansion in place, buffers.
#include "SupportTestEnv.h"

namespace {

// The text is copied first because macros are expanded in place and the callers pass string
// literals. The text with its terminator must fit into 512 characters. A failed call comes back as
// "<rc=N>", so it shows up as a mismatch in the comparison.
std::string Expand(const char* text)
{
    char buffer[512];
    strcpy(buffer, text);
    const DWORD rc = SvcExpandMacros(buffer);
    return rc == 0 ? std::string(buffer) : "<rc=" + std::to_string(rc) + ">";
}

class SvcMacrosTest : public ::testing::Test
{
protected:
    // Macros are set without a handle, so a definition would outlast its test. NULL removes each
    // name the tests define.
    void TearDown() override
    {
        SvcSetMacro("env variable.item.0", NULL);
        SvcSetMacro("drive", NULL);
        SvcSetMacro("loop", NULL);
    }
};

TEST_F(SvcMacrosTest, ExpansionOfDefinedAndUnknownNames)
{
    ASSERT_EQ(0u, SvcSetMacro("env variable.item.0", "C:\\Users\\ann"));
    ASSERT_EQ(0u, SvcSetMacro("drive", "D:"));
    ASSERT_EQ(0u, SvcSetMacro("loop", "$loop$"));
    // In "$$prefix$" the first sign has no name before the next one, so it stays and the second
    // sign opens the macro. In "price $5 and $prefix$" the text "5 and " is no macro, so its
    // closing sign must still be able to open "$prefix$".
    const struct { const char* text; const char* expanded; } cases[] = {
        {"$prefix$config.ini", "Vyxconfig.ini"},
        {"$PREFIX$", "Vyx"},
        {"$Env Variable.item.0$\\Documents", "C:\\Users\\ann\\Documents"},
        {"$drive$\\$drive$", "D:\\D:"},
        {"no macro", "no macro"},
        {"$unknown$ stays", "$unknown$ stays"},
        {"a lone $ sign", "a lone $ sign"},
        {"$$prefix$", "$Vyx"},
        {"price $5 and $prefix$", "price $5 and Vyx"},
        {"$loop$", "$loop$"},  // a value is not expanded again
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expanded, Expand(c.text)) << c.text;
}

TEST_F(SvcMacrosTest, DefiningAndRemoving)
{
    // An empty value is a definition and makes "$drive$" vanish. Only NULL removes the macro,
    // after which the text stays as written.
    EXPECT_EQ(0u, SvcSetMacro("drive", ""));
    EXPECT_EQ("x\\", Expand("x$drive$\\"));
    EXPECT_EQ(0u, SvcSetMacro("drive", NULL));
    EXPECT_EQ("x$drive$\\", Expand("x$drive$\\"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcSetMacro("a$b", "v"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcSetMacro("", "v"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), SvcSetMacro("Prefix", "Other"));
    EXPECT_EQ("Vyx", Expand("$prefix$"));
}

TEST_F(SvcMacrosTest, ExpansionNeverWritesPastTheBuffer)
{
    // The value has 19 characters and needs 20 with its terminator, more than the 16 available.
    ASSERT_EQ(0u, SvcSetMacro("drive", "a rather long value"));
    char buffer[16] = "$drive$";
    buffer[15] = '\0';
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SvcExpandMacros(buffer));
    EXPECT_STREQ("$drive$", buffer) << "unchanged when the result does not fit";
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcExpandMacros(unterminated));
}

TEST_F(SvcMacrosTest, MacrosReachProfileFileNames)
{
    vyxtest::TempDir dir;
    const std::wstring previous = suptest::GetEnv(L"VYX_DATA_ROOT");
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", dir.Path().c_str());
    HSVCPROFILE h = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(8, "$prefix$exc.ini", &h));
    EXPECT_EQ(0u, SvcPutProfileString(h, "exclude", "path.numberOfItems", "0"));
    SvcReleaseProfile(h);
    EXPECT_TRUE(suptest::Exists(dir.Path() + L"\\Config\\Vyxexc.ini"));
    // An empty previous value is passed as NULL, which deletes the variable instead of setting it.
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", previous.empty() ? NULL : previous.c_str());
}

} // namespace
