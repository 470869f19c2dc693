// After registration the runtime itself routes our files to our decoder: its file-type
// lookup picks the async file source and our subtype from the leading bytes, and its
// intelligent connect inserts our filter, by merit, in front of a PCM sink.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "filter/FilterGuids.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/filters/Pins.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/filters/SampleCapture.h"
#include "winsupport/Watchdog.h"

namespace graphtest {
namespace {

// The subtype that the source's output pin offers first.
GUID OfferedSubtype(IPin* sourceOutput) {
    // Stays null when the pin offers nothing or its first type is not a byte stream, and a null
    // subtype never equals ours.
    GUID subtype = GUID_NULL;
    std::vector<AM_MEDIA_TYPE*> types = EnumeratedTypes(sourceOutput);
    if (!types.empty() && types[0]->majortype == MEDIATYPE_Stream) subtype = types[0]->subtype;
    // The whole list belongs to the caller, so every entry is freed, not only the one looked at.
    // The subtype was copied out by value before that.
    for (AM_MEDIA_TYPE* type : types) FreeEnumeratedType(type);
    return subtype;
}

// One kind of header the registration must recognise; the name ends up in the test's name.
struct KindCase {
    const char* name;
    fixtures::HeaderKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class RecognisedFile : public GraphTest, public ::testing::WithParamInterface<KindCase> {};

// The test never creates the decoder or names it to the graph. It adds the file and a PCM sink and
// lets Connect find what belongs between them, then checks which filter was chosen and that it
// plays the stream.
TEST_P(RecognisedFile, IsRoutedToOurDecoderAndPlaysToCompletion) {
    const fixtures::HeaderParams params{.kind = GetParam().kind, .channels = 2, .blockCount = 500, .loopStart = 100};
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 11));
    ASSERT_TRUE(file.Written());

    PlaybackGraph graph;
    ASSERT_TRUE(graph.Created());
    ComPtr<IBaseFilter> source;
    ASSERT_HR(S_OK, graph.AddSourceFilter(file.Path(), source));
    // The source must be the runtime's own file reader, chosen by its lookup and not by the test.
    EXPECT_EQ(CLSID_AsyncReader, ClassOf(source.Get()));
    ComPtr<IPin> sourceOutput = FindPin(source.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(sourceOutput);
    EXPECT_EQ(MEDIASUBTYPE_NaloSoundStream, OfferedSubtype(sourceOutput.Get()));

    ComPtr<SampleCapture> capture = SampleCapture::Create();
    ComPtr<IBaseFilter> grabber;
    ASSERT_HR(S_OK, graph.AddCaptureSink(capture.Get(), grabber));
    ComPtr<IPin> grabberInput = FindPin(grabber.Get(), PINDIR_INPUT);
    {
        // Connect may try several registered filters before one fits, so the call runs under a
        // time limit; the braces end the watch right after it.
        winsupport::Watchdog watchdog("IGraphBuilder::Connect", STATE_CHANGE_LIMIT);
        ASSERT_HR(S_OK, graph.Builder()->Connect(sourceOutput.Get(), grabberInput.Get()));
    }
    ASSERT_HR(S_OK, graph.CompleteCaptureSink());
    // Goes from the source's output pin to the pin connected to it, and from there to the filter
    // that owns that pin.
    ComPtr<IBaseFilter> inserted = OwnerOf(PeerOf(sourceOutput.Get()).Get());
    EXPECT_EQ(CLSID_NaloAudioCodec, ClassOf(inserted.Get()));
    // The sink's input must lead back to the same filter object, which shows that the decoder
    // stands alone between source and sink, with no converter after it.
    EXPECT_EQ(inserted.Get(), OwnerOf(PeerOf(grabberInput.Get()).Get()).Get());

    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_HR(S_OK, graph.WaitForCompletion());

    std::vector<std::uint8_t> played;
    for (const CapturedSample& sample : capture->Samples())
        played.insert(played.end(), sample.bytes.begin(), sample.bytes.end());
    // Compares only the joined PCM, so buffer borders and time stamps play no part in this test.
    EXPECT_EQ(ConcatenatedPcm(PlanPlayback(file.Bytes(), {}, 1000).buffers), played);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecognisedFile,
                         ::testing::Values(KindCase{"SeWave", fixtures::HeaderKind::SeWave},
                                           KindCase{"BgmStream", fixtures::HeaderKind::BgmStream}),
                         [](const auto& info) { return std::string(info.param.name); });

// The check bytes compare whole magic words, not only the four bytes our decoder reads.
struct NearMissCase {
    const char* name;
    fixtures::HeaderKind kind;
    std::size_t offset;  // a byte of the magic word's zero padding, set to nonzero
};

void PrintTo(const NearMissCase& c, std::ostream* os) { *os << c.name; }

class NearMissFile : public GraphTest, public ::testing::WithParamInterface<NearMissCase> {};

// Spoils one byte of an otherwise good file. The runtime must then neither offer our subtype for
// it nor find a way to connect it to a PCM sink.
TEST_P(NearMissFile, IsNotTakenForOurStream) {
    const fixtures::HeaderParams params{.kind = GetParam().kind, .channels = 1, .blockCount = 50};
    std::vector<std::uint8_t> bytes = fixtures::MakeRandomFile(params, 5);
    // The offsets used are 6, 7 and 11, all behind the first four bytes. The decoder's own magic
    // check would therefore still pass, and only the registered check bytes can tell this file
    // apart.
    bytes[GetParam().offset] = 0x01;
    testsupport::TempFile file(bytes);
    ASSERT_TRUE(file.Written());

    PlaybackGraph graph;
    ComPtr<IBaseFilter> source;
    // Adding the source still succeeds, because a file of unknown type can be opened as a plain
    // byte stream.
    ASSERT_HR(S_OK, graph.AddSourceFilter(file.Path(), source));
    ComPtr<IPin> sourceOutput = FindPin(source.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(sourceOutput);
    EXPECT_NE(MEDIASUBTYPE_NaloSoundStream, OfferedSubtype(sourceOutput.Get()));

    ComPtr<SampleCapture> capture = SampleCapture::Create();
    ComPtr<IBaseFilter> grabber;
    ASSERT_HR(S_OK, graph.AddCaptureSink(capture.Get(), grabber));
    // Declared outside the braces so that the result outlives the watchdog's scope and can be
    // checked after it.
    HRESULT hr;
    {
        winsupport::Watchdog watchdog("IGraphBuilder::Connect", STATE_CHANGE_LIMIT);
        // The pin returned by FindPin is a temporary that lives until the end of this statement,
        // so its pointer stays valid for the whole call.
        hr = graph.Builder()->Connect(sourceOutput.Get(), FindPin(grabber.Get(), PINDIR_INPUT).Get());
    }
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    // A failed Connect must also leave the source's output free, without a filter from one of the
    // attempts still attached.
    EXPECT_FALSE(PeerOf(sourceOutput.Get()));
}

INSTANTIATE_TEST_SUITE_P(MagicWords, NearMissFile,
                         ::testing::Values(NearMissCase{"SeWaveByte6", fixtures::HeaderKind::SeWave, 6},
                                           NearMissCase{"SeWaveByte7", fixtures::HeaderKind::SeWave, 7},
                                           NearMissCase{"BgmStreamByte11", fixtures::HeaderKind::BgmStream, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace graphtest
