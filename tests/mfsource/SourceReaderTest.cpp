// The module's media source through Wine's source reader, found by the resolver from the
// registration: the whole PCM of a file byte for byte as the decoder filter plays it (the
// playback plan), with its stamps and marks, the duration, seeks, the end of the stream,
// the float type, the asynchronous mode, and files the source refuses.
#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>

#include <cstring>
#include <optional>
#include <string>

#include "fixtures/SoundFixtures.h"
#include "tests/mfsource/MfTestSupport.h"
#include "tests/support/common/Limits.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/graph/PredictingBlocks.h"
#include "winsupport/Watchdog.h"

namespace mftest {
namespace {

using fixtures::HeaderKind;
using fixtures::HeaderParams;
using graphtest::PlanPlayback;
using graphtest::PlanSettings;
using sound::CODEC_PCM16;

// Reads generated files through a source reader and compares what arrives with the playback plan
// for the same bytes. The tests that play a file put the loop settings in place before they create
// the reader, and give the plan the same count, so both sides describe the same playback. Reader,
// Seek and Refused are fixtures with a case table each, for whole reads, positions and files that
// must not open. The asynchronous test uses AsyncCallback instead of ReadAll: each callback stores
// its bytes and requests the next sample, until the end or a failure signals the waiting test.
struct ReaderCase {
    const char* name;
    HeaderParams params;
    std::optional<int> loopCount;  // the user's "LoopCount", as decimal text
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The resolver can go by a file's extension, so the name is chosen to fit the header kind.
const char* SuffixOf(const HeaderParams& params) { return params.kind == HeaderKind::BgmStream ? ".bgm" : ".sew"; }

// Without a count the setting is left out altogether and not written as "0"; a count of 2 becomes
// the text "2". The tests plan the missing count as 0, so these cases also check the default.
graphtest::LoopSettings AsRegistryText(const ReaderCase& c) {
    graphtest::LoopSettings settings;
    if (c.loopCount) settings.loopCount = std::to_string(*c.loopCount);
    return settings;
}

class Reader : public MfTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(Reader, ReadsTheWholePlannedPcm) {
    const ReaderCase& c = GetParam();
    graphtest::ScopedLoopSettings settings(AsRegistryText(c));
    testsupport::TempFile file(graphtest::WithPredictionInEveryBlock(fixtures::MakeRandomFile(c.params, 2027)),
                               SuffixOf(c.params));
    ASSERT_TRUE(file.Written());
    // The ceiling of 100000 buffers is also ReadAll's default, so neither side is cut short before
    // the other.
    const auto plan = PlanPlayback(file.Bytes(), PlanSettings{c.loopCount.value_or(0), false}, 100000);
    // A plan that did not end would leave the read with no end to reach and the comparison with no
    // whole to compare.
    ASSERT_TRUE(plan.accepted && plan.ends);

