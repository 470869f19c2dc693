// The types the decoder takes and offers, and how it sizes buffers.
#include <cctype>
#include <cstring>
#include <string>

#include <windows.h>
#include <mmreg.h>

#include "filter/DecoderOutputPin.h"
#include "filter/FilterGuids.h"
#include "tests/support/filters/FakeAllocator.h"
#include "tests/support/chain/MemoryChain.h"

namespace {

// Exercises the type checks and buffer sizing of the decoder, with a source and a sink in memory
// around it. ConnectInput gives it a generated file; the output's type and the buffer size follow
// from that, so tests which leave it out cover the refusals. Types go to the pins through
// QueryAccept and Connect, and straight to m_Codec, whose refusal is VFW_E_TYPE_NOT_ACCEPTED where
// QueryAccept says S_FALSE. StreamType builds bare types with no format block, while the output
// cases alter the type the codec itself offers.
CMediaType StreamType(const GUID& major, const GUID& subtype, const GUID& format) {
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&format);
    return mt;
}

// Two 16-bit channels make a frame of 4 bytes, so 8000 Hz gives 32000 bytes a second; the buffer
// sizes and altered formats below follow from these numbers.
fixtures::HeaderParams Pcm16Stereo8k() { return Pcm16At8k(2, 4000); }

using MediaNegotiationTest = MemoryChainTest;

TEST_F(MediaNegotiationTest, InputTakesOnlyTheStreamOfOurSubtype) {
    struct Case {
        const char* what;
        CMediaType type;
        bool accepted;
    };
    // Major type and subtype must both match, while the format type plays no part. An open subtype
    // is refused too: GUID_NULL is a wildcard and does not say that the stream is ours.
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

TEST_F(MediaNegotiationTest, TransformCheckNeedsOurStreamInAndOurPcmOut) {
    // The PCM type derives from the connected stream, so the output side has nothing to be
    // compared with before this.
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 2)), S_OK);
    CMediaType ours = StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_NaloSoundStream, FORMAT_None);
    CMediaType other = StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_PCM, FORMAT_None);
    CMediaType video = StreamType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo);
    CMediaType pcm;
    ASSERT_EQ(m_Codec->GetMediaType(0, &pcm), S_OK);
    EXPECT_EQ(m_Codec->CheckTransform(&ours, &pcm), S_OK);
    // A null output type limits the check to the input side.
    EXPECT_EQ(m_Codec->CheckTransform(&ours, nullptr), S_OK);
    // In this check and the next just one side is wrong, so each side is shown to be judged by
    // itself.
    EXPECT_EQ(m_Codec->CheckTransform(&ours, &video), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(m_Codec->CheckTransform(&other, &pcm), VFW_E_TYPE_NOT_ACCEPTED);
}

