// The decoder inside Wine's own graph: Wine's async file source in front, Wine's sample
// grabber and null renderer behind, connected pin to pin, run with no clock.
#include <qedit.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

#include "dshowbase/CBaseOutputPin.h"
#include "filter/FilterGuids.h"

#include "tests/support/chain/FilterTest.h"
#include "tests/support/filters/SampleCapture.h"
#include "winsupport/Watchdog.h"
#include "tests/support/graph/WineFilterIds.h"

namespace {

// The bytes of every captured sample in order.
std::vector<std::uint8_t> PcmOf(const std::vector<testsupport::CapturedSample>& samples) {
    std::vector<std::uint8_t> pcm;
    // Joining the bytes drops the sample boundaries, so a comparison doesn't depend on how the
    // decoder splits its output into buffers.
    for (const auto& sample : samples) pcm.insert(pcm.end(), sample.bytes.begin(), sample.bytes.end());
    return pcm;
}

// Holds one graph per test with the decoder already in it. Playing takes three calls in this
// order: ConnectSource, ConnectGrabber, RunToCompletion. A test of the connection alone stops
// before the run.
class WineGraphTest : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(m_Graph.Out())),
                  S_OK);
        CreateDecoder(m_Decoder, m_Codec);
        ASSERT_EQ(m_Graph->AddFilter(m_Decoder.Get(), L"Decoder"), S_OK);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the graph may be null
        // here.
        if (m_Graph) {
            ComPtr<IMediaControl> control;
            m_Graph->QueryInterface(IID_IMediaControl, control.OutVoid());
            // The graph is stopped while its filters are still referenced, so streaming has ended
            // before anything is released.
            if (control) control->Stop();
        }
        m_Reader.Reset();
        m_Decoder.Reset();
        m_Graph.Reset();
        FilterTest::TearDown();
    }

    // Adds Wine's async file source for path and connects it to the decoder's input.
    HRESULT ConnectSource(const std::wstring& path) {
        HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(m_Reader.Out()));
        if (FAILED(hr)) return hr;
        ComPtr<IFileSourceFilter> file;
        m_Reader->QueryInterface(IID_IFileSourceFilter, file.OutVoid());
        if (FAILED(hr = file->Load(path.c_str(), nullptr))) return hr;
        // ConnectDirect works only between filters that are already in the graph. The file is
        // loaded first, so a failed Load leaves the graph without this source.
        if (FAILED(hr = m_Graph->AddFilter(m_Reader.Get(), L"Source"))) return hr;
        // The source detects no subtype for an unregistered file, but takes ours when asked.
        AM_MEDIA_TYPE stream{};
        stream.majortype = MEDIATYPE_Stream;
        stream.subtype = MEDIASUBTYPE_NaloSoundStream;
        stream.formattype = FORMAT_None;
        // ConnectDirect puts no converter in between, so the result is the answer of these two
        // pins alone. The objects returned by Pin live until the end of the full expression, which
        // keeps the raw pointers valid during the call.
        return m_Graph->ConnectDirect(Pin(m_Reader.Get(), 0).Get(), Pin(m_Decoder.Get(), 0).Get(), &stream);
    }

    // Adds the sample grabber (capturing into m_Capture) and the null renderer behind it.
    void ConnectGrabber() {
        // The ASSERT macros need a function returning void. ConnectSource hands back its HRESULT
        // instead, because some tests expect it to fail.
        ASSERT_EQ(CoCreateInstance(testsupport::CLSID_SampleGrabberFilter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, reinterpret_cast<void**>(m_Grabber.Out())),
                  S_OK);
        ComPtr<ISampleGrabber> grabber;
        ASSERT_EQ(m_Grabber->QueryInterface(__uuidof(ISampleGrabber), reinterpret_cast<void**>(grabber.Out())), S_OK);
        // Method 0 selects SampleCB, which receives the media sample itself with its stamps and
        // discontinuity flag; BufferCB would get only a time and the bytes.
        ASSERT_EQ(grabber->SetCallback(m_Capture.Get(), 0), S_OK);
        ASSERT_EQ(CoCreateInstance(testsupport::CLSID_NullRendererFilter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, reinterpret_cast<void**>(m_Renderer.Out())),
                  S_OK);
        ASSERT_EQ(m_Graph->AddFilter(m_Grabber.Get(), L"Grabber"), S_OK);
        ASSERT_EQ(m_Graph->AddFilter(m_Renderer.Get(), L"Renderer"), S_OK);
        // Pin 0 is the input and pin 1 the output, on the decoder as on the grabber. The decoder's
        // side is joined first, so the grabber's input type is settled before its output meets the
        // renderer.
        ASSERT_EQ(m_Graph->ConnectDirect(Pin(m_Decoder.Get(), 1).Get(), Pin(m_Grabber.Get(), 0).Get(), nullptr), S_OK);
        ASSERT_EQ(m_Graph->ConnectDirect(Pin(m_Grabber.Get(), 1).Get(), Pin(m_Renderer.Get(), 0).Get(), nullptr), S_OK);
    }

    // Runs the graph as fast as it goes and waits for EC_COMPLETE; false at the deadline.
    bool RunToCompletion(DWORD milliseconds) {
        ComPtr<IMediaFilter> mediaFilter;
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        m_Graph->QueryInterface(IID_IMediaFilter, mediaFilter.OutVoid());
        m_Graph->QueryInterface(IID_IMediaControl, control.OutVoid());
        m_Graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.Out()));
        // Without a clock nothing waits for a sample's presentation time. This has to happen
        // before Run, as a clock can't be changed on a running graph.
        mediaFilter->SetSyncSource(nullptr);
        // The loop below checks its deadline only between calls and can't interrupt one that
        // hangs. The watchdog gets ten seconds more, 30000 ms for a 20000 ms run, so an ordinary
        // timeout returns false first.
        winsupport::Watchdog watchdog("graph run", std::chrono::milliseconds(milliseconds + 10000));
        if (FAILED(control->Run())) return false;
        DWORD started = GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms.
        while (GetTickCount() - started < milliseconds) {
            long code = 0;
            LONG_PTR param1 = 0, param2 = 0;
            // E_ABORT can come early, right after the queue empties: keep waiting to our deadline.
            if (events->GetEvent(&code, &param1, &param2, 100) == S_OK) {
                // Event parameters can own memory, so they are freed for every event received, not
                // just the awaited one. The code was passed by value and can still be compared
                // afterwards.
                events->FreeEventParams(code, param1, param2);
                if (code == EC_COMPLETE) {
                    // EC_COMPLETE doesn't stop a graph; it stays running until told otherwise.
                    control->Stop();
                    return true;
                }
            }
        }
        control->Stop();
        return false;
    }

    ComPtr<IGraphBuilder> m_Graph;
    ComPtr<IBaseFilter> m_Decoder;
    // A raw pointer that the fixture never releases. TearDown resets m_Decoder but leaves this as
    // it was, so it must not be used after that.
    NaloAudioCodec* m_Codec = nullptr;
    ComPtr<IBaseFilter> m_Reader;
    ComPtr<IBaseFilter> m_Grabber;
    ComPtr<IBaseFilter> m_Renderer;
    testsupport::ComPtr<testsupport::SampleCapture> m_Capture = testsupport::SampleCapture::Create();
};