    ComPtr<IMFSourceReader> reader;
    ASSERT_HR(S_OK, CreateReader(file.Path(), reader));
    EXPECT_EQ(plan.duration, Duration(reader.Get()));
    const ReadResult read = ReadAll(reader.Get());
    ASSERT_HR(S_OK, read.hr);
    EXPECT_TRUE(read.endOfStream);
    // ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(plan.buffers.size(), read.samples.size());
    EXPECT_TRUE(graphtest::ConcatenatedPcm(plan.buffers) == read.Concatenated());
    for (std::size_t i = 0; i < read.samples.size(); ++i) {
        EXPECT_EQ(plan.buffers[i].start, read.samples[i].time) << "sample " << i;
        // The plan keeps a start and a stop, the reader's sample a start and a length.
        EXPECT_EQ(plan.buffers[i].stop - plan.buffers[i].start, read.samples[i].duration) << "sample " << i;
        EXPECT_EQ(plan.buffers[i].discontinuity, read.samples[i].discontinuity) << "sample " << i;
    }
    // After the end the reader keeps answering the end.
    DWORD flags = 0;
    LONGLONG time = 0;
    ComPtr<IMFSample> sample;
    // The synchronous ReadSample blocks until it has an answer, so a reader that gave none after
    // the end would hang the test.
    winsupport::Watchdog watchdog("a read after the end", graphtest::STATE_CHANGE_LIMIT);
    ASSERT_HR(S_OK, reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, sample.Out()));
    EXPECT_TRUE(flags & MF_SOURCE_READERF_ENDOFSTREAM);
}

TEST_P(Reader, FloatTypeGivesTheSameSamplesScaled) {
    const ReaderCase& c = GetParam();
    graphtest::ScopedLoopSettings settings(AsRegistryText(c));
    testsupport::TempFile file(fixtures::MakeRandomFile(c.params, 99), SuffixOf(c.params));
    const auto plan = PlanPlayback(file.Bytes(), PlanSettings{c.loopCount.value_or(0), false}, 100000);
    ASSERT_TRUE(plan.accepted && plan.ends);

    ComPtr<IMFSourceReader> reader;
    ASSERT_HR(S_OK, CreateReader(file.Path(), reader));
    // Chosen before the first read, so that the whole stream arrives as float.
    ASSERT_HR(S_OK, SelectType(reader.Get(), MFAudioFormat_Float));
    const ReadResult read = ReadAll(reader.Get());
    ASSERT_HR(S_OK, read.hr);
    const std::vector<std::uint8_t> pcm = graphtest::ConcatenatedPcm(plan.buffers);
    const std::vector<std::uint8_t> floats = read.Concatenated();
    // Each 2-byte sample becomes a 4-byte float, hence twice the bytes. The loop below relies on
    // this for its offsets.
    ASSERT_EQ(pcm.size() * 2, floats.size());
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        // The low byte comes first. The bytes 00 80 make 0x8000, which as a signed 16-bit value is
        // -32768 and scales to -1.0.
        const auto value = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        float got = 0;
        // Copied out because a byte vector may not be read through a float pointer.
        std::memcpy(&got, floats.data() + 4 * i, sizeof got);
        // Exact equality is fair here: a 16-bit integer fits a float without loss, and dividing by
        // a power of two adds no rounding. 16384 gives exactly 0.5. ASSERT stops at the first
        // mismatch instead of reporting one for each sample.
        ASSERT_EQ(static_cast<float>(value) / 32768.0f, got) << "sample " << i;
    }
}

// The last field counts the repeats, not the passes: 1 plays the loop twice and 2 three times,
// while {} leaves the setting out.
const ReaderCase READER_CASES[] = {
    {"SeWaveAdpcmMono", {.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300}, {}},
    {"SeWaveAdpcmStereoLoopPlayedTwice", {.channels = 2, .blockCount = 500, .loopStart = 150}, 1},
    {"SeWaveAdpcmSixChannels", {.channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 100}, {}},
    {"BgmStreamAdpcmLoopPlayedThrice",
     {.kind = HeaderKind::BgmStream, .channels = 2, .blockCount = 300, .loopStart = 250},
     2},
    {"BgmStreamPcmStereo",
     {.kind = HeaderKind::BgmStream,
      .codec = CODEC_PCM16,
      .channels = 2,
      .samplesPerBlock = 1,
      .sampleRate = 11025,
      .blockCount = 6000},
     {}},
    {"SeWavePcmThreeChannels",
     {.codec = CODEC_PCM16, .channels = 3, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 3000},
     {}},
    {"BgmStreamPcmFiveChannelsWholeStreamTwice",
     {.kind = HeaderKind::BgmStream,
      .codec = CODEC_PCM16,
      .channels = 5,
      .samplesPerBlock = 1,
      .sampleRate = 12000,
      .blockCount = 3500},
     1},
};

INSTANTIATE_TEST_SUITE_P(Files, Reader, ::testing::ValuesIn(READER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A seek lands where the filter's seek to the same time lands: the same first buffer, its
// time the seek's plus the filter's stamp within the new segment.
struct SeekCase {
    const char* name;
    HeaderParams params;
    // Written to the settings even when it is 0, unlike the optional count of ReaderCase.
    int loopCount;
    LONGLONG position;
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class Seek : public MfTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seek, LandsOnTheFiltersSample) {
    const SeekCase& c = GetParam();
    graphtest::LoopSettings loop;
    loop.loopCount = std::to_string(c.loopCount);
    graphtest::ScopedLoopSettings settings(loop);
    testsupport::TempFile file(fixtures::MakeRandomFile(c.params, 5), SuffixOf(c.params));
    // Planned from the seek position, so its first buffer is the one the reader should deliver
    // first after the seek.
    const auto plan = PlanPlayback(file.Bytes(), PlanSettings{c.loopCount, false}, 3, c.position);
    ASSERT_TRUE(plan.accepted);
    ASSERT_GE(plan.buffers.size(), 2u) << "the case must leave two buffers after its seek";

    ComPtr<IMFSourceReader> reader;
    ASSERT_HR(S_OK, CreateReader(file.Path(), reader));
    // A first read starts the source; the seek then comes while it runs.
    ASSERT_EQ(1u, ReadAll(reader.Get(), 1).samples.size());
    PROPVARIANT position;
    PropVariantInit(&position);
    // The reader takes a position as VT_I8 in units of 100 ns; GUID_NULL names that time format.
    position.vt = VT_I8;
    position.hVal.QuadPart = c.position;
    ASSERT_HR(S_OK, reader->SetCurrentPosition(GUID_NULL, position));
    const ReadResult read = ReadAll(reader.Get(), 2);
    ASSERT_HR(S_OK, read.hr);
    ASSERT_EQ(2u, read.samples.size());
    // The plan's stamps count from the seek: a first buffer planned at 0 after a seek to 3'333'333
    // is expected at 3'333'333.
    EXPECT_EQ(c.position + plan.buffers[0].start, read.samples[0].time);
    // The jump breaks the run of samples, so the first one after it must be marked.
    EXPECT_TRUE(read.samples[0].discontinuity);
    EXPECT_TRUE(plan.buffers[0].pcm == read.samples[0].bytes);
    // The second buffer shows that playback goes on correctly from the new position, and not just
    // that the first buffer was right.
    EXPECT_TRUE(plan.buffers[1].pcm == read.samples[1].bytes);
}

// The 12'345'678 is 1.2345678 s, which at 11025 Hz is about frame 13611.1, so that seek falls
// between two frames.
const SeekCase SEEK_CASES[] = {
    {"AdpcmIntoTheFirstPass", {.channels = 2, .blockCount = 500, .loopStart = 100}, 0, 3'333'333},
    {"AdpcmIntoTheSecondPass", {.channels = 2, .blockCount = 500, .loopStart = 100}, 1, 7'000'000},
    {"PcmBetweenFrames",
     {.codec = CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 11025, .blockCount = 20000},
     0,
     12'345'678},
    {"BackToTheStart", {.kind = HeaderKind::BgmStream, .channels = 1, .blockCount = 400}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Positions, Seek, ::testing::ValuesIn(SEEK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The asynchronous reader: every sample arrives through the callback, then the end.
class AsyncCallback final : public IMFSourceReaderCallback {
public:
    // Manual-reset events, not signalled at first. Once set they stay set, so a signal that comes
    // before the test starts waiting is not lost.
    AsyncCallback()
        : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_flushed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~AsyncCallback() {
        CloseHandle(m_done);
        CloseHandle(m_flushed);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IMFSourceReaderCallback) {
            *ppv = static_cast<IMFSourceReaderCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG, IMFSample* sample) override {
        // The end and a failure both stop the chain of requests. `m_ended` tells them apart, since
        // a failure without the end flag leaves it false.
        if (FAILED(status) || (flags & MF_SOURCE_READERF_ENDOFSTREAM)) {
            // The results are stored before the event is set, because the test reads them as soon
            // as its wait returns.
            m_status = status;
            m_ended = (flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0;
            SetEvent(m_done);
            return S_OK;
        }
        // A callback may come without a sample; it adds no bytes but still goes on to the next
        // request.
        if (sample) {
            ComPtr<IMFMediaBuffer> buffer;
            // Joins the sample's buffers into one, so a single lock reaches all its bytes. A
            // failure here or in the lock skips the bytes, which then shows when the PCM is
            // compared.
            if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.Out()))) {
                BYTE* data = nullptr;
                DWORD length = 0;
                if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
                    // Copied before Unlock, after which the pointer is no longer valid.
                    m_pcm.insert(m_pcm.end(), data, data + length);
                    buffer->Unlock();
                }
            }
        }
        // The next request from the callback itself, as applications do.
        const HRESULT hr =
            m_reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, nullptr, nullptr, nullptr);
        // A refused request brings no further callback, so the test's wait has to be ended from
        // here.
        if (FAILED(hr)) {
            m_status = hr;
            SetEvent(m_done);
        }
        return S_OK;
    }
    STDMETHODIMP OnFlush(DWORD) override {
        SetEvent(m_flushed);
        return S_OK;
    }
    STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

    // Not counted: the test owns the reader. It must be set before the first request, because
    // OnReadSample uses it without a check.
    IMFSourceReader* m_reader = nullptr;
    HANDLE m_done;
    HANDLE m_flushed;
    HRESULT m_status = S_OK;
    bool m_ended = false;
    // Needs no lock: the next request goes out only after the bytes are appended, and the test
    // reads them once `m_done` is set.
    std::vector<std::uint8_t> m_pcm;
};

TEST_F(MfTest, AsynchronousReaderDeliversTheSamePcm) {
    graphtest::ScopedLoopSettings settings;
    const HeaderParams params{.channels = 2, .blockCount = 400, .loopStart = 50};
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 31), ".sew");
    const auto plan = PlanPlayback(file.Bytes(), PlanSettings{}, 100000);

