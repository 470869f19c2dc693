// The decoder through a graph's life: state cycles, disconnection and reconnection with
// another file, files refused at connection, and sound data that ends early.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>

#include "filter/FilterGuids.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphChains.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/filters/Pins.h"
#include "tests/support/graph/PlanComparison.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/filters/RecordingSink.h"
#include "tests/support/filters/SampleCapture.h"

namespace graphtest {
namespace {

using fixtures::HeaderParams;
using sound::CODEC_PCM16;
using testsupport::SinkRecord;
using Kind = SinkRecord::Kind;

// At the 196 ADPCM blocks a buffer this stream gets, 500 blocks make three buffers of 196, 196 and
// 108 blocks. The loop point changes nothing while no loop count is set, so one pass is expected.
const HeaderParams ADPCM_STREAM{.channels = 2, .blockCount = 500, .loopStart = 100};
// At 2000 frames a buffer, 5000 frames make buffers of 2000, 2000 and 1000. Codec, channel count
// and rate all differ from the ADPCM stream, so a decoder that kept anything of one stream while
// playing the other would show it.
const HeaderParams PCM_STREAM{
    .codec = CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 5000};

using Lifecycle = GraphTest;

// Each cycle holds the worker inside the sink on its first sample, moves the graph through pause
// and run, and stops it there. Exactly one sample per cycle, stamped 0 and marked as a
// discontinuity, shows that production began anew instead of going on from the previous cycle.
TEST_F(Lifecycle, StopPauseRunCyclesRestartProductionEveryTime) {
    testsupport::TempFile file(fixtures::MakeRandomFile(ADPCM_STREAM, 3));
    PlaybackGraph graph;
    ComPtr<RecordingSink> sink = RecordingSink::Create(RecordingSink::Role::Renderer);
    DecoderChain chain;
    ASSERT_HR(S_OK, BuildRecordingChain(graph, file.Path(), sink.Get(), chain));
    // Without a reference clock nothing paces the stream, so the test runs as fast as the buffers
    // are decoded.
    ASSERT_HR(S_OK, graph.RemoveClock());

    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        sink->ClearRecords();
        // The script has to be in place before the pause, because the first sample can arrive as
        // soon as the graph pauses.
        sink->Script(1, RecordingSink::Action::BlockUntilFreed);
        // Production starts on pause: a renderer waits for its first sample there.
        ASSERT_HR(S_OK, graph.Pause());
        // Waiting here makes sure that the worker is already held in the sink when the state
        // changes below happen; otherwise they could all pass before the first sample arrives.
        ASSERT_TRUE(sink->WaitUntilScriptTaken(PLAYBACK_LIMIT));
        ASSERT_HR(S_OK, graph.Run());
        ASSERT_HR(S_OK, graph.Pause());
        ASSERT_HR(S_OK, graph.Run());
        // Stopping frees the held sample; the worker must then end.
        ASSERT_HR(S_OK, graph.Stop());
        // Read only after the stop, when no more samples can come in. The worker was held on the
        // first one, so a second record would mean that it went on producing after it was freed.
        std::vector<CapturedSample> samples = sink->Samples();
        ASSERT_EQ(1u, samples.size());
        EXPECT_TRUE(samples[0].discontinuity);
        EXPECT_EQ(0, samples[0].start);
    }
    // Checked once for all the cycles: each hold must have ended because the stop freed it, not
    // because its own time ran out.
    EXPECT_FALSE(sink->BlockExpired());