struct PlayCase {
    // Used as the temp file's suffix, as the source of the test's name and in failure messages.
    const char* name;
    fixtures::HeaderParams stream;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlayCase; without it a failure would print raw bytes.
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class WineGraphPlayTest : public WineGraphTest, public ::testing::WithParamInterface<PlayCase> {};

// Two and a half buffers.
fixtures::HeaderParams Pcm16Mono() { return Pcm16At8k(1, 5000); }

fixtures::HeaderParams BgmSixChannels() {
    fixtures::HeaderParams params;
    params.kind = fixtures::HeaderKind::BgmStream;
    params.channels = 6;
    params.sampleRate = 11025;
    params.blockCount = 250;
    return params;
}

TEST_P(WineGraphPlayTest, CapturedPcmIsTheCoreDecodersOutput) {
    const fixtures::HeaderParams& stream = GetParam().stream;
    std::vector<std::uint8_t> file = fixtures::MakeRandomFile(stream, 11);
    TempFile temp(file, std::string("-") + GetParam().name);
    ASSERT_EQ(ConnectSource(temp.Path()), S_OK);
    ConnectGrabber();
    ASSERT_TRUE(RunToCompletion(20000));

    // The expected output is decoded from the sound data alone, so the header is cut off at
    // dataOffset.
    std::vector<std::uint8_t> data(file.begin() + stream.dataOffset, file.end());
    EXPECT_EQ(PcmOf(m_Capture->Samples()), fixtures::DecodeAll(stream, data));
    auto samples = m_Capture->Samples();
    // Fatal on purpose, since front() on an empty vector is undefined.
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples.front().discontinuity);
    EXPECT_EQ(samples.front().start, 0);
    // Stamps must join without gap or overlap: a quarter-second buffer from 0 stops at 2500000
    // (100 ns units), and the next must start exactly there.
    for (size_t i = 1; i < samples.size(); ++i) EXPECT_EQ(samples[i].start, samples[i - 1].stop) << i;
}