// The wave-format subtype of IMA ADPCM (tag 0x11), which the system's headers do not name.
constexpr GUID SUBTYPE_IMA_ADPCM = {0x00000011, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A PCM type for the output pin to judge, built from our own by one change.
struct OutputTypeCase {
    const char* what;
    // Edits its arguments in place: the GUIDs directly in type, the wave format in a copy that the
    // test stores afterwards. formatBytes is how much of that copy is stored, and 0 means no
    // format block at all.
    void (*change)(CMediaType& type, WAVEFORMATEXTENSIBLE& format, ULONG& formatBytes);
    bool accepted;
};

// Restates the plain format in its extensible form without changing the sound: 16 valid bits and
// one front speaker for each of the two channels. The extensible cases call it first and then
// alter one thing.
void AsExtensible(WAVEFORMATEXTENSIBLE& format, ULONG& formatBytes) {
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // cbSize counts only the bytes that follow the WAVEFORMATEX part: 40 - 18 = 22.
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = 16;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = MEDIASUBTYPE_PCM;  // the PCM sub-format's value
    formatBytes = sizeof(WAVEFORMATEXTENSIBLE);
}

// accepted is the answer expected of QueryAccept. The three GUID_NULL rows say false although
// connecting with them succeeds, because the test treats them as wildcards.
const OutputTypeCase OUTPUT_TYPE_CASES[] = {
    {"ours", [](CMediaType&, WAVEFORMATEXTENSIBLE&, ULONG&) {}, true},
    {"null major type", [](CMediaType& t, WAVEFORMATEXTENSIBLE&, ULONG&) { t.majortype = GUID_NULL; }, false},
    {"null subtype", [](CMediaType& t, WAVEFORMATEXTENSIBLE&, ULONG&) { t.subtype = GUID_NULL; }, false},
    {"null format type", [](CMediaType& t, WAVEFORMATEXTENSIBLE&, ULONG&) { t.formattype = GUID_NULL; }, false},
    {"no format",
     [](CMediaType& t, WAVEFORMATEXTENSIBLE&, ULONG& n) {
         t.formattype = FORMAT_None;
         n = 0;
     },
     false},
    {"format block too short", [](CMediaType&, WAVEFORMATEXTENSIBLE&, ULONG& n) { n = 12; }, false},
    {"stream major type", [](CMediaType& t, WAVEFORMATEXTENSIBLE&, ULONG&) { t.majortype = MEDIATYPE_Stream; }, false},
    {"one channel",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG&) {
         // The dependent fields follow: a block of 1 * 2 bytes and a rate of 16000 instead of
         // 32000 bytes a second. The format stays consistent, so only the channel count can cause
         // the refusal.
         f.Format.nChannels = 1;
         f.Format.nBlockAlign = 2;
         f.Format.nAvgBytesPerSec /= 2;
     },
     false},
    {"another rate",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG&) {
         f.Format.nSamplesPerSec = 44100;
         // A frame is still 4 bytes, so the byte rate matches the new sample rate.
         f.Format.nAvgBytesPerSec = 44100 * 4;
     },
     false},
    {"IMA ADPCM",
     [](CMediaType& t, WAVEFORMATEXTENSIBLE& f, ULONG&) {
         // Subtype and tag name the same format here, so the refusal is not for a contradiction
         // between them; the PCM tag on the float subtype covers that.
         t.subtype = SUBTYPE_IMA_ADPCM;
         f.Format.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
         f.Format.wBitsPerSample = 4;
     },
     false},
    {"IEEE float",
     [](CMediaType& t, WAVEFORMATEXTENSIBLE& f, ULONG&) {
         t.subtype = MEDIASUBTYPE_IEEE_FLOAT;
         f.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
         f.Format.wBitsPerSample = 32;
         // Two channels of 4 bytes make 8, which doubles the byte rate to 64000.
         f.Format.nBlockAlign = 8;
         f.Format.nAvgBytesPerSec *= 2;
     },
     false},
    {"PCM tag on the float subtype",
     [](CMediaType& t, WAVEFORMATEXTENSIBLE&, ULONG&) { t.subtype = MEDIASUBTYPE_IEEE_FLOAT; }, false},
    {"extensible PCM saying the same", [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG& n) { AsExtensible(f, n); },
     true},
    {"extensible PCM without a speaker mask",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG& n) {
         AsExtensible(f, n);
         // A mask of 0 assigns no speakers, which contradicts nothing, so the type still passes.
         f.dwChannelMask = 0;
     },
     true},
    {"extensible float",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG& n) {
         AsExtensible(f, n);
         // The media subtype still says PCM; only the sub-format inside the block tells that this
         // is float.
         f.SubFormat = MEDIASUBTYPE_IEEE_FLOAT;
     },
     false},
    {"extensible with 3 speakers for 2 channels",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG& n) {
         AsExtensible(f, n);
         // Three mask bits now face two channels, a contradiction within the block.
         f.dwChannelMask |= SPEAKER_FRONT_CENTER;
     },
     false},
    {"extensible with 12 valid bits",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG& n) {
         AsExtensible(f, n);
         // The container stays at 16 bits, so only the valid bits differ from what is delivered.
         f.Samples.wValidBitsPerSample = 12;
     },
     false},
    {"extensible cut short",
     [](CMediaType&, WAVEFORMATEXTENSIBLE& f, ULONG& n) {
         AsExtensible(f, n);
         // The tag and cbSize still announce 22 more bytes, but the block ends after 18. Code that
         // went by the tag alone would read past its end.
         n = sizeof(WAVEFORMATEX);
     },
     false},
};

// Each row gets a fixture of its own, so a connection made for one type cannot affect the next.
class OutputTypeTest : public MemoryChainTest, public ::testing::WithParamInterface<OutputTypeCase> {};

