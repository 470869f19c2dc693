#include "engine/ParallelBlockDecoder.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace engine {
namespace {

bool SameHistory(const sound::PredictorHistory* a, const sound::PredictorHistory* b, unsigned channels) {
    return std::equal(a, a + channels, b);
}

inline constexpr unsigned MAX_DEFAULT_DECODE_THREADS = 4;

// How long a thread watches for what it waits for before it goes to sleep: about what a
// buffer takes between two decodes, and far less than the decode of one.
inline constexpr std::chrono::microseconds WATCH_BEFORE_SLEEP{500};

inline void PauseWhileWatching() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// True once ready() holds, false if it did not within the watch.
template <class Ready>
bool Watch(Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + WATCH_BEFORE_SLEEP;
    for (unsigned spins = 0;; ++spins) {
        if (ready()) return true;
        PauseWhileWatching();
        if (spins % 64 == 63 && std::chrono::steady_clock::now() >= until) return false;
    }
}

// The segment's blocks decoded on run, one checkpoint's worth at a time; after each step,
// atCheckpoint(blocks of the step, the checkpoint's entry of the segment) says whether to
// stop there. True when it stopped.
template <class AtCheckpoint>
bool DecodeByCheckpoints(sound::SoundDecoder& run, const std::uint8_t* source, std::uint8_t* destination,
                         std::uint32_t first, std::uint32_t count, std::uint32_t checkpointBlocks,
                         sound::PredictorHistory* checkpoints, AtCheckpoint&& atCheckpoint) {
    const unsigned channels = run.descriptor.channels;
    sound::PredictorHistory* checkpoint = checkpoints;
    for (std::uint32_t done = 0; done < count; done += checkpointBlocks, checkpoint += channels) {
        const std::uint32_t at = first + done;
        const std::uint32_t step = std::min(checkpointBlocks, count - done);
        run.DecodeBlocks(static_cast<std::int32_t>(step), source + run.FileBytes(at),
                         destination + run.OutputBytes(at));
        if (atCheckpoint(step, checkpoint)) return true;
    }
    return false;
}

constexpr std::uint64_t CALL_STEP = 256;  // above any count of threads
static_assert(ParallelBlockDecoder::MAX_THREADS < CALL_STEP);

}  // namespace

unsigned DefaultDecodeThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_DEFAULT_DECODE_THREADS);
}

ParallelBlockDecoder::ParallelBlockDecoder(const ParallelDecodeShape& shape)
    : m_Shape(shape), m_HelpersWanted(std::clamp(shape.threads, 1u, MAX_THREADS) - 1) {}

void ParallelBlockDecoder::StartThreads() {
    m_Segments.resize(m_HelpersWanted);
    try {
        while (m_Threads.size() < m_HelpersWanted) {
            m_Threads.emplace_back(&ParallelBlockDecoder::Work, this, static_cast<unsigned>(m_Threads.size()));
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for only make fewer segments.
    }
    m_HelpersWanted = static_cast<unsigned>(m_Threads.size());
}

ParallelBlockDecoder::~ParallelBlockDecoder() {
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quitting.store(true);
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads) thread.join();
}