INSTANTIATE_TEST_SUITE_P(Streams, WineGraphPlayTest,
                         ::testing::Values(PlayCase{"adpcm_stereo.sew", SmallAdpcmStream()},
                                           PlayCase{"pcm16_mono.sew", Pcm16Mono()},
                                           PlayCase{"adpcm_6ch.bgm", BgmSixChannels()}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Test names may hold only letters, digits and underscores, so
                             // adpcm_stereo.sew becomes adpcm_stereo_sew. The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Wine's sample grabber has no allocator of its own: the decoder's output brings one.
TEST_F(WineGraphTest, OutputBringsItsOwnAllocatorToAPeerWithout) {
    TempFile temp(fixtures::MakeRandomFile(Pcm16Mono(), 2), "-allocator.sew");
    ASSERT_EQ(ConnectSource(temp.Path()), S_OK);
    ConnectGrabber();
    // The allocator is settled while the pins connect, so its properties can be read without
    // running the graph.
    auto* output = static_cast<CBaseOutputPin*>(m_Codec->GetPin(1));
    ASSERT_NE(output->Allocator(), nullptr);
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(output->Allocator()->GetProperties(&actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 1);
    // 8000 / 4 = 2000 samples of 2 bytes each; the 5000 samples of Pcm16Mono therefore fill two
    // and a half such buffers.
    EXPECT_EQ(actual.cbBuffer, 4000);  // a quarter second of 8000 Hz mono
    EXPECT_EQ(actual.cbAlign, 512);
}

// The file source offers our subtype for any file; reading the header is what decides.
TEST_F(WineGraphTest, FilesThatAreNotOursAreRefusedAtConnection) {
    std::vector<std::uint8_t> good = fixtures::MakeRandomFile(SmallAdpcmStream(), 4);
    std::vector<std::uint8_t> wrongMagic = good;
    wrongMagic[0] = 'Z';
    fixtures::HeaderParams invalid = SmallAdpcmStream();
    invalid.channels = 7;
    fixtures::HeaderParams noBlocks = SmallAdpcmStream();
    noBlocks.blockCount = 0;
    // Each file has one defect. The short one keeps 47 bytes, one less than the 48-byte header,
    // and the last has a header announcing zero blocks with no data after it.
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"wrong_magic.sew", wrongMagic},
        {"invalid.sew", fixtures::MakeRandomFile(invalid, 4)},
        {"short_header.sew", std::vector<std::uint8_t>(good.begin(), good.begin() + 47)},
        {"no_blocks.sew", fixtures::MakeFile(noBlocks, {})},
    };
    // All files go to the same decoder, so a refusal must also leave it able to judge the next
    // one.
    for (const auto& [name, bytes] : files) {
        TempFile temp(bytes, std::string("-") + name);
        EXPECT_TRUE(FAILED(ConnectSource(temp.Path()))) << name;
        ComPtr<IPin> peer;
        EXPECT_EQ(Pin(m_Decoder.Get(), 0)->ConnectedTo(peer.Out()), VFW_E_NOT_CONNECTED) << name;
        // A refused header must leave nothing behind in the engine.
        EXPECT_EQ(m_Codec->Engine().Descriptor().blockCount, 0u) << name;
        // ConnectSource adds a new source each time, so this one is taken out before the next
        // round.
        EXPECT_EQ(m_Graph->RemoveFilter(m_Reader.Get()), S_OK);
    }
}

}  // namespace
