// The fixture of the window tests.
#include "WindowTest.h"
#include <objbase.h>

namespace vyxtest {

// Carries the outcome of SetUpTestSuite to the tests; empty means the engine suite started.
std::string WindowTest::s_suiteError;

void WindowTest::SetUpTestSuite()
{
    // The failure is kept instead of asserted here, so that the SetUp of a test reports it with
    // its reason.
    const ::testing::AssertionResult started = TestEngine::StartSuite();
    s_suiteError = started ? std::string() : std::string(started.message());
}

void WindowTest::TearDownTestSuite()
{
    TestEngine::EndSuite();
}

void WindowTest::SetUp()
{
    ASSERT_TRUE(s_suiteError.empty()) << s_suiteError;
    m_hrCom = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(m_hrCom)) << "CoInitializeEx 0x" << std::hex << static_cast<unsigned long>(m_hrCom);
    m_lang.reset(new LanguageLibrary(m_program));
    ASSERT_TRUE(m_lang->Loaded()) << m_lang->Error();
    ASSERT_TRUE(m_engine.Start());
}

void WindowTest::TearDown()
{
    // The engine ends before the language library is freed and the apartment is left.
    m_engine.Stop();
    m_lang.reset();
    // What the test left posted is delivered now, not in the next test.
    PumpPending();
    // S_FALSE counts as success too and needs its CoUninitialize.
    if (SUCCEEDED(m_hrCom))
        ::CoUninitialize();
    m_hrCom = E_FAIL;
}

std::wstring WindowTest::Shot(HWND hWnd, const wchar_t* suffix)
{
    EXPECT_TRUE(SaveTestShot(hWnd, suffix));
    return TestShotPath(suffix);
}

} // namespace vyxtest