// The output pin accepts only what the decoder delivers, by QueryAccept and by a
// connection that proposes the type; a proposal with wildcards connects with our type.
TEST_P(OutputTypeTest, OutputPinTakesOnlyOurPcm) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 2)), S_OK);
    CMediaType type;
    ASSERT_EQ(m_Codec->GetMediaType(0, &type), S_OK);
    WAVEFORMATEXTENSIBLE format{};
    // Only the plain part is copied; the extensible fields stay zero unless a case fills them.
    std::memcpy(&format, type.pbFormat, sizeof(WAVEFORMATEX));
    ULONG formatBytes = sizeof(WAVEFORMATEX);
    GetParam().change(type, format, formatBytes);
    if (formatBytes > 0) {
        // SetFormat copies the bytes into a block owned by type and returns null if it cannot
        // allocate one.
        ASSERT_TRUE(type.SetFormat(reinterpret_cast<const BYTE*>(&format), formatBytes));
    } else {
        type.ResetFormatBuffer();
    }

    ComPtr<IPin> output = Pin(m_Decoder.Get(), 1);
    EXPECT_EQ(output->QueryAccept(&type), GetParam().accepted ? S_OK : S_FALSE);
    // Taken after the change, since it is the altered type that gets proposed.
    const bool wildcards = type.majortype == GUID_NULL || type.subtype == GUID_NULL || type.formattype == GUID_NULL;
    const HRESULT connected = output->Connect(m_Sink->InputPin(), &type);
    // A wildcard proposal is incomplete rather than wrong, so it must connect, and the agreed type
    // must have the gaps filled with ours.
    if (GetParam().accepted || wildcards) {
        ASSERT_EQ(connected, S_OK);
        AM_MEDIA_TYPE agreed{};
        ASSERT_EQ(output->ConnectionMediaType(&agreed), S_OK);
        EXPECT_EQ(agreed.subtype, MEDIASUBTYPE_PCM);
        EXPECT_EQ(agreed.formattype, FORMAT_WaveFormatEx);
        // ConnectionMediaType fills in a copy with its own format block; the struct is on the
        // stack, so only the block is freed.
        FreeMediaType(agreed);
    } else {
        // The failure code is left open; what counts is that the sink does not stay half
        // connected.
        EXPECT_TRUE(FAILED(connected)) << std::hex << connected;
        EXPECT_FALSE(m_Sink->Pin()->IsConnected());
    }
}

