// Pipelines run to their end with a deadline on every wait, what they gave collected, and
// the reference bytes of the same file from the nalodec tool.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/SoundFixtures.h"

namespace gsttest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::chrono::seconds DEADLINE{20};

// The element's loop properties, set wherever a bin makes one.
struct LoopProperties {
    int loopCount = 0;
    bool forceLoop = false;
};

// How a file reaches the element.
enum class Route {
    DecodebinPull,  // filesrc ! decodebin
    DecodebinPush,  // fdsrc ! decodebin: only pushed bytes
    Playbin,        // playbin with its URI
    Direct,         // filesrc ! naloaudiodec
    DirectPush,     // fdsrc ! naloaudiodec, the fd a regular file: upstream seeks in bytes
    DirectPipe,     // fdsrc ! naloaudiodec, the fd a socket fed by a thread: upstream cannot seek
    DirectQueued,   // filesrc ! queue ! naloaudiodec: pushed, and from the start on every run
};
const char* RouteName(Route route);

// What a run ended with and what it gave.
struct RunResult {
    Bytes pcm;
    std::vector<GstClockTime> stamps;  // each buffer's PTS
    GstCaps* caps = nullptr;           // of the first sample (owned)
    bool eos = false;
    bool timedOut = false;
    std::string error;    // the first error message's text and debug, if any
    std::string warning;  // the first warning's
    RunResult() = default;
    RunResult(RunResult&& other) noexcept;
    RunResult& operator=(RunResult&& other) = delete;
    RunResult(const RunResult&) = delete;
    ~RunResult();
};

// A pipeline ending in an appsink named "sink", built for a route and a file.
class TestPipeline {
public:
    TestPipeline(Route route, const std::string& path, LoopProperties loop = {});
    ~TestPipeline();
    TestPipeline(const TestPipeline&) = delete;
    TestPipeline& operator=(const TestPipeline&) = delete;

    GstElement* Pipeline() const { return m_Pipeline; }
    // Sets a state and waits for it (with the deadline); false when it failed or timed out.
    bool SetState(GstState state);
    // Waits for the first sample (preroll) in PAUSED; false on error, EOS or timeout.
    bool Preroll();
    // Plays and collects until EOS, an error or maxBytes (then stops early).
    RunResult Collect(std::size_t maxBytes = SIZE_MAX);
    // The next bus message of these types within the deadline, or none (owned by caller).
    GstMessage* WaitMessage(GstMessageType types);

private:
    GstElement* m_Pipeline = nullptr;
    GstElement* m_Sink = nullptr;
    int m_Fd = -1;
    int m_WriterFd = -1;  // the socket's other end, for DirectPipe
    std::thread m_Writer;
};

// The whole run of a file through a route.
RunResult RunToEnd(Route route, const std::string& path, LoopProperties loop = {});

// The PCM bytes of `nalodec decode path` with these extra options (the data chunk of its WAV).
Bytes ToolPcm(const std::string& path, const std::vector<std::string>& options);
std::vector<std::string> ToolLoopOptions(const LoopProperties& loop);

// A folder of the test's own for its files, emptied on each run.
std::string ScratchPath(const std::string& name);
// Writes bytes to ScratchPath(name) and gives that path.
std::string WriteScratch(const std::string& name, const Bytes& bytes);

// A bytes-for-frames helper: the frames' slice of pcm, channels * 2 bytes each.
Bytes Frames(const Bytes& pcm, std::uint64_t first, std::uint64_t count, unsigned channels);

}  // namespace gsttest