void ParallelBlockDecoder::DecodeBlocks(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                                        std::uint8_t* destination) {
    const sound::StreamDescriptor& descriptor = decoder.descriptor;
    const unsigned channels = descriptor.channels;
    const std::uint32_t framesPerBlock = std::max<std::uint32_t>(descriptor.samplesPerBlock, 1);
    const std::uint32_t blocks = n > 0 ? static_cast<std::uint32_t>(n) : 0;
    std::uint32_t segments = 1;
    if (descriptor.codec == sound::CODEC_ADPCM && channels >= 1 && channels <= sound::MAX_CHANNELS) {
        const std::uint64_t samples = std::uint64_t{blocks} * framesPerBlock * channels;
        const std::uint64_t fit = samples / std::max<std::uint32_t>(m_Shape.minSegmentSamples, 1);
        segments = static_cast<std::uint32_t>(std::min<std::uint64_t>({fit, m_HelpersWanted + 1u, blocks}));
        // Threads only for a stream long enough to use them.
        if (segments > 1 && m_Threads.size() < m_HelpersWanted) {
            StartThreads();
            segments = std::min<std::uint32_t>(segments, m_HelpersWanted + 1);
        }
    }
    if (segments <= 1) {
        decoder.DecodeBlocks(n, source, destination);
        return;
    }
    const Blocks shape{(m_Shape.warmUpFrames + framesPerBlock - 1) / framesPerBlock,
                       std::max<std::uint32_t>(m_Shape.checkpointFrames / framesPerBlock, 1)};

    // Segments as equal as whole blocks make them; the threads find everything they need
    // allocated, so nothing they do can fail.
    const std::uint32_t firstCount = blocks / segments + (blocks % segments != 0 ? 1 : 0);
    std::uint32_t next = firstCount;
    for (std::uint32_t k = 1; k < segments; ++k) {
        Segment& segment = m_Segments[k - 1];
        segment.first = next;
        segment.count = blocks / segments + (k < blocks % segments ? 1 : 0);
        next += segment.count;
        const std::uint32_t checkpoints = (segment.count + shape.checkpoint - 1) / shape.checkpoint;
        segment.checkpoints.resize(std::size_t{checkpoints} * channels);
        segment.warmUpOutput.resize(decoder.OutputBytes(std::min(shape.warmUp, segment.first)));
    }

    m_Buffer = {&descriptor, source, destination, shape};
    m_Pending.store(segments - 1);
    {
        // Under the mutex, so that a thread about to sleep either sees the new buffer or
        // is asleep before the wake.
        const std::lock_guard<std::mutex> lock(m_Mutex);
        const std::uint64_t calls = m_Call.load(std::memory_order_relaxed) / CALL_STEP + 1;
        m_Call.store(calls * CALL_STEP + (segments - 1), std::memory_order_release);
    }
    m_Wake.notify_all();
    decoder.DecodeBlocks(static_cast<std::int32_t>(firstCount), source, destination);
    const auto allDone = [this] { return m_Pending.load(std::memory_order_acquire) == 0; };
    if (!Watch(allDone)) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, allDone);
    }

    for (std::uint32_t k = 1; k < segments; ++k) Reconcile(m_Segments[k - 1], decoder.history);
}

void ParallelBlockDecoder::DecodeGuessed(Segment& segment) const {
    sound::SoundDecoder run;
    run.descriptor = *m_Buffer.descriptor;
    const unsigned channels = run.descriptor.channels;
    const std::uint32_t warmUp = std::min(m_Buffer.blocks.warmUp, segment.first);
    const std::uint32_t warmUpStart = segment.first - warmUp;
    run.DecodeBlocks(static_cast<std::int32_t>(warmUp), m_Buffer.source + run.FileBytes(warmUpStart),
                     segment.warmUpOutput.data());
    std::copy_n(run.history, channels, segment.guess);

    DecodeByCheckpoints(run, m_Buffer.source, m_Buffer.destination, segment.first, segment.count,
                        m_Buffer.blocks.checkpoint, segment.checkpoints.data(),
                        [&](std::uint32_t, sound::PredictorHistory* checkpoint) {
                            std::copy_n(run.history, channels, checkpoint);
                            return false;
                        });
}

void ParallelBlockDecoder::Reconcile(Segment& segment, sound::PredictorHistory* start) {
    const unsigned channels = m_Buffer.descriptor->channels;
    const sound::PredictorHistory* end = segment.checkpoints.data() + segment.checkpoints.size() - channels;
    ++m_Figures.guessedSegments;
    if (SameHistory(start, segment.guess, channels)) {
        std::copy_n(end, channels, start);
        return;
    }
    ++m_Figures.wrongGuesses;
    m_Figures.blocksOfWrongGuesses += segment.count;

    sound::SoundDecoder run;
    run.descriptor = *m_Buffer.descriptor;
    std::copy_n(start, channels, run.history);
    // From the first checkpoint where the two runs agree, the first run's output is right.
    const bool met = DecodeByCheckpoints(run, m_Buffer.source, m_Buffer.destination, segment.first, segment.count,
                                         m_Buffer.blocks.checkpoint, segment.checkpoints.data(),
                                         [&](std::uint32_t step, const sound::PredictorHistory* checkpoint) {
                                             m_Figures.redecodedBlocks += step;
                                             return SameHistory(run.history, checkpoint, channels);
                                         });
    std::copy_n(met ? end : run.history, channels, start);
}

void ParallelBlockDecoder::Work(unsigned index) {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t call = seen;
        const auto called = [&] {
            call = m_Call.load(std::memory_order_acquire);
            return m_Quitting.load(std::memory_order_acquire) || call != seen;
        };
        if (!Watch(called)) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Wake.wait(lock, called);
        }
        if (m_Quitting.load()) return;
        seen = call;
        if (index >= call % CALL_STEP) continue;  // no segment for this thread in this buffer
        DecodeGuessed(m_Segments[index]);
        if (m_Pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // As for the wake: DecodeBlocks either sees the count or is asleep before this.
            { const std::lock_guard<std::mutex> lock(m_Mutex); }
            m_Done.notify_one();
        }
    }
}

}  // namespace engine
