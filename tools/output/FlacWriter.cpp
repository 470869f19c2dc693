#include "tools/output/FlacWriter.h"

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/base/ToolError.h"

// Exported by libFLAC beside its public calls but declared only in its own headers: turns off
// the encoder's sum of the samples, which the writer makes itself over the whole stream.
extern "C" FLAC_API FLAC__bool FLAC__stream_encoder_set_do_md5(  // NOLINT(bugprone-reserved-identifier): its name
    FLAC__StreamEncoder* encoder, FLAC__bool value);

namespace nalodec {

// One libFLAC encoder per worker, started again for each part, and the worker's room for a
// stretch of the part's samples widened into one array per channel, as the encoder takes them.
struct WorkerEncoder {
    WorkerEncoder(unsigned channels, std::size_t frames)
        : stretchFrames(frames), samples(std::make_unique_for_overwrite<std::int32_t[]>(channels * frames)) {
        for (unsigned c = 0; c < channels; ++c) channel[c] = samples.get() + c * frames;
    }
    ~WorkerEncoder() {
        if (encoder != nullptr) FLAC__stream_encoder_delete(encoder);
    }
    WorkerEncoder(const WorkerEncoder&) = delete;
    WorkerEncoder& operator=(const WorkerEncoder&) = delete;

    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    std::size_t stretchFrames;
    std::unique_ptr<std::int32_t[]> samples;
    std::int32_t* channel[FLAC__MAX_CHANNELS] = {};
};

namespace {

// Parts of at least this many frames, in whole blocks: enough work per hand-over that the
// threads seldom wait on each other, little memory per part.
constexpr std::size_t FRAMES_PER_PART = 131072;
// Limits only the automatic choice; a count given by the caller is used as it is.
constexpr unsigned MAX_THREADS = 8;

// The MD5, summed on one thread, sets the pace: encoders beyond those that keep up with it
// only wait, and each one more spreads the parts over more cold caches. libFLAC at levels 0
// to 2 takes about two to three times the MD5's time, at 3 and 4 four to five times; with
// one encoder to spare.
unsigned EncodersToKeepUp(unsigned level) { return level <= 2 ? 4 : level <= 4 ? 6 : MAX_THREADS; }

// The block size libFLAC picks for a level by itself, given so that every part has it.
std::uint32_t BlockSizeOfLevel(unsigned level) { return level <= 2 ? 1152 : 4096; }

// At the levels with loose stereo coding (1 and 4) libFLAC weighs left/right against mid/side
// afresh only every this many blocks, about 0.4 s, and keeps the last choice in between; a
// part that starts on that count keeps the choices of one encoder for the whole stream.
std::size_t StereoChoiceBlocks(std::uint32_t sampleRate, std::uint32_t blockSize) {
    // Rounded as libFLAC rounds it, so that the count is its own.
    const auto blocks =
        static_cast<std::size_t>(0.4 * sampleRate / blockSize + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    return std::max<std::size_t>(blocks, 1);
}

// Whole blocks, a whole number of stereo choices, at least FRAMES_PER_PART frames.
std::size_t BlocksPerPart(std::uint32_t sampleRate, std::uint32_t blockSize) {
    const std::size_t choice = StereoChoiceBlocks(sampleRate, blockSize);
    const std::size_t blocks = (FRAMES_PER_PART + blockSize - 1) / blockSize;
    return (blocks + choice - 1) / choice * choice;
}

bool Configure(FLAC__StreamEncoder* encoder, unsigned channels, std::uint32_t sampleRate, unsigned level) {
    return FLAC__stream_encoder_set_channels(encoder, channels) &&
           FLAC__stream_encoder_set_bits_per_sample(encoder, 16) &&
           FLAC__stream_encoder_set_sample_rate(encoder, sampleRate) &&
           FLAC__stream_encoder_set_compression_level(encoder, level) &&
           FLAC__stream_encoder_set_blocksize(encoder, BlockSizeOfLevel(level)) &&
           FLAC__stream_encoder_set_do_md5(encoder, false);
}

// Interleaved 16-bit little-endian frames to one array of 32-bit samples per channel, a
// channel at a time: with one source and one destination, and on a little-endian processor
// plain loads, the compiler turns each into vector shuffles and widening.
template <unsigned Channels>
void DeinterleaveLittleEndian(const std::uint8_t* bytes, std::size_t frames, std::int32_t* const* into) {
    for (unsigned c = 0; c < Channels; ++c) {
        const std::uint8_t* from = bytes + 2 * c;
        std::int32_t* to = into[c];
        for (std::size_t i = 0; i < frames; ++i) {
            const std::uint8_t* sample = from + 2 * Channels * i;
            if constexpr (std::endian::native == std::endian::little) {
                std::int16_t value;
                std::memcpy(&value, sample, sizeof value);
                to[i] = value;
            } else {
                to[i] = static_cast<std::int16_t>(sample[0] | sample[1] << 8);
            }
        }
    }
}

void DeinterleaveLittleEndian(unsigned channels, const std::uint8_t* bytes, std::size_t frames,
                              std::int32_t* const* into) {
    switch (channels) {
        case 1: DeinterleaveLittleEndian<1>(bytes, frames, into); break;
        case 2: DeinterleaveLittleEndian<2>(bytes, frames, into); break;
        case 3: DeinterleaveLittleEndian<3>(bytes, frames, into); break;
        case 4: DeinterleaveLittleEndian<4>(bytes, frames, into); break;
        case 5: DeinterleaveLittleEndian<5>(bytes, frames, into); break;
        case 6: DeinterleaveLittleEndian<6>(bytes, frames, into); break;
        case 7: DeinterleaveLittleEndian<7>(bytes, frames, into); break;
        default: DeinterleaveLittleEndian<8>(bytes, frames, into); break;  // FLAC holds no more
    }
}

// Passed through libFLAC to OnWrite. malformed records that a frame could not be renumbered.
struct PartSink {
    FlacWriter::Part* part;
    bool malformed = false;
};

FLAC__StreamEncoderWriteStatus OnWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], std::size_t bytes,
                                       std::uint32_t samples, std::uint32_t currentFrame, void* client) {
    auto& sink = *static_cast<PartSink*>(client);
    if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;  // the part's own head: the stream has one
    FlacWriter::Part& part = *sink.part;
    const std::size_t before = part.encoded.size();
    // The encoder counts from 0 in each part: in the second part, which starts at frame 16, its
    // frame 3 becomes 19.
    if (!AppendRenumberedFrame({buffer, bytes}, part.firstFrameNumber + currentFrame, part.encoded)) {
        sink.malformed = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    const auto frameBytes = static_cast<std::uint32_t>(part.encoded.size() - before);
    part.minFrameBytes = std::min(part.minFrameBytes, frameBytes);
    part.maxFrameBytes = std::max(part.maxFrameBytes, frameBytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

}  // namespace

FlacWriter::FlacWriter(ByteSink& output, unsigned channels, std::uint32_t sampleRate, std::uint64_t plannedFrames,
                       unsigned level, unsigned threads, const std::vector<std::string>& comments)
    : m_Output(output), m_Level(level), m_BytesPerFrame(2 * std::size_t{channels}) {
    if (level > MAX_FLAC_LEVEL || channels < 1 || channels > FLAC__MAX_CHANNELS ||
        !FLAC__format_sample_rate_is_subset(sampleRate))
        throw ToolError(DescribeFileFault(output.Name(), "FLAC cannot hold " + std::to_string(channels) +
                                                             " channels at " + std::to_string(sampleRate) + " Hz"));
    m_Info.blockSize = BlockSizeOfLevel(level);
    m_Info.sampleRate = sampleRate;
    m_Info.channels = channels;
    m_Info.frames = plannedFrames;
    m_PartSamples = BlocksPerPart(sampleRate, m_Info.blockSize) * m_Info.blockSize * channels;

    const auto head = FlacStreamHead(m_Info, FLAC__VENDOR_STRING, comments);
    m_Output.WriteAll(head.data(), head.size());

    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, EncodersToKeepUp(level));
    m_MaxPartsInFlight = threads + 2;
    for (unsigned i = 0; i < threads; ++i) m_Workers.emplace_back([this] { Work(); });
    m_Workers.emplace_back([this] { Sum(); });
}

FlacWriter::~FlacWriter() {
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_WorkWaiting.notify_all();
    m_SumWaiting.notify_all();
    for (std::thread& worker : m_Workers) worker.join();
}

void FlacWriter::Work() {
    WorkerEncoder encoder(m_Info.channels, m_Info.blockSize);
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_WorkWaiting.wait(lock, [this] { return m_Stopping || !m_Waiting.empty(); });
        if (m_Stopping) return;
        Part* part = m_Waiting.front();
        m_Waiting.pop_front();
        lock.unlock();
        try {
            Encode(*part, encoder);
        } catch (...) {
            part->failure = std::current_exception();
        }
        lock.lock();
        part->done = true;
        if (part == m_InOrder.front().get()) m_PartDone.notify_one();  // only the oldest is waited for
    }
}

// The MD5 is one chain through the whole stream, as long as all the rest on one thread: it
// has this one to itself, so that nothing else waits behind it.
void FlacWriter::Sum() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_SumWaiting.wait(lock, [this] { return m_Stopping || !m_Unsummed.empty(); });
        if (m_Stopping) return;
        Part* part = m_Unsummed.front();
        m_Unsummed.pop_front();
        lock.unlock();
        m_Md5.Update({part->pcm.get(), 2 * part->sampleCount});
        lock.lock();
        part->summed = true;
        if (part == m_InOrder.front().get()) m_PartDone.notify_one();
    }
}

