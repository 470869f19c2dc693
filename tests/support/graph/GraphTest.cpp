#include "tests/support/graph/GraphTest.h"

namespace graphtest {

void GraphTest::SetUp() {
    ASSERT_TRUE(DecoderModule::Instance().Loaded()) << "cannot load the decoder module";
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    m_comInitialised = true;
    m_registration.emplace();
    ASSERT_EQ(S_OK, m_registration->Result()) << "DllRegisterServer";
    ScopedLoopSettings::RemoveAll();
}

void GraphTest::TearDown() {
    // Every graph of the test is gone by now: a live object of the module is a leak.
    EXPECT_EQ(S_OK, DecoderModule::Instance().CanUnloadNow()) << "objects of the module are still alive";
    m_registration.reset();
    if (m_comInitialised) CoUninitialize();
}

}  // namespace graphtest
