// A buffer's blocks decoded on several threads at once, byte for byte as the decoder alone
// would decode them.
//
// A block's PCM depends on the history the blocks before it leave, so the buffer is cut
// into segments and every segment after the first starts from a guess: the history that a
// few blocks just ahead of it leave when decoded from silence. The predictors are stable,
// so two runs through the same codes forget where they started and soon agree to the bit;
// the guess is nearly always the true history. Once the segments are done, each guess is
// checked against the true history the segment before it ended with. A wrong guess has its
// segment decoded again from the true history, a few blocks at a time, until its history
// meets the one the first run kept there: from that point on the first run was right.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/BlockDecoding.h"
#include "sound/SoundDecoder.h"

namespace engine {

// In frames, as far as the predictors' memory goes, and in samples (frames times channels)
// as far as the work goes; each is rounded to whole blocks.
struct ParallelDecodeShape {
    unsigned threads = 1;                     // segments per buffer at most, the caller's thread included
    std::uint32_t warmUpFrames = 1024;        // decoded from silence to guess a segment's history
    std::uint32_t checkpointFrames = 512;     // how often a segment's history is kept to compare with
    std::uint32_t minSegmentSamples = 32768;  // below this, a segment costs more than it saves
};

// The threads to decode with when nothing else runs beside: as the processor has, up to the
// point where more would wait on the output rather than decode.
unsigned DefaultDecodeThreads();

// What a decoder has done, for the tests.
struct SpeculationFigures {
    std::uint64_t guessedSegments = 0;  // segments that started from a guess
    std::uint64_t wrongGuesses = 0;     // of those, from a guess that was not the true history
    std::uint64_t blocksOfWrongGuesses = 0;
    std::uint64_t redecodedBlocks = 0;  // of those, decoded again from the true history
};

class ParallelBlockDecoder final : public BlockDecoding {
public:
    static constexpr unsigned MAX_THREADS = 64;

    // Up to shape.threads - 1 threads (at most MAX_THREADS - 1) decode beside the caller's,
    // started with the first buffer that has work for them; they wait for buffers until
    // destruction.
    explicit ParallelBlockDecoder(const ParallelDecodeShape& shape);
    ~ParallelBlockDecoder();
    ParallelBlockDecoder(const ParallelBlockDecoder&) = delete;
    ParallelBlockDecoder& operator=(const ParallelBlockDecoder&) = delete;

    void DecodeBlocks(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                      std::uint8_t* destination) override;

    const SpeculationFigures& Figures() const { return m_Figures; }

private:
    // One segment after the first: its blocks, its guessed start, and its history after
    // each checkpoint, the last one its end.
    struct Segment {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        sound::PredictorHistory guess[sound::MAX_CHANNELS]{};
        std::vector<sound::PredictorHistory> checkpoints;  // channels entries per checkpoint
        std::vector<std::uint8_t> warmUpOutput;            // PCM of the warm-up, thrown away
    };

    // The shape in whole blocks of the current buffer's stream.
    struct Blocks {
        std::uint32_t warmUp;
        std::uint32_t checkpoint;
    };

    // What the threads work on: set by DecodeBlocks before it wakes them.
    struct Buffer {
        const sound::StreamDescriptor* descriptor = nullptr;
        const std::uint8_t* source = nullptr;
        std::uint8_t* destination = nullptr;
        Blocks blocks{};  // the shape for its stream
    };

    void StartThreads();  // as many of those wanted as the system gives
    void DecodeGuessed(Segment& segment) const;
    // The segment again from start, its true history, as far as it takes to meet the first
    // run; gives the segment's true end.
    void Reconcile(Segment& segment, sound::PredictorHistory* start);
    void Work(unsigned index);

    const ParallelDecodeShape m_Shape;
    unsigned m_HelpersWanted;  // threads beside the caller's; once started, those there are
    std::vector<Segment> m_Segments;
    Buffer m_Buffer;
    SpeculationFigures m_Figures;

    // The threads wait for a buffer, and DecodeBlocks for the threads, first by watching
    // the counters for a while and only then asleep on the mutex: waking a sleeping thread
    // can take longer than decoding a buffer, and buffers come one right after the other.
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    // The buffers handed to the threads so far, times CALL_STEP, plus how many threads the
    // latest one has work for: one word, so that a thread that was left out of one buffer
    // cannot read the next one's count with the last one's number.
    std::atomic<std::uint64_t> m_Call{0};
    std::atomic<unsigned> m_Pending{0};  // segments of the current buffer not done yet
    std::atomic<bool> m_Quitting{false};
    std::vector<std::thread> m_Threads;
};

}  // namespace engine