void FlacWriter::Encode(Part& part, WorkerEncoder& worker) {
    const unsigned channels = m_Info.channels;
    PartSink sink{&part};
    if (worker.encoder == nullptr || !Configure(worker.encoder, channels, m_Info.sampleRate, m_Level) ||
        FLAC__stream_encoder_init_stream(worker.encoder, OnWrite, nullptr, nullptr, nullptr, &sink) !=
            FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw ToolError(DescribeFileFault(m_Output.Name(), "cannot start the FLAC encoder"));

    // A block's worth at a time, widened where the encoder reads it while it is still in the cache.
    const std::size_t frames = part.sampleCount / channels;
    bool encoded = true;
    for (std::size_t done = 0; done < frames && encoded;) {
        const std::size_t stretch = std::min(frames - done, worker.stretchFrames);
        DeinterleaveLittleEndian(channels, part.pcm.get() + 2 * channels * done, stretch, worker.channel);
        encoded = FLAC__stream_encoder_process(worker.encoder, worker.channel, static_cast<std::uint32_t>(stretch));
        done += stretch;
    }
    encoded = FLAC__stream_encoder_finish(worker.encoder) && encoded;
    if (!encoded || sink.malformed)
        throw ToolError(DescribeFileFault(m_Output.Name(), "cannot write (the FLAC encoder failed)"));
}

// The oldest part, once encoded and summed, goes out; with the mutex held.
void FlacWriter::WriteOldestPart(std::unique_lock<std::mutex>& lock) {
    m_PartDone.wait(lock, [this] { return m_InOrder.front()->done && m_InOrder.front()->summed; });
    std::unique_ptr<Part> part = std::move(m_InOrder.front());
    m_InOrder.pop_front();
    lock.unlock();
    if (part->failure) std::rethrow_exception(part->failure);
    m_Output.WriteAll(part->encoded.data(), part->encoded.size());
    if (!part->encoded.empty()) {
        m_Info.minFrameBytes =
            m_Info.minFrameBytes == 0 ? part->minFrameBytes : std::min(m_Info.minFrameBytes, part->minFrameBytes);
        m_Info.maxFrameBytes = std::max(m_Info.maxFrameBytes, part->maxFrameBytes);
    }
    lock.lock();
}

void FlacWriter::HandOnPart() {
    std::unique_ptr<Part> part = std::move(m_Filling);
    if (!part || part->sampleCount == 0) return;
    part->firstFrameNumber = m_NextFrameNumber;
    m_NextFrameNumber += (part->sampleCount / m_Info.channels + m_Info.blockSize - 1) / m_Info.blockSize;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Waiting.push_back(part.get());
    m_Unsummed.push_back(part.get());
    m_InOrder.push_back(std::move(part));
    m_WorkWaiting.notify_one();
    m_SumWaiting.notify_one();
    // Written as they come in order, and never more waiting than a few per worker.
    while (!m_InOrder.empty() &&
           ((m_InOrder.front()->done && m_InOrder.front()->summed) || m_InOrder.size() > m_MaxPartsInFlight))
        WriteOldestPart(lock);
}

void FlacWriter::Write(std::span<const std::uint8_t> frames) {
    m_FramesSeen += frames.size() / m_BytesPerFrame;
    // Copied as they came: the workers widen them, a block at a time, as they encode.
    while (!frames.empty()) {
        if (!m_Filling) m_Filling = std::make_unique<Part>(2 * m_PartSamples);
        Part& part = *m_Filling;
        const std::size_t taken = std::min(frames.size() / 2, m_PartSamples - part.sampleCount);
        std::memcpy(part.pcm.get() + 2 * part.sampleCount, frames.data(), 2 * taken);
        part.sampleCount += taken;
        frames = frames.subspan(2 * taken);
        if (part.sampleCount == m_PartSamples) HandOnPart();
    }
}

void FlacWriter::Finish(std::uint64_t) {
    HandOnPart();
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_InOrder.empty()) WriteOldestPart(lock);
    }
    if (!m_Output.CanSeek()) return;  // the head keeps the planned length, and no MD5
    // The frames really received take the place of the plan, and the argument is not used.
    m_Info.frames = m_FramesSeen;
    m_Info.md5 = m_Md5.Digest();
    const auto streamInfo = FlacStreamInfoBytes(m_Info);
    // Overwrites just the 34 bytes behind the signature and the block's 4-byte header.
    m_Output.WriteAt(FLAC_STREAM_INFO_OFFSET, streamInfo.data(), streamInfo.size());
}

}  // namespace nalodec
