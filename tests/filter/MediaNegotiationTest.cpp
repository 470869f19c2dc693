// The types the decoder takes and offers, and how it sizes buffers.
#include <cstring>

#include "filter/DecoderOutputPin.h"
#include "module/Guids.h"
#include "tests/filter/support/FakeAllocator.h"
#include "tests/filter/support/MemoryChain.h"

namespace {

CMediaType StreamType(const GUID& major, const GUID& subtype, const GUID& format) {
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&format);
    return mt;
}

fixtures::HeaderParams Pcm16Stereo8k() { return Pcm16At8k(2, 4000); }

using MediaNegotiationTest = MemoryChainTest;

TEST_F(MediaNegotiationTest, InputTakesOnlyTheStreamOfOurSubtype) {
    struct Case {
        const char* what;
        CMediaType type;
        bool accepted;
    };
    const Case cases[] = {
        {"ours, no format", StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_NaloSoundStream, FORMAT_None), true},
        {"ours, any format", StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_NaloSoundStream, FORMAT_WaveFormatEx), true},
        {"stream, open subtype", StreamType(MEDIATYPE_Stream, GUID_NULL, FORMAT_None), false},
        {"stream, other subtype", StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_PCM, FORMAT_None), false},
        {"other major, our subtype", StreamType(MEDIATYPE_Audio, MEDIASUBTYPE_NaloSoundStream, FORMAT_None), false},
    };
    ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(input->QueryAccept(&c.type), c.accepted ? S_OK : S_FALSE) << c.what;
        EXPECT_EQ(m_Codec->CheckInputType(&c.type), c.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED) << c.what;
    }
}

TEST_F(MediaNegotiationTest, TransformCheckLooksAtTheInputOnly) {
    CMediaType ours = StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_NaloSoundStream, FORMAT_None);
    CMediaType other = StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_PCM, FORMAT_None);
    CMediaType video = StreamType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo);
    EXPECT_EQ(m_Codec->CheckTransform(&ours, &video), S_OK);
    EXPECT_EQ(m_Codec->CheckTransform(&other, &video), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST_F(MediaNegotiationTest, OutputOffersNothingAndConnectsNowhereWhileTheInputIsFree) {
    ComPtr<IPin> output = Pin(m_Decoder.Get(), 1);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(output->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* offered = nullptr;
    ULONG fetched = 7;
    EXPECT_EQ(types->Next(1, &offered, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    CMediaType pcm = StreamType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    EXPECT_EQ(output->QueryAccept(&pcm), S_FALSE);
    EXPECT_EQ(output->Connect(m_Sink->InputPin(), nullptr), E_UNEXPECTED);
    EXPECT_EQ(output->Connect(m_Sink->InputPin(), &pcm), E_UNEXPECTED);
}

TEST_F(MediaNegotiationTest, OnlyPositionZeroIsATypeAndOthersLeaveTheRecordAlone) {
    for (int position : {1, -1, 2}) {
        CMediaType mt = StreamType(MEDIATYPE_Midi, MEDIASUBTYPE_None, FORMAT_None);
        EXPECT_EQ(m_Codec->GetMediaType(position, &mt), VFW_S_NO_MORE_ITEMS) << position;
        EXPECT_EQ(mt.majortype, MEDIATYPE_Midi) << position;
        EXPECT_EQ(mt.cbFormat, 0u) << position;
    }
    EXPECT_EQ(m_Codec->GetMediaType(0, nullptr), E_POINTER);
}

TEST_F(MediaNegotiationTest, ConnectedInputMakesTheOutputOfferItsPcmFormat) {
    fixtures::HeaderParams stream = SmallAdpcmStream();
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(stream, 3)), S_OK);

    sound::WaveFormat expected{};
    ASSERT_TRUE(fixtures::MakeDecoder(stream).DeriveWaveFormat(expected));

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(Pin(m_Decoder.Get(), 1)->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(2, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(offered[0]->majortype, MEDIATYPE_Audio);
    EXPECT_EQ(offered[0]->subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(offered[0]->formattype, FORMAT_WaveFormatEx);
    EXPECT_TRUE(offered[0]->bFixedSizeSamples);
    EXPECT_EQ(offered[0]->lSampleSize, 1u);
    EXPECT_FALSE(offered[0]->bTemporalCompression);
    ASSERT_EQ(offered[0]->cbFormat, sizeof(expected));
    EXPECT_EQ(std::memcmp(offered[0]->pbFormat, &expected, sizeof(expected)), 0);
    DeleteMediaType(offered[0]);
}

TEST_F(MediaNegotiationTest, BufferSizeNeedsAConnectedInputAndRecords) {
    FakeAllocator allocator;
    ALLOCATOR_PROPERTIES request{};
    EXPECT_EQ(m_Codec->DecideBufferSize(&allocator, &request), E_UNEXPECTED);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    EXPECT_EQ(m_Codec->DecideBufferSize(nullptr, &request), E_POINTER);
    EXPECT_EQ(m_Codec->DecideBufferSize(&allocator, nullptr), E_POINTER);
}

// A quarter second of 8000 Hz stereo PCM is 2000 frames of 4 bytes.
TEST_F(MediaNegotiationTest, BufferSizeAsksForOneQuarterSecondBufferAndChecksTheGrant) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    struct Case {
        const char* what;
        long grantBuffers, grantBytes;
        HRESULT setResult;
        HRESULT expected;
    };
    const Case cases[] = {
        {"as asked", -1, -1, S_OK, S_OK},
        {"two larger buffers", 2, 9000, S_OK, S_OK},
        {"smaller buffer", -1, 7999, S_OK, E_FAIL},
        {"no buffer", 0, -1, S_OK, E_FAIL},
        {"refused", -1, -1, E_OUTOFMEMORY, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        FakeAllocator allocator;
        allocator.m_GrantBuffers = c.grantBuffers;
        allocator.m_GrantBytes = c.grantBytes;
        allocator.m_SetPropertiesResult = c.setResult;
        ALLOCATOR_PROPERTIES request{};
        request.cbPrefix = 4;
        EXPECT_EQ(m_Codec->DecideBufferSize(&allocator, &request), c.expected) << c.what;
        EXPECT_EQ(allocator.m_Requested.cBuffers, 1) << c.what;
        EXPECT_EQ(allocator.m_Requested.cbBuffer, 8000) << c.what;
        EXPECT_EQ(allocator.m_Requested.cbAlign, 512) << c.what;
        EXPECT_EQ(allocator.m_Requested.cbPrefix, 4) << c.what;
    }
}

TEST_F(MediaNegotiationTest, SystemAllocatorTakesTheBufferSize) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(allocator.GetAddressOf())),
              S_OK);
    ALLOCATOR_PROPERTIES request{};
    ASSERT_EQ(m_Codec->DecideBufferSize(allocator.Get(), &request), S_OK);
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(allocator->GetProperties(&actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 1);
    EXPECT_EQ(actual.cbBuffer, 8000);
    EXPECT_EQ(actual.cbAlign, 512);
}

// A downstream pin with an allocator of its own gets to keep it; the decoder only sizes it.
TEST_F(MediaNegotiationTest, OutputUsesTheAllocatorOfAPeerThatHasOne) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    auto* output = static_cast<CBaseOutputPin*>(m_Codec->GetPin(1));
    ASSERT_NE(output->Allocator(), nullptr);
    EXPECT_EQ(output->Allocator(), m_Sink->Pin()->Allocator());
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(output->Allocator()->GetProperties(&actual), S_OK);
    EXPECT_EQ(actual.cbBuffer, 8000);
}

}  // namespace
