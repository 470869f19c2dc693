// The module built with the filter's stage counters: it plays as the plain module does,
// buffer for buffer, and counts each stage of its worker as often as the worker goes
// through it; the plain module has no counters to give.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <numeric>
#include <optional>
#include <string>

#include "filter/FilterGuids.h"
#include "filter/StageCounters.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/common/WindowsPath.h"
#include "tests/support/filters/RecordingSink.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/DecoderModule.h"
#include "tests/support/graph/GraphChains.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/graph/PlanComparison.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/graph/PlaybackPlan.h"

#ifndef NALO_COUNTED_MODULE_PATH
#error "NALO_COUNTED_MODULE_PATH must name the module built with stage counters"
#endif

namespace graphtest {
namespace {

using fixtures::HeaderParams;
using stagecounters::Stage;
using stagecounters::StageTotals;

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// A filter straight from the counted module's class factory; the module stays loaded.
HRESULT CreateCountedFilter(ComPtr<IBaseFilter>& filter) {
    // The function-local static loads the module on the first call and later cases reuse the
    // handle. Nothing frees it, so a filter's code cannot be unmapped while a reference to it
    // remains.
    static const HMODULE module = LoadLibraryW(testsupport::WindowsPathOf(NALO_COUNTED_MODULE_PATH).c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    // Calling the export directly needs no registration of the module, and ensures the filter
    // comes from this file and not from a registered one.
    auto getClassObject =
        reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) return E_NOTIMPL;
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_NaloAudioCodec, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
}

// A failed QueryInterface is returned as it is, before totals is touched. The size is a parameter
// so that a test can pass a wrong one.
HRESULT TotalsOf(IBaseFilter* filter, StageTotals& totals, ULONG bytes = sizeof(StageTotals)) {
    ComPtr<INaloStageCounters> counters;
    HRESULT hr = filter->QueryInterface(IID_INaloStageCounters, counters.OutVoid());
    if (FAILED(hr)) return hr;
    return counters->GetStageTotals(&totals, bytes);
}

// The enumerator's value is the index into laps.
std::uint64_t Laps(const StageTotals& totals, Stage stage) { return totals.laps[static_cast<int>(stage)]; }

struct CountedCase {
    const char* name;
    HeaderParams params;
    // The sink keeps this sample a while, so the worker waits for its one buffer.
    std::optional<std::size_t> keptSample;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes.
void PrintTo(const CountedCase& c, std::ostream* os) { *os << c.name; }

const CountedCase COUNTED_CASES[] = {
    {"AdpcmStereoWithALoopPoint", {.channels = 2, .blockCount = 500, .loopStart = 150}, {}},
    {"Pcm",
     {.codec = sound::CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 5000},
     {}},
    {"AdpcmWhileTheSinkKeepsABuffer", {.channels = 2, .blockCount = 500}, 1},
};

class CountedModule : public GraphTest, public ::testing::WithParamInterface<CountedCase> {};

TEST_P(CountedModule, PlaysThePlannedBuffersAndCountsEachStage) {
    const CountedCase& c = GetParam();
    testsupport::TempFile file(fixtures::MakeRandomFile(c.params, 31));
    ASSERT_TRUE(file.Written());
    // The plan gives both the expected samples and the buffer count that the stage counts are
    // checked against. It must end, since the test waits for end of stream.
    const PlaybackPlan plan = PlanPlayback(file.Bytes(), {}, 1000);
    ASSERT_TRUE(plan.accepted && plan.ends);

    PlaybackGraph graph;
    DecoderChain chain;
    // The decoder is put in the chain and the graph before the rest is built. The counters are
    // read through chain.decoder later, so it has to remain this filter.
    ASSERT_HR(S_OK, CreateCountedFilter(chain.decoder));
    ASSERT_HR(S_OK, graph.Builder()->AddFilter(chain.decoder.Get(), L"Counted decoder"));
    ComPtr<RecordingSink> sink = RecordingSink::Create(RecordingSink::Role::Renderer);
    sink->KeepBytes(true);
    // Scripted before Run, or the sample could pass before the sink knows to keep it.
    if (c.keptSample) sink->Script(*c.keptSample, RecordingSink::Action::KeepUntilLetGo);
    ASSERT_HR(S_OK, BuildRecordingChain(graph, file.Path(), sink.Get(), chain));
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    StageTotals totals;
    // Totals are refused until the graph has stopped, so the real reading comes after Stop.
    EXPECT_HR(VFW_E_NOT_STOPPED, TotalsOf(chain.decoder.Get(), totals));
    if (c.keptSample) {
        // Once the sink has the sample, the pause gives the worker time to find its buffer taken
        // at least once. LetGo must precede the wait for the end, because the worker needs that
        // buffer to go on.
        ASSERT_TRUE(sink->WaitUntilScriptTaken(PLAYBACK_LIMIT));
        Sleep(50);  // the worker asks for the buffer again and again meanwhile
        sink->LetGo();
    }
    ASSERT_TRUE(sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    ASSERT_HR(S_OK, graph.Stop());
    EXPECT_TRUE(SamplesMatchPlan(sink->Samples(), plan.buffers));

    // Asked after Stop, so that the refusal concerns the size, one byte short, and not the running
    // state.
    EXPECT_HR(E_INVALIDARG, TotalsOf(chain.decoder.Get(), totals, sizeof totals - 1));
    ASSERT_HR(S_OK, TotalsOf(chain.decoder.Get(), totals));
    const std::uint64_t buffers = plan.buffers.size();
    EXPECT_NE(totals.frequency, 0u);
    EXPECT_EQ(totals.streams, 1u);
    EXPECT_EQ(totals.workerThreads, 1u);
    for (Stage stage : {Stage::STOP_QUERY, Stage::SYNC_READ, Stage::DECODE, Stage::DELIVER, Stage::RELEASE})
        EXPECT_EQ(Laps(totals, stage), buffers) << "stage " << static_cast<int>(stage);
    EXPECT_EQ(Laps(totals, Stage::SAMPLE), 3 * buffers) << "length, pointer and times of each buffer";
    EXPECT_EQ(Laps(totals, Stage::END_OF_STREAM), 1u);
    // Each failed request adds one lap to both GET_BUFFER and BUFFER_WAIT: 4 buffers with 3 waits
    // make 7 requests. The number of waits depends on timing, so only their relation is checked.
    if (c.keptSample) {
        EXPECT_GT(Laps(totals, Stage::BUFFER_WAIT), 0u);
        EXPECT_EQ(Laps(totals, Stage::GET_BUFFER), buffers + Laps(totals, Stage::BUFFER_WAIT));
    } else {
        EXPECT_EQ(Laps(totals, Stage::GET_BUFFER), buffers);
    }
    // Every reading of the clock but a stream's first ends one stage.
    const std::uint64_t laps = std::accumulate(std::begin(totals.laps), std::end(totals.laps), std::uint64_t{0});
    // The sum takes in the whole array, so a lap in a stage not checked by name above counts too.
    EXPECT_EQ(totals.clockReads, laps + totals.streams);
}

// The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Streams, CountedModule, ::testing::ValuesIn(COUNTED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using PlainModule = GraphTest;

// The E_NOINTERFACE comes from the QueryInterface inside TotalsOf.
TEST_F(PlainModule, HasNoStageCounters) {
    ComPtr<IBaseFilter> decoder;
    ASSERT_HR(S_OK, DecoderModule::Instance().CreateFilter(decoder));
    StageTotals totals;
    EXPECT_HR(E_NOINTERFACE, TotalsOf(decoder.Get(), totals));
}

}  // namespace
}  // namespace graphtest