    // After the cycles the stream still plays whole.
    sink->ClearRecords();
    // Starts from the stopped state the last cycle left, this time with no hold scripted.
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_TRUE(sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    EXPECT_TRUE(SamplesMatchPlan(sink->Samples(), PlanPlayback(file.Bytes(), {}, 1000).buffers));
}

// The first file plays to its end before the swap, so the decoder has a finished stream behind it
// when the second one arrives. The filter and the sink stay in the graph throughout; only the
// source and the connections are replaced.
TEST_F(Lifecycle, ReconnectedToAnotherFileItPlaysThatFile) {
    testsupport::TempFile first(fixtures::MakeRandomFile(ADPCM_STREAM, 4));
    testsupport::TempFile second(fixtures::MakeRandomFile(PCM_STREAM, 5));
    PlaybackGraph graph;
    ComPtr<RecordingSink> sink = RecordingSink::Create(RecordingSink::Role::Renderer);
    DecoderChain chain;
    ASSERT_HR(S_OK, BuildRecordingChain(graph, first.Path(), sink.Get(), chain));
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_TRUE(sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    // Pins can be disconnected only while their filters are stopped, so this has to come before
    // the calls below.
    ASSERT_HR(S_OK, graph.Stop());

    // Take the first source out and the second one in, then reconnect the output for its format.
    ASSERT_HR(S_OK, graph.Builder()->Disconnect(chain.DecoderOutput().Get()));
    // Disconnect on the graph releases only the pin it is given, so both ends of the connection
    // need a call of their own.
    ASSERT_HR(S_OK, graph.Builder()->Disconnect(sink->InputPin()));
    ASSERT_HR(S_OK, graph.Builder()->RemoveFilter(chain.source.Get()));
    // Removing a filter from the graph also breaks its connections, so the decoder's input must be
    // free here without a Disconnect of its own.
    EXPECT_FALSE(PeerOf(chain.DecoderInput().Get()));
    ASSERT_HR(S_OK, ConnectSourceToDecoder(graph, second.Path(), chain));
    // The output is connected after the input because its type comes from the stream at the input,
    // which is now mono PCM at 8000 Hz instead of stereo ADPCM.
    ASSERT_HR(S_OK, graph.ConnectDirect(chain.DecoderOutput().Get(), sink->InputPin()));

    // Drops what the first file left behind, which would otherwise be compared with the second
    // file's plan.
    sink->ClearRecords();
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_TRUE(sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    EXPECT_TRUE(SamplesMatchPlan(sink->Samples(), PlanPlayback(second.Bytes(), {}, 1000).buffers));
    LONGLONG duration = 0;
    EXPECT_HR(S_OK, chain.OutputSeeking()->GetDuration(&duration));
    // The second file lasts 5000 / 8000 = 0.625 s, which is 6,250,000 in units of 100 ns. A
    // duration kept from the first connection would differ.
    EXPECT_EQ(PlanPlayback(second.Bytes(), {}, 1).duration, duration);
}

// One file the decoder must turn down, held as its complete bytes. The name becomes the last part
// of the test's name, so it may hold only letters, digits and underscores and must be unique in
// the list.
struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> file;
};

// GoogleTest finds this by argument type when it prints a parameter; without it, a failure would
// show the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Overwrites bytes in place and never lengthens the file, so offset plus the length of bytes must
// stay within it. The view's length decides how much is written: a plain literal is copied without
// its terminating zero.
std::vector<std::uint8_t> WithBytes(std::vector<std::uint8_t> file, std::size_t offset, std::string_view bytes) {
    for (char c : bytes) file[offset++] = static_cast<std::uint8_t>(c);
    return file;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t length) {
    file.resize(length);
    return file;
}

// Most cases start from a valid mono file or header and spoil a single property, so that a refusal
// can be traced to it. The two cut cases are built from the header alone, and the zero count and
// zero rate are written by the normal file maker into an otherwise regular file.
std::vector<RefusedCase> RefusedCases() {
    const HeaderParams valid{.channels = 1, .blockCount = 100};
    return {
        {"WrongMagic", WithBytes(fixtures::MakeRandomFile(valid, 1), 0, "XeWa")},
        {"LowerCaseMagic", WithBytes(fixtures::MakeRandomFile(valid, 1), 0, "seWa")},
        {"SevenChannels", fixtures::MakeRandomFile({.channels = 7, .blockCount = 100}, 1)},
        {"EightBitSamples", fixtures::MakeRandomFile({.channels = 1, .bitsPerSample = 8, .blockCount = 100}, 1)},
        {"BgmStreamSwappedChannelsAndBits",
         WithBytes(
             fixtures::MakeRandomFile({.kind = fixtures::HeaderKind::BgmStream, .channels = 2, .blockCount = 100}, 1),
             45, std::string_view("\x02\x10", 2))},
        {"HeaderOf47Bytes", Cut(fixtures::MakeHeader(valid), 47)},
        {"FourBytesOnly", Cut(fixtures::MakeHeader(valid), 4)},
        {"NoBlocks", fixtures::MakeRandomFile({.channels = 1, .blockCount = 0}, 1)},
        {"NoRate", fixtures::MakeRandomFile({.channels = 1, .sampleRate = 0, .blockCount = 100}, 1)},
    };
}

class RefusedFile : public GraphTest, public ::testing::WithParamInterface<RefusedCase> {};

// The first half checks that a refusal leaves nothing behind: no peer on the input and no type on
// the output. The second half plays a good file through the very same filter object, which would
// fail if the refused header had left any state in it.
TEST_P(RefusedFile, IsRefusedAtConnectionAndLeavesTheDecoderReusable) {
    testsupport::TempFile refused(GetParam().file);
    ASSERT_TRUE(refused.Written());
    PlaybackGraph graph;
    DecoderChain chain;
    // Straight from the module's class factory: hosts may create the filter without COM's registry.
    ASSERT_HR(S_OK, DecoderModule::Instance().CreateFilter(chain.decoder));
    ASSERT_HR(S_OK, graph.Builder()->AddFilter(chain.decoder.Get(), L"Decoder"));
    // Offered our subtype whatever the check bytes say, so the decoder's own header check decides.
    MediaType ours(MEDIATYPE_Stream, MEDIASUBTYPE_NaloSoundStream);
    ComPtr<IBaseFilter> source;
    ASSERT_HR(S_OK, graph.AddFileSource(refused.Path(), ours.Get(), source));
    HRESULT hr = graph.ConnectDirect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), chain.DecoderInput().Get());
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(PeerOf(chain.DecoderInput().Get()));
    // The output type is derived from the header, so with no accepted stream there is nothing to
    // offer.
    std::vector<AM_MEDIA_TYPE*> offered = EnumeratedTypes(chain.DecoderOutput().Get());
    // An expectation rather than an assertion, so that the test goes on to the loop below and
    // frees the types even when some were offered.
    EXPECT_TRUE(offered.empty()) << "the output offers a type without a stream";
    for (AM_MEDIA_TYPE* type : offered) FreeEnumeratedType(type);
    // Takes the refused source out before the next one is added. The chain keeps its decoder, and
    // that is how the second half comes to use the same one.
    ASSERT_HR(S_OK, graph.Builder()->RemoveFilter(source.Get()));