    // Declared before the attributes and the reader, so it is destroyed after them. Its fixed
    // reference counts keep nothing alive, so this order has to.
    AsyncCallback callback;
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(S_OK, MFCreateAttributes(attributes.Out(), 1));
    ASSERT_HR(S_OK, attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, &callback));
    ComPtr<IMFSourceReader> reader;
    ASSERT_HR(S_OK, CreateReader(file.Path(), reader, attributes.Get()));
    callback.m_reader = reader.Get();
    // Starts the chain; the callback makes the later requests. In asynchronous mode the output
    // pointers must be null, as the results go to OnReadSample.
    ASSERT_HR(S_OK, reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(callback.m_done, graphtest::PLAYBACK_LIMIT.count()));
    // Checked along with the end flag, because the event is also set when a read or a request
    // fails.
    EXPECT_HR(S_OK, callback.m_status);
    EXPECT_TRUE(callback.m_ended);
    EXPECT_TRUE(graphtest::ConcatenatedPcm(plan.buffers) == callback.m_pcm);
    // Wine 8's reader still uses itself after the callback that reported the end returns, on
    // its own queue: released at once, it is freed under that worker, which then crashes. A
    // flush runs on the same queue after it, so its callback marks the reader idle.
    ASSERT_HR(S_OK, reader->Flush(MF_SOURCE_READER_ALL_STREAMS));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(callback.m_flushed, graphtest::STATE_CHANGE_LIMIT.count()));
    reader.Reset();
}

