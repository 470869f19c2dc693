// Connecting the decoder's input: files it refuses, upstream pins it refuses, and what a
// refusal or a disconnection leaves behind.
#include <cstring>

#include "filter/DecoderInputPin.h"
#include "filter/FilterGuids.h"
#include "tests/support/chain/MemoryChain.h"

namespace {

bool Cleared(const sound::SoundDecoder& decoder) {
    static const sound::StreamDescriptor zero{};
    return std::memcmp(&decoder.descriptor, &zero, sizeof(zero)) == 0;
}

CMediaType OurStream() {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_NaloSoundStream);
    mt.SetFormatType(&FORMAT_None);
    return mt;
}

struct RefusedFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<RefusedFile> RefusedFiles() {
    std::vector<std::uint8_t> good = fixtures::MakeRandomFile(SmallAdpcmStream(), 5);

    std::vector<std::uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';

    fixtures::HeaderParams noChannels = SmallAdpcmStream();
    noChannels.channels = 0;  // begins "SeWa" but fails validation

    fixtures::HeaderParams noBlocks = SmallAdpcmStream();
    noBlocks.blockCount = 0;

    fixtures::HeaderParams noRate = SmallAdpcmStream();
    noRate.sampleRate = 0;

    return {
        {"wrong_magic", wrongMagic},
        {"invalid_header", fixtures::MakeRandomFile(noChannels, 5)},
        {"header_of_40_bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
        {"three_bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 3)},
        {"empty", {}},
        {"no_blocks", fixtures::MakeFile(noBlocks, {})},
        {"no_rate", fixtures::MakeRandomFile(noRate, 5)},
    };
}

class RefusedFileTest : public MemoryChainTest, public ::testing::WithParamInterface<RefusedFile> {};

// The refusal comes from the header check itself, so it must leave the pin as it was:
// no reader, no allocator, the decoder cleared, and a good file connects afterwards.
TEST_P(RefusedFileTest, IsRefusedAndLeavesNothingBehind) {
    m_Source = testsupport::MemorySource::Create(GetParam().bytes);
    ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
    CMediaType stream = OurStream();
    EXPECT_EQ(input->ReceiveConnection(m_Source->OutputPin(), &stream), VFW_E_TYPE_NOT_ACCEPTED);

    ComPtr<IPin> peer;
    EXPECT_EQ(input->ConnectedTo(peer.Out()), VFW_E_NOT_CONNECTED);
    DecoderInputPin* pin = m_Codec->DecoderInput();
    IAsyncReader* reader = pin->GetReader();
    EXPECT_EQ(reader, nullptr);
    if (reader) reader->Release();
    EXPECT_EQ(pin->PullReader::Allocator(), nullptr);
    EXPECT_EQ(pin->CBaseInputPin::Allocator(), nullptr);
    EXPECT_TRUE(Cleared(m_Codec->Engine().Decoder()));

    m_Source->ReplaceFile(fixtures::MakeRandomFile(SmallAdpcmStream(), 5));
    EXPECT_EQ(m_Source->OutputPin()->Connect(input.Get(), nullptr), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, ::testing::ValuesIn(RefusedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

using ConnectionTest = MemoryChainTest;

TEST_F(ConnectionTest, UpstreamWithoutAReaderIsRefusedWithTheQueryError) {
    m_Source = testsupport::MemorySource::Create(fixtures::MakeRandomFile(SmallAdpcmStream(), 5));
    m_Source->OfferAsyncReader(false);
    ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
    CMediaType stream = OurStream();
    EXPECT_EQ(input->ReceiveConnection(m_Source->OutputPin(), &stream), E_NOINTERFACE);
    EXPECT_EQ(m_Codec->DecoderInput()->PullReader::Allocator(), nullptr);
}

// A candidate type that fails is undone before the next is tried: the reader taken for
// the first must not make the second look like a second connection.
TEST_F(ConnectionTest, RefusedCandidateTypeIsUndoneBeforeTheNext) {
    m_Source = testsupport::MemorySource::Create(fixtures::MakeRandomFile(SmallAdpcmStream(), 5));
    m_Source->OfferSubtypes({MEDIASUBTYPE_PCM, GUID_NULL, MEDIASUBTYPE_NaloSoundStream});
    ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
    ASSERT_EQ(m_Source->OutputPin()->Connect(input.Get(), nullptr), S_OK);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(input->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_NaloSoundStream);
    FreeMediaType(connected);
}

TEST_F(ConnectionTest, ConnectionsChangeOnlyOnceAndOnlyWhileStopped) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(SmallAdpcmStream(), 5)), S_OK);
    ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
    ComPtr<IPin> output = Pin(m_Decoder.Get(), 1);
    CMediaType stream = OurStream();
    EXPECT_EQ(input->ReceiveConnection(m_Source->OutputPin(), &stream), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(m_Codec->DecoderInput()->PullReader::Connect(m_Source->OutputPin()), VFW_E_ALREADY_CONNECTED);
    IAsyncReader* reader = m_Codec->DecoderInput()->GetReader();
    EXPECT_NE(reader, nullptr);  // the held reader survives the refused second one
    if (reader) reader->Release();

    ASSERT_EQ(ConnectOutput(), S_OK);
    EXPECT_EQ(output->Connect(m_Sink->InputPin(), nullptr), VFW_E_ALREADY_CONNECTED);
    Pause();
    EXPECT_EQ(input->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(output->Disconnect(), VFW_E_NOT_STOPPED);
    Stop();
    EXPECT_EQ(output->Disconnect(), S_OK);
    EXPECT_EQ(output->Disconnect(), S_FALSE);
}

TEST_F(ConnectionTest, DisconnectingTheInputGivesEverythingBack) {
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(SmallAdpcmStream(), 5)), S_OK);
    ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
    EXPECT_FALSE(Cleared(m_Codec->Engine().Decoder()));
    EXPECT_EQ(input->Disconnect(), S_OK);
    EXPECT_EQ(m_Source->OutputPin()->Disconnect(), S_OK);
    EXPECT_TRUE(Cleared(m_Codec->Engine().Decoder()));
    EXPECT_EQ(m_Codec->DecoderInput()->GetReader(), nullptr);
    EXPECT_EQ(m_Codec->DecoderInput()->PullReader::Allocator(), nullptr);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(Pin(m_Decoder.Get(), 1)->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* offered = nullptr;
    EXPECT_EQ(types->Next(1, &offered, nullptr), S_FALSE);
}

// The filter's own connection steps where a pin has no peer: no reader to read a header
// through, no downstream pin to deliver to; the output side's steps leave the stream alone.
TEST_F(ConnectionTest, FilterStepsWithoutAPeer) {
    m_Codec->GetPin(0);
    EXPECT_EQ(m_Codec->CompleteConnect(PINDIR_INPUT, nullptr), E_UNEXPECTED);
    EXPECT_TRUE(Cleared(m_Codec->Engine().Decoder()));
    EXPECT_EQ(m_Codec->DeliverSample(nullptr), VFW_E_NOT_CONNECTED);  // the sample is not touched

    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(SmallAdpcmStream(), 5)), S_OK);
    EXPECT_EQ(m_Codec->CompleteConnect(PINDIR_OUTPUT, nullptr), S_OK);
    EXPECT_EQ(m_Codec->BreakConnect(PINDIR_OUTPUT), S_OK);
    EXPECT_FALSE(Cleared(m_Codec->Engine().Decoder()));
}

// The worker's controls answer sensibly when there is nothing to control.
TEST_F(ConnectionTest, WorkerControlsWithoutAWorker) {
    m_Codec->GetPin(0);
    DecoderInputPin* pin = m_Codec->DecoderInput();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->StartThread(), E_UNEXPECTED);
    EXPECT_FALSE(pin->ThreadExists());

    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(SmallAdpcmStream(), 5)), S_OK);
    EXPECT_EQ(pin->StopThread(), S_FALSE);
    EXPECT_EQ(pin->PauseThread(), E_UNEXPECTED);
    EXPECT_EQ(pin->PauseForSeek(), PullReader::REQUEST_EXIT);
    EXPECT_EQ(pin->ResumeAfterSeek(PullReader::REQUEST_EXIT), S_OK);
    EXPECT_FALSE(pin->ThreadExists());
}

}  // namespace