    // The same decoder then takes a good file and plays it whole.
    testsupport::TempFile good(fixtures::MakeRandomFile(PCM_STREAM, 8));
    ComPtr<RecordingSink> sink = RecordingSink::Create(RecordingSink::Role::Renderer);
    ASSERT_HR(S_OK, BuildRecordingChain(graph, good.Path(), sink.Get(), chain));
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_TRUE(sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    EXPECT_TRUE(SamplesMatchPlan(sink->Samples(), PlanPlayback(good.Bytes(), {}, 1000).buffers));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound data that ends before the header says: the missing bytes decode as zeros and
// every buffer keeps its full length and stamps.
struct TruncatedCase {
    const char* name;
    HeaderParams params;
    // Bytes of sound data left after the header, at most the full size; the header still announces
    // every block. For 250 * 30 + 17 = 7517 bytes, the first buffer uses 196 * 30 = 5880, and the
    // cut falls 54 blocks and 17 bytes into the second. For PCM, 4001 bytes are one full buffer of
    // 4000 and half of the next frame.
    std::size_t dataBytesKept;
};

void PrintTo(const TruncatedCase& c, std::ostream* os) { *os << c.name; }

class TruncatedFile : public GraphTest, public ::testing::WithParamInterface<TruncatedCase> {};

// Checks the result in two ways: buffer by buffer against the plan, and as one run of PCM against
// a decode of zero-padded data that knows nothing of buffers.
TEST_P(TruncatedFile, PlaysToTheEndWithTheMissingBytesAsZeros) {
    const TruncatedCase& c = GetParam();
    const fixtures::Bytes whole = fixtures::MakeRandomBlocks(c.params, c.params.blockCount, 21);
    fixtures::Bytes kept(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.dataBytesKept));
    // The header is made from the full parameters but followed by the shortened data, which is
    // what makes the file end early.
    testsupport::TempFile file(fixtures::MakeFile(c.params, kept));
    const PlaybackPlan plan = PlanPlayback(file.Bytes(), {}, 1000);
    ASSERT_TRUE(plan.ends);

    PlaybackGraph graph;
    ComPtr<SampleCapture> capture = SampleCapture::Create();
    DecoderChain chain;
    ASSERT_HR(S_OK, BuildCaptureChain(graph, file.Path(), capture.Get(), chain));
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_HR(S_OK, graph.WaitForCompletion());
    EXPECT_TRUE(SamplesMatchPlan(capture->Samples(), plan.buffers));

    // The same PCM as decoding the data padded with zeros in one piece.
    fixtures::Bytes padded = kept;
    // Brings the data back to the length the header announces, with zeros in place of the bytes
    // that were cut.
    padded.resize(whole.size(), 0);
    std::vector<std::uint8_t> played;
    for (const CapturedSample& sample : capture->Samples())
        played.insert(played.end(), sample.bytes.begin(), sample.bytes.end());
    // Joining the buffers before comparing also covers the borders between them, where decoding
    // has to carry on as if the data were in one piece.
    EXPECT_EQ(fixtures::DecodeAll(c.params, padded), played);
}

// 196 ADPCM blocks of 30 bytes a buffer; 2000 PCM frames of 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedFile,
    ::testing::Values(
        TruncatedCase{"AdpcmMidBlockOfTheSecondBuffer", {.channels = 2, .blockCount = 500}, 250 * 30 + 17},
        TruncatedCase{"AdpcmNoDataAtAll", {.channels = 2, .blockCount = 300}, 0},
        TruncatedCase{
            "PcmMidFrame",
            {.codec = CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 5000},
            4001}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace graphtest
