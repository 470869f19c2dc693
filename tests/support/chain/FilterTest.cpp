/*
 * Brackets each filter test with COM and an in-memory settings backend, and supplies decoders,
 * pins and stream headers to the fixtures built on it.
 */
#include "tests/support/chain/FilterTest.h"

#include "settings/SettingsStore.h"

void FilterTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    settings::UseSettingsBackend(&m_Settings);
}

void FilterTest::TearDown() {
    // The backend is a member of this fixture, so the settings code must let go of it before the
    // fixture is destroyed.
    settings::UseSettingsBackend(nullptr);
    CoUninitialize();
}

void FilterTest::CreateDecoder(ComPtr<IBaseFilter>& filter, NaloAudioCodec*& codec) {
    HRESULT unused = S_OK;
    CUnknown* object = NaloAudioCodec::CreateInstance(nullptr, &unused);
    ASSERT_NE(object, nullptr);
    codec = static_cast<NaloAudioCodec*>(object);
    // A CUnknown starts with a count of zero. This temporary reference holds the object through
    // the query, and once it is released the filter pointer owns the only one.
    object->NonDelegatingAddRef();
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.Out())), S_OK);
    object->NonDelegatingRelease();
}

ComPtr<IPin> FilterTest::Pin(IBaseFilter* filter, int index) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(pins.Out()))) return pin;
    pins->Skip(static_cast<ULONG>(index));
    pins->Next(1, pin.Out(), nullptr);
    return pin;
}

// With one sample a block, blocks is also the length in frames: 8000 blocks last one second.
fixtures::HeaderParams Pcm16At8k(std::uint8_t channels, std::uint32_t blocks) {
    fixtures::HeaderParams params;
    params.codec = sound::CODEC_PCM16;
    params.channels = channels;
    params.samplesPerBlock = 1;
    params.sampleRate = 8000;
    params.blockCount = blocks;
    return params;
}

fixtures::HeaderParams SmallAdpcmStream() {
    fixtures::HeaderParams params;
    params.channels = 2;
    params.sampleRate = 22050;
    params.samplesPerBlock = 28;
    // 22050 / 28 / 4 = 196 blocks a buffer: three full buffers and a short one.
    params.blockCount = 3 * 196 + 50;
    return params;
}
