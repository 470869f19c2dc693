/*
 * Builds a GStreamer pipeline that carries a file to an appsink over a chosen route, runs it and
 * gathers samples, stamps and messages into a RunResult; reference PCM comes from running the
 * nalodec tool on the same file. The TestPipeline constructor opens a descriptor where the route
 * needs one, parses a launch line and sees that the loop properties reach the decoder element.
 * Collect then alternates between draining the bus and pulling samples until something ends the
 * run. Teardown order matters: pipeline first, then the reading descriptor, then the writer
 * thread.
 */
#include "tests/gstreamer/GstTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "tests/tools/ProcessRunner.h"

namespace gsttest {
namespace {

GstClockTime Nanoseconds(std::chrono::seconds s) { return static_cast<GstClockTime>(s.count()) * GST_SECOND; }

// Serves both as the "deep-element-added" handler and as a plain call from the constructor, which
// passes null bins. It matches on the factory's name, not the element's, so it finds the decoder
// whatever name a bin gives it.
void SetLoopProperties(GstBin*, GstBin*, GstElement* element, gpointer data) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr || std::string(GST_OBJECT_NAME(factory)) != "naloaudiodec") return;
    const auto* loop = static_cast<const LoopProperties*>(data);
    g_object_set(element, "loop-count", loop->loopCount, "force-loop", loop->forceLoop ? TRUE : FALSE, nullptr);
}

// Takes an error or a warning only. The result is "message | debug", or the message alone when
// there is no debug text.
std::string MessageText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        gst_message_parse_error(message, &error, &debug);
    } else {
        gst_message_parse_warning(message, &error, &debug);
    }
    std::string text = error ? error->message : "";
    if (debug) text += std::string(" | ") + debug;
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

// A file that cannot be opened gives an empty result, not an exception.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian: bytes 10 01 00 00 (hex) give 272. The caller must make sure four bytes exist at
// the offset. The top byte is widened first so that its high bit is not shifted into an int's
// sign.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

const char* RouteName(Route route) {
    switch (route) {
        case Route::DecodebinPull: return "DecodebinPull";
        case Route::DecodebinPush: return "DecodebinPush";
        case Route::Playbin: return "Playbin";
        case Route::Direct: return "Direct";
        case Route::DirectPush: return "DirectPush";
        case Route::DirectQueued: return "DirectQueued";
        case Route::DirectPipe: return "DirectPipe";
    }
    return "?";
}

// The source's caps pointer is nulled, otherwise both destructors would drop the same reference.
RunResult::RunResult(RunResult&& other) noexcept
    : pcm(std::move(other.pcm)),
      stamps(std::move(other.stamps)),
      caps(std::exchange(other.caps, nullptr)),
      eos(other.eos),
      timedOut(other.timedOut),
      error(std::move(other.error)),
      warning(std::move(other.warning)) {}

RunResult::~RunResult() {
    if (caps) gst_caps_unref(caps);
}

