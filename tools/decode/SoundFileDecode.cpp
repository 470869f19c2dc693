/*
 * Decodes one sound file by pulling buffers from the playback engine into memory that the output
 * sink reserves. DecodeSoundFile only supplies the opener for standard output or a file;
 * DecodeSoundFileInto does the work. While the engine connects, a callback makes the playback
 * plan, opens the sink and sizes the buffers. The loop after it then fills, fades and commits one
 * buffer at a time until the planned frames are out or the engine has no more, and Finish closes a
 * run that did not throw.
 */
#include "tools/decode/SoundFileDecode.h"

#include <algorithm>
#include <limits>

#include "engine/PlaybackEngine.h"
#include "tools/decode/FadeOut.h"
#include "engine/ParallelBlockDecoder.h"
#include "tools/decode/PlaybackPlan.h"
#include "tools/decode/ReservedSample.h"
#include "tools/input/SoundFileProbe.h"
#include "tools/base/ToolError.h"
#include "tools/input/TruncatedStream.h"
#include "tools/output/FrameSinks.h"

namespace nalodec {
namespace {

// Nothing seeks: the tool pulls buffers itself, holds the duration and sets no stop.
class ToolEngineHost final : public engine::EngineHost {
public:
    void SetStreamDuration(engine::MediaTime duration) override { m_Duration = duration; }
    engine::MediaTime GetStreamDuration() override { return m_Duration; }
    // The engine is given no end to stop at; framesLeft in DecodeSoundFileInto cuts the output
    // instead.
    engine::MediaTime GetStopPosition() override { return engine::PlaybackEngine::NO_STOP; }

private:
    engine::MediaTime m_Duration = 0;
};

// Takes the rate from the engine's output format and the block count and loop start from its
// descriptor, so it needs a playback that has already read the header, as in chooseSetup.
StreamFrames FramesOf(const engine::PlaybackEngine& playback) {
    const sound::StreamDescriptor& d = playback.Descriptor();
    return {playback.OutputFormat().nSamplesPerSec, playback.FramesPerBlock(), d.blockCount, d.loopStart};
}

}  // namespace

DecodeSummary DecodeSoundFile(ByteSource& source, const std::string& name, const LoopRequest& loops,
                              bool allowTruncated, const DecodeDestination& destination, std::ostream& warnings) {
    // Called back by DecodeSoundFileInto once the plan is known. Standard output accepts an
    // unknown length and gets no loop point; a file needs a definite frame count, so an endless
    // play is refused before the file sink is opened.
    const auto open = [&](unsigned channels, std::uint32_t sampleRate, std::optional<std::uint64_t> frames,
                          std::optional<KeptLoop> loop) {
        if (!destination.file) return OpenStandardOutputSink(channels, sampleRate, frames);
        if (!frames)
            throw ToolError(DescribeFileFault(destination.file->shownPath, "a loop without end cannot go into a file"));
        AudioFileOptions options{destination.flac, destination.oggQuality, {}};
        if (destination.loopTags) options.loop = loop;
        return OpenFileSink(*destination.file, destination.format, channels, sampleRate, *frames, options);
    };
    return DecodeSoundFileInto(source, name, loops, allowTruncated, open, warnings, destination.decodeThreads);
}

DecodeSummary DecodeSoundFileInto(ByteSource& source, const std::string& name, const LoopRequest& loops,
                                  bool allowTruncated, const FrameSinkOpener& open, std::ostream& warnings,
                                  unsigned decodeThreads) {
    const ProbedStream probed = ProbeSoundFile(source, name);
    PresentBlocksHeaderReader header(source, probed, name, allowTruncated, warnings);

    // The header as cut down to the blocks present decides the plan; its loop settings
    // stand where the filter reads the stored ones. The output opens once the plan is known,
    // and each engine buffer is decoded straight into the room it reserves, as much of it as
    // whole blocks fill: the fewer the buffers, the less the threads that decode each one
    // wait for each other.
    ToolEngineHost host;
    engine::PlaybackEngine playback(host);
    engine::ParallelBlockDecoder parallel({decodeThreads != 0 ? decodeThreads : engine::DefaultDecodeThreads()});
    PlaybackPlan plan;
    std::unique_ptr<FrameSink> sink;
    // Runs inside ConnectStream and fills plan and sink, which everything after the connection
    // relies on. A loop option without effect is only warned about; the decode goes on.
    const auto chooseSetup = [&](const engine::PlaybackEngine& stream) {
        plan = PlanPlayback(loops, FramesOf(stream));
        if (!plan.note.empty()) warnings << "nalodec: warning: " << DescribeFileFault(name, plan.note) << "\n";
        sink = open(stream.OutputFormat().nChannels, stream.OutputFormat().nSamplesPerSec, plan.frames, plan.keptLoop);
        // Rounds down to whole blocks: room for 1000 frames with blocks of 128 gives 7 blocks, 896
        // frames. The max guards the division against a block size of 0.
        const std::size_t blocksPerBuffer =
            sink->MaxReserveFrames() / std::max<std::uint32_t>(stream.FramesPerBlock(), 1);
        if (blocksPerBuffer == 0)
            throw ToolError("internal error: the decoder's blocks are larger than the output's buffers");
        return engine::StreamSetup{
            plan.loop, static_cast<std::uint32_t>(std::min<std::size_t>(blocksPerBuffer, UINT32_MAX)), &parallel};
    };
    if (engine::Failed(playback.ConnectStream(&header, chooseSetup)))
        throw ToolError(DescribeFileFault(name, "the decoder refused the stream"));

    DecodeSummary summary{0, playback.OutputFormat().nChannels, playback.OutputFormat().nSamplesPerSec};
    const unsigned channels = summary.channels;
    // The fade covers the last fadeFrames of the output: 1000 frames with a fade of 200 start it
    // at frame 800. A play without end has fadeFrames 0, which makes Apply return at once.
    const FadeOut fade{plan.frames ? *plan.frames - plan.fadeFrames : 0, plan.fadeFrames};
    const std::size_t bytesPerFrame = playback.OutputFormat().nBlockAlign;
    // Widened to size_t before multiplying, so the product is not cut to 32 bits where size_t is
    // wider.
    const std::size_t framesPerBuffer = std::size_t{playback.BlocksPerBuffer()} * playback.FramesPerBlock();
    // An endless play counts down from the largest 64-bit value, so in practice only the engine or
    // an error ends it.
    std::uint64_t framesLeft = plan.frames.value_or(std::numeric_limits<std::uint64_t>::max());
    for (bool more = true; more && framesLeft > 0;) {
        ReservedSample sample(sink->Reserve(framesPerBuffer), framesPerBuffer * bytesPerFrame);
        const engine::Result filled = playback.FillSample(&source, &sample, more);
        if (engine::Failed(filled)) {
            playback.OnReaderError(filled);
            // A failed read has three outcomes: a source that has not changed is a plain read
            // error, a changed one is an error too unless allowTruncated is set, and with it the
            // decode keeps the frames already committed. The failed buffer itself is never
            // committed.
            if (!source.Changed())
                throw ToolError(DescribeFileFault(name, "cannot read the sound data", source.LastError()));
            if (!allowTruncated)
                throw ToolError(DescribeFileFault(name,
                                                  "changed while it was read: its sound data ended early; "
                                                  "give --allow-truncated to keep what was decoded before"));
            warnings << "nalodec: warning: "
                     << DescribeFileFault(name, "changed while it was read: its sound data ended early; keeping the " +
                                                    std::to_string(summary.frames) + " frames decoded before")
                     << "\n";
            // Leaves only the loop, so Finish still runs and the summary counts the frames kept.
            break;
        }
        // The engine delivers whole buffers, so the last one is trimmed to the plan: 1000 frames
        // in buffers of 384 go out as 384, 384 and 232.
        const std::uint64_t frames = std::min<std::uint64_t>(sample.Length() / bytesPerFrame, framesLeft);
        // The fade must be applied before Commit hands the frames over, and summary.frames must
        // still be the count before this buffer, since it gives the buffer's place in the output.
        fade.Apply({sample.Data(), static_cast<std::size_t>(frames) * bytesPerFrame}, channels, summary.frames);
        sink->Commit(static_cast<std::size_t>(frames));
        summary.frames += frames;
        framesLeft -= frames;
    }
    sink->Finish();
    return summary;
}

}  // namespace nalodec
