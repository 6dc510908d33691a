// Checks how the Wow64 functions turn kernel32's answers about WOW64 and file system redirection
// into results and exceptions. The Wow64Host tests run against the real kernel32 of the test
// process, while those on the Wow64Seam fixture replace the function lookup by DoubleLookup. That
// lookup hands out doubles which take their answers from, and record their calls in, the
// Kernel32Double that g_double points to. A seam test therefore sets the fields of its fake first,
// calls a Wow64 function, and then reads the records.
#define KEST_THIS_FILE L"..\\Tests\\Wow64_test"
#include <gtest/gtest.h>
#include "Wow64/Wow64.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <string>
#include <vector>

using namespace KestException;

namespace {

// The kernel32 functions as a 32-bit process on 64-bit Windows sees them, with answers a test sets.
struct Kernel32Double
{
    bool present = true;
    BOOL result = TRUE;
    BOOL wow64 = TRUE;
    // An arbitrary value that is easy to recognise; the tests compare it and do not dereference
    // it.
    PVOID storedOldValue = reinterpret_cast<PVOID>(0x5150);
    std::vector<std::string> lookedUp;
    std::vector<HANDLE> processes;
    std::vector<PVOID> reverted;
    int disables = 0;
};

// The doubles are plain functions and cannot carry state, so they reach the running test's fake
// through this pointer. It is set from SetUp to TearDown and null otherwise.
Kernel32Double* g_double = NULL;

BOOL WINAPI DoubleIsWow64Process(HANDLE process, PBOOL wow64)
{
    g_double->processes.push_back(process);
    if (!g_double->result) {
        // Each double fails with a different error code, so the failure test can tell whose error
        // arrived.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *wow64 = g_double->wow64;
    return TRUE;
}

BOOL WINAPI DoubleDisable(PVOID* oldValue)
{
    // Counted before the outcome is decided, so a refused call counts as well.
    ++g_double->disables;
    if (!g_double->result) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    *oldValue = g_double->storedOldValue;
    return TRUE;
}

BOOL WINAPI DoubleRevert(PVOID oldValue)
{
    g_double->reverted.push_back(oldValue);
    if (!g_double->result) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

template <typename Fn>
FARPROC AsProc(Fn fn)
{
    // The result is only a carrier: it has to be cast back to the function's own type before it is
    // called.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

FARPROC DoubleLookup(const char* name)
{
    // Recorded even when the function is then reported missing, which lets a test check what was
    // asked for and in which order.
    g_double->lookedUp.push_back(name);
    if (!g_double->present)
        return NULL;
    const std::string n(name);
    if (n == "IsWow64Process")
        return AsProc(DoubleIsWow64Process);
    if (n == "Wow64DisableWow64FsRedirection")
        return AsProc(DoubleDisable);
    if (n == "Wow64RevertWow64FsRedirection")
        return AsProc(DoubleRevert);
    return NULL;
}

class Wow64Seam : public testing::Test
{
protected:
    void SetUp() override
    {
        g_double = &fake;
        // The lookup in force before is kept so that TearDown can put it back for tests outside
        // this fixture.
        saved = Wow64::SetProcLookup(DoubleLookup);
    }
    void TearDown() override
    {
        // The lookup goes back before g_double is cleared, because DoubleLookup dereferences that
        // pointer.
        Wow64::SetProcLookup(saved);
        g_double = NULL;
    }
    Kernel32Double fake;
    Wow64::ProcLookup saved = NULL;
};

} // namespace

TEST(Wow64Host, SixtyFourBitProcessIsNotUnderWow64)
{
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64)) << "error " << GetLastError();
    EXPECT_EQ(wow64 != FALSE, Wow64::IsWow64());
    // A 32-bit build may get either answer, depending on the Windows it runs on, so the fixed
    // expectation holds for 64-bit builds alone.
    if (sizeof(void*) == 8) {
        EXPECT_FALSE(Wow64::IsWow64());
    }
}

TEST(Wow64Host, SixtyFourBitProcessCannotSwitchRedirection)
{
    if (sizeof(void*) != 8)
        GTEST_SKIP() << "only a 64-bit process is refused";
    // Windows refuses the switch outside WOW64; the refusal arrives as the family's error.
    PVOID old = reinterpret_cast<PVOID>(0x33);
    try {
        Wow64::DisableWow64FsRedirection(&old);
        FAIL() << "a 64-bit process switched redirection off";
    } catch (Wow64Exception& e) {
        EXPECT_EQ(L"Wow64::DisableWow64FsRedirection failure", e.GetMessage());
        ASSERT_NE(nullptr, e.GetCause());
        EXPECT_EQ(L"Function: Wow64DisableWow64FsRedirection, " + FormatErrorText(ERROR_INVALID_FUNCTION), e.GetCause()->GetMessage());
    }
    EXPECT_THROW(Wow64::RevertWow64FsRedirection(old), Wow64Exception);
}

TEST(Wow64Host, FunctionsAreFoundInKernel32)
{
    HMODULE kernel32 = GetModuleHandleW(L"kernel32");
    ASSERT_NE(nullptr, kernel32);
    for (const char* name : {"IsWow64Process", "Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"})
        EXPECT_EQ(GetProcAddress(kernel32, name), Wow64::LookUp(name)) << name;
    EXPECT_EQ(nullptr, Wow64::LookUp("NoSuchFunctionAnywhere"));
}

TEST_F(Wow64Seam, MissingFunctionsMeanNoWow64AndNothingToSwitch)
{
    fake.present = false;
    EXPECT_FALSE(Wow64::IsWow64());
    PVOID old = reinterpret_cast<PVOID>(0x77);
    EXPECT_NO_THROW(Wow64::DisableWow64FsRedirection(&old));
    EXPECT_EQ(reinterpret_cast<PVOID>(0x77), old) << "the caller's variable is left alone";
    EXPECT_NO_THROW(Wow64::RevertWow64FsRedirection(old));
    // Comparing the whole vector also shows that each of the three calls made exactly one lookup,
    // in call order.
    const std::vector<std::string> names = {"IsWow64Process", "Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"};
    EXPECT_EQ(names, fake.lookedUp);
}

TEST_F(Wow64Seam, ThirtyTwoBitProcessOnSixtyFourBitWindows)
{
    EXPECT_TRUE(Wow64::IsWow64());
    ASSERT_EQ(1u, fake.processes.size());
    // GetCurrentProcess returns a constant pseudo handle, so comparing the values is enough.
    EXPECT_EQ(GetCurrentProcess(), fake.processes[0]) << "asked for the calling process";
    // Changing the answer between two calls shows that the first one was not cached.
    fake.wow64 = FALSE;
    EXPECT_FALSE(Wow64::IsWow64());
}

TEST_F(Wow64Seam, DisableStoresThePreviousStateAndRevertHandsItBack)
{
    PVOID old = NULL;
    Wow64::DisableWow64FsRedirection(&old);
    EXPECT_EQ(1, fake.disables);
    EXPECT_EQ(fake.storedOldValue, old);
    Wow64::RevertWow64FsRedirection(old);
    // Checks the number of calls and the argument at once.
    EXPECT_EQ(std::vector<PVOID>{fake.storedOldValue}, fake.reverted);
}

TEST_F(Wow64Seam, DisableNeedsAVariable)
{
    try {
        Wow64::DisableWow64FsRedirection(NULL);
        FAIL() << "accepted a null variable";
    } catch (PreconditionFailed0& e) {
        EXPECT_EQ(L"precondition failed for expression 'oldValue != NULL'", e.GetMessage());
    }
    // The precondition is checked before the kernel32 function is reached.
    EXPECT_EQ(0, fake.disables);
}

TEST_F(Wow64Seam, FailuresBecomeWow64ExceptionsCausedByTheWin32Error)
{
    // This one switch makes all three doubles fail, each with its own error code.
    fake.result = FALSE;
    struct Case
    {
        const wchar_t* routine;
        const wchar_t* function;
        DWORD error;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*call)();
    };
    const Case cases[] = {
        {L"Wow64::IsWow64", L"IsWow64Process", ERROR_ACCESS_DENIED, [] { Wow64::IsWow64(); }},
        {L"Wow64::DisableWow64FsRedirection", L"Wow64DisableWow64FsRedirection", ERROR_INVALID_FUNCTION,
         [] { PVOID old = NULL; Wow64::DisableWow64FsRedirection(&old); }},
        {L"Wow64::RevertWow64FsRedirection", L"Wow64RevertWow64FsRedirection", ERROR_INVALID_PARAMETER,
         [] { Wow64::RevertWow64FsRedirection(reinterpret_cast<PVOID>(0x10)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.routine)));
        try {
            c.call();
            ADD_FAILURE() << "nothing raised";
        } catch (Wow64Exception& e) {
            EXPECT_EQ(std::wstring(c.routine) + L" failure", e.GetMessage());
            EXPECT_EQ(CString(c.routine), e.m_function);
            EXPECT_EQ(L"Base:104", e.GetIdentifier()) << "identified by the Win32Error inside";
            ASSERT_FALSE(e.GetEvents().empty());
            EXPECT_EQ(L"Wow64\\Wow64", e.GetEvents().front().file);
            ASSERT_NE(nullptr, dynamic_cast<Win32Error*>(e.GetCause()));
            // For the first row this gives "Function: IsWow64Process, " followed by the system
            // text for ERROR_ACCESS_DENIED.
            const std::wstring expected = L"Function: " + std::wstring(c.function) + L", " + FormatErrorText(c.error);
            EXPECT_EQ(expected, e.GetCause()->GetMessage());
        }
    }
}