TestPipeline::TestPipeline(Route route, const std::string& path, LoopProperties loop) {
    // sync=false lets the run go as fast as decoding allows instead of in real time. With
    // max-buffers=8 a full appsink blocks the streaming thread, so an early stop leaves little
    // decoded ahead.
    const std::string sink =
        "appsink name=sink sync=false max-buffers=8 caps=audio/x-raw,format=S16LE,layout=interleaved";
    std::string launch;
    const bool push = route == Route::DecodebinPush || route == Route::DirectPush;
    if (push) {
        m_Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_Fd < 0) throw std::runtime_error("cannot open " + path);
    }
    if (route == Route::DirectPipe) {
        // A stream socket is no regular file: fdsrc pushes it and cannot seek it.
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("no socket pair");
        m_Fd = ends[0];
        m_WriterFd = ends[1];
        Bytes bytes = ReadFile(path);
        m_Writer = std::thread([fd = m_WriterFd, bytes = std::move(bytes)] {
            std::size_t at = 0;
            while (at < bytes.size()) {
                // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // closed reader into an error return; without it SIGPIPE would kill the test
                // process.
                const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                if (sent <= 0) break;  // the reader went away
                at += static_cast<std::size_t>(sent);
            }
            // Gives the reader its end of file. The descriptor itself stays open until the
            // destructor, so without this fdsrc would wait for more bytes.
            shutdown(fd, SHUT_WR);
        });
    }
    // Still holds -1 on the filesrc routes, which do not use this string.
    const std::string fdsrc = "fdsrc fd=" + std::to_string(m_Fd);
    const std::string filesrc = "filesrc location=\"" + path + "\"";
    switch (route) {
        case Route::DecodebinPull: launch = filesrc + " ! decodebin ! " + sink; break;
        case Route::DecodebinPush: launch = fdsrc + " ! decodebin ! " + sink; break;
        case Route::Direct: launch = filesrc + " ! naloaudiodec name=dec ! " + sink; break;
        case Route::DirectPush:
        case Route::DirectPipe: launch = fdsrc + " ! naloaudiodec name=dec ! " + sink; break;
        case Route::DirectQueued: launch = filesrc + " ! queue ! naloaudiodec name=dec ! " + sink; break;
        case Route::Playbin: {
            gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
            // Audio alone, without the software volume: our bytes reach the sink as they are.
            launch = std::string("playbin flags=0x2 uri=") + uri + " audio-sink=\"" + sink + "\"";
            g_free(uri);
            break;
        }
    }
    GError* error = nullptr;
    m_Pipeline = gst_parse_launch(launch.c_str(), &error);
    if (error) {
        const std::string text = error->message;
        g_error_free(error);
        // gst_parse_launch can return a partly built pipeline together with an error, so both are
        // released.
        if (m_Pipeline) gst_object_unref(m_Pipeline);
        throw std::runtime_error("cannot make " + launch + ": " + text);
    }
    if (route == Route::Playbin) {
        // Either way of fetching the sink returns a reference of our own, which the destructor
        // drops.
        g_object_get(m_Pipeline, "audio-sink", &m_Sink, nullptr);
    } else {
        m_Sink = gst_bin_get_by_name(GST_BIN(m_Pipeline), "sink");
    }
    // The properties live with the pipeline: the copy is freed with it.
    auto* properties = new LoopProperties(loop);
    g_object_set_data_full(G_OBJECT(m_Pipeline), "nalo-loop", properties,
                           [](gpointer p) { delete static_cast<LoopProperties*>(p); });
    // On the direct routes the decoder was made during parsing, before the signal below is
    // connected, so it is set here by name. Under decodebin and playbin it appears only once the
    // pipeline starts, and the signal catches it.
    if (GstElement* direct = gst_bin_get_by_name(GST_BIN(m_Pipeline), "dec")) {
        SetLoopProperties(nullptr, nullptr, direct, properties);
        gst_object_unref(direct);
    }
    g_signal_connect(m_Pipeline, "deep-element-added", G_CALLBACK(SetLoopProperties), properties);
}

TestPipeline::~TestPipeline() {
    if (m_Pipeline) {
        // Stops the streaming threads, so nothing reads m_Fd when it is closed below.
        gst_element_set_state(m_Pipeline, GST_STATE_NULL);
        gst_object_unref(m_Pipeline);
    }
    if (m_Sink) gst_object_unref(m_Sink);
    // Closing the reading end first ends a writer still sending.
    if (m_Fd >= 0) close(m_Fd);
    if (m_Writer.joinable()) m_Writer.join();
    // Closed only after the join, so the thread cannot send on a descriptor number that has since
    // been reused.
    if (m_WriterFd >= 0) close(m_WriterFd);
}

bool TestPipeline::SetState(GstState state) {
    if (gst_element_set_state(m_Pipeline, state) == GST_STATE_CHANGE_FAILURE) return false;
    // Changes to PAUSED or PLAYING usually finish asynchronously. One still pending at the
    // deadline returns ASYNC, which counts as false here.
    return gst_element_get_state(m_Pipeline, nullptr, nullptr, Nanoseconds(DEADLINE)) == GST_STATE_CHANGE_SUCCESS;
}

bool TestPipeline::Preroll() { return SetState(GST_STATE_PAUSED); }

GstMessage* TestPipeline::WaitMessage(GstMessageType types) {
    GstBus* bus = gst_element_get_bus(m_Pipeline);
    // Messages of other types that come first are taken off the bus and dropped, so a later call
    // cannot find them. Null after the deadline.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, Nanoseconds(DEADLINE), types);
    gst_object_unref(bus);
    return message;
}