INSTANTIATE_TEST_SUITE_P(Types, OutputTypeTest, ::testing::ValuesIn(OUTPUT_TYPE_CASES), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so "IEEE float" becomes
    // IEEE_float. The cast is needed because isalnum is undefined for negative char values.
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST_F(MediaNegotiationTest, OutputOffersNothingAndConnectsNowhereWhileTheInputIsFree) {
    ComPtr<IPin> output = Pin(m_Decoder.Get(), 1);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(output->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* offered = nullptr;
    // Starts at 7 so that the 0 below must have been written by Next.
    ULONG fetched = 7;
    EXPECT_EQ(types->Next(1, &offered, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    CMediaType pcm = StreamType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    EXPECT_EQ(output->QueryAccept(&pcm), S_FALSE);
    EXPECT_EQ(output->Connect(m_Sink->InputPin(), nullptr), E_UNEXPECTED);
    // The code is the same with and without a proposed type: the missing input decides, not the
    // type.
    EXPECT_EQ(output->Connect(m_Sink->InputPin(), &pcm), E_UNEXPECTED);
}

TEST_F(MediaNegotiationTest, OnlyPositionZeroIsATypeAndOthersLeaveTheRecordAlone) {
    for (int position : {1, -1, 2}) {
        // A MIDI type serves as the marker, since the decoder would not write it; finding it
        // unchanged shows the record was left alone.
        CMediaType mt = StreamType(MEDIATYPE_Midi, MEDIASUBTYPE_None, FORMAT_None);
        // VFW_S_NO_MORE_ITEMS is a success code, so a caller testing only for failure would take
        // the untouched record for a type.
        EXPECT_EQ(m_Codec->GetMediaType(position, &mt), VFW_S_NO_MORE_ITEMS) << position;
        EXPECT_EQ(mt.majortype, MEDIATYPE_Midi) << position;
        EXPECT_EQ(mt.cbFormat, 0u) << position;
    }
    // No input is connected here, yet the null pointer is what gets reported.
    EXPECT_EQ(m_Codec->GetMediaType(0, nullptr), E_POINTER);
}

TEST_F(MediaNegotiationTest, ConnectedInputMakesTheOutputOfferItsPcmFormat) {
    fixtures::HeaderParams stream = SmallAdpcmStream();
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(stream, 3)), S_OK);

    sound::WaveFormat expected{};
    // The expected format comes from a separate decoder built on the same header, so the pin is
    // held to the decoder's own derivation rather than to fixed numbers.
    ASSERT_TRUE(fixtures::MakeDecoder(stream).DeriveWaveFormat(expected));

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(Pin(m_Decoder.Get(), 1)->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG fetched = 0;
    // Room for two makes a second type visible: S_FALSE with one fetched means the list ended
    // there.
    EXPECT_EQ(types->Next(2, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(offered[0]->majortype, MEDIATYPE_Audio);
    EXPECT_EQ(offered[0]->subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(offered[0]->formattype, FORMAT_WaveFormatEx);
    EXPECT_TRUE(offered[0]->bFixedSizeSamples);
    EXPECT_EQ(offered[0]->lSampleSize, 1u);
    EXPECT_FALSE(offered[0]->bTemporalCompression);
    // Stops the test on a different size, which keeps the memcmp below within the block.
    ASSERT_EQ(offered[0]->cbFormat, sizeof(expected));
    EXPECT_EQ(std::memcmp(offered[0]->pbFormat, &expected, sizeof(expected)), 0);
    // The enumerator allocated both the record and its format block, and this frees the two
    // together.
    DeleteMediaType(offered[0]);
}

TEST_F(MediaNegotiationTest, BufferSizeNeedsAConnectedInputAndRecords) {
    FakeAllocator allocator;
    ALLOCATOR_PROPERTIES request{};
    EXPECT_EQ(m_Codec->DecideBufferSize(&allocator, &request), E_UNEXPECTED);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    // Null arguments are tried once the input is connected, so that its absence cannot be the
    // reason for the refusal.
    EXPECT_EQ(m_Codec->DecideBufferSize(nullptr, &request), E_POINTER);
    EXPECT_EQ(m_Codec->DecideBufferSize(&allocator, nullptr), E_POINTER);
}

// A quarter second of 8000 Hz stereo PCM is 2000 frames of 4 bytes.
TEST_F(MediaNegotiationTest, BufferSizeAsksForOneQuarterSecondBufferAndChecksTheGrant) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    struct Case {
        const char* what;
        // -1 leaves the value as requested; other numbers replace it in what the allocator reports
        // as granted.
        long grantBuffers, grantBytes;
        HRESULT setResult;
        HRESULT expected;
    };
    // More than was asked is fine. One byte below 8000, or no buffer, is E_FAIL even though
    // SetProperties succeeded, and a failure of SetProperties itself is passed on unchanged.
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
        // A prefix already in the request must survive, while the other three values are filled in
        // by the decoder.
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
    // FakeAllocator grants what the test tells it to; the system's allocator judges the request
    // itself.
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(allocator.Out())),
              S_OK);
    ALLOCATOR_PROPERTIES request{};
    ASSERT_EQ(m_Codec->DecideBufferSize(allocator.Get(), &request), S_OK);
    ALLOCATOR_PROPERTIES actual{};
    // Read back from the allocator, which shows that the values were stored there and not just put
    // into the request.
    ASSERT_EQ(allocator->GetProperties(&actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 1);
    EXPECT_EQ(actual.cbBuffer, 8000);
    EXPECT_EQ(actual.cbAlign, 512);
}

// A downstream pin with an allocator of its own gets to keep it; the decoder only sizes it.
TEST_F(MediaNegotiationTest, OutputUsesTheAllocatorOfAPeerThatHasOne) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16Stereo8k(), 3)), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    // GetPin returns the common base class, so the downcast relies on index 1 being the output
    // pin.
    auto* output = static_cast<CBaseOutputPin*>(m_Codec->GetPin(1));
    ASSERT_NE(output->Allocator(), nullptr);
    // The same object, not one with equal properties: both ends must draw from a single pool of
    // buffers.
    EXPECT_EQ(output->Allocator(), m_Sink->Pin()->Allocator());
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(output->Allocator()->GetProperties(&actual), S_OK);
    EXPECT_EQ(actual.cbBuffer, 8000);
}

}  // namespace