// Files the source refuses, as the filter refuses them: the resolver fails, nothing crashes.
struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* suffix;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public MfTest, public ::testing::WithParamInterface<RefusedCase> {};

// Any failure will do; the exact code is not part of what is tested.
TEST_P(Refused, ReaderCannotBeCreated) {
    const RefusedCase& c = GetParam();
    testsupport::TempFile file(c.bytes, c.suffix);
    ComPtr<IMFSourceReader> reader;
    EXPECT_TRUE(FAILED(CreateReader(file.Path(), reader)));
}

// The terminating null is left out: "abc" gives a file of 3 bytes.
std::vector<std::uint8_t> Text(const char* text) { return std::vector<std::uint8_t>(text, text + std::strlen(text)); }

// The suffixes are those of real sound files, so the refusal has to come from the contents. Some
// have no usable header; others have one whose values rule it out, such as no blocks, a rate of 0
// or seven channels.
const RefusedCase REFUSED_CASES[] = {
    {"TextFile", Text("not a sound file at all, only words"), ".sew"},
    {"EmptyFile", {}, ".bgm"},
    {"HeaderOnlyNoBlocks", fixtures::MakeHeader({.blockCount = 0}), ".sew"},
    {"TruncatedHeader", Text("SeWave\0\0"), ".sew"},
    {"NoRate", fixtures::MakeRandomFile({.sampleRate = 0, .blockCount = 10}, 1), ".sew"},
    {"SevenChannels", fixtures::MakeRandomFile({.channels = 7, .blockCount = 10}, 1), ".bgm"},
};

INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(REFUSED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mftest