RunResult TestPipeline::Collect(std::size_t maxBytes) {
    RunResult result;
    GstBus* bus = gst_element_get_bus(m_Pipeline);
    gst_element_set_state(m_Pipeline, GST_STATE_PLAYING);
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    for (;;) {
        // Errors and warnings as they come; an error ends the run.
        while (GstMessage* message =
                   gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
            std::string& slot = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? result.error : result.warning;
            if (slot.empty()) slot = MessageText(message);
            gst_message_unref(message);
        }
        if (!result.error.empty() || result.pcm.size() >= maxBytes) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            break;
        }
        // The short wait keeps the bus and the deadline checked about every 100 ms even when no
        // sample comes.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_Sink), GST_SECOND / 10);
        if (sample == nullptr) {
            // A null sample means either a timeout or the end; only the sink can tell which. The
            // bus cannot help, since the filtered pops above discard its EOS message.
            if (gst_app_sink_is_eos(GST_APP_SINK(m_Sink))) {
                result.eos = true;
                break;
            }
            continue;
        }
        // The sample only lends its caps, so a reference is taken to outlive it.
        if (result.caps == nullptr) result.caps = gst_caps_ref(gst_sample_get_caps(sample));
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        result.stamps.push_back(GST_BUFFER_PTS(buffer));
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            result.pcm.insert(result.pcm.end(), map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // An error or a warning may be posted just before EOS reaches the sink.
    while (GstMessage* message =
               gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
        std::string& slot = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? result.error : result.warning;
        if (slot.empty()) slot = MessageText(message);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // The last buffer may overshoot the limit. Only the bytes are trimmed: stamps keeps one entry
    // for each pulled buffer.
    if (result.pcm.size() > maxBytes) result.pcm.resize(maxBytes);
    return result;
}

RunResult RunToEnd(Route route, const std::string& path, LoopProperties loop) {
    TestPipeline pipeline(route, path, loop);
    return pipeline.Collect();
}

std::vector<std::string> ToolLoopOptions(const LoopProperties& loop) {
    std::vector<std::string> options;
    // Only the count is passed on; forceLoop adds no option.
    if (loop.loopCount > 0) options = {"--loop-count", std::to_string(loop.loopCount)};
    return options;
}

Bytes ToolPcm(const std::string& path, const std::vector<std::string>& options) {
    const std::string out = path + ".tool.wav";
    std::vector<std::string> arguments = {"decode", path, "-o", out, "-y"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const tooltest::ProcessResult run = tooltest::RunNalodec(arguments);
    if (run.exitCode != 0) throw std::runtime_error("nalodec failed on " + path + ": " + run.err);
    const Bytes wav = ReadFile(out);
    // The data chunk of the RIFF file.
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        // Chunks start after the 12-byte RIFF header, each with a 4-byte id and a 4-byte size
        // before its body.
        const std::uint32_t size = U32(wav, at + 4);
        if (std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                       "data")) {
            const auto begin = wav.begin() + static_cast<std::ptrdiff_t>(at + 8);
            // A size that claims more than the file holds is cut to what is there.
            return Bytes(begin, begin + std::min<std::ptrdiff_t>(size, wav.end() - begin));
        }
        // Chunk bodies are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data chunk in " + out);
}

// Needs a running test, since the folder is named after it. Slashes in parameterized names become
// underscores to keep it a single folder, and the process id keeps parallel runs apart. Later
// calls in the same test leave earlier files in place.
std::string ScratchPath(const std::string& name) {
    // One folder a test and process, emptied when the test first asks.
    static std::string madeFor;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folderName = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(folderName.begin(), folderName.end(), '/', '_');
    folderName += "." + std::to_string(getpid());
    const std::filesystem::path folder = std::filesystem::path(NALO_GST_TEST_SCRATCH) / folderName;
    if (madeFor != folderName) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        madeFor = folderName;
    }
    return (folder / name).string();
}

std::string WriteScratch(const std::string& name, const Bytes& bytes) {
    const std::string path = ScratchPath(name);
    if (!fixtures::WriteBytes(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

// A range past the end is shortened, not refused: in 48 bytes of stereo, 5 frames from frame 10
// ask for bytes 40 to 60 and give 40 to 48.
Bytes Frames(const Bytes& pcm, std::uint64_t first, std::uint64_t count, unsigned channels) {
    const std::uint64_t frameBytes = 2ull * channels;
    const std::uint64_t begin = std::min<std::uint64_t>(first * frameBytes, pcm.size());
    const std::uint64_t end = std::min<std::uint64_t>(begin + count * frameBytes, pcm.size());
    return Bytes(pcm.begin() + static_cast<std::ptrdiff_t>(begin), pcm.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace gsttest
