// The 4-bit predictive encoder as a stream: frames go in as they come, and blocks come
// out once the search has settled them, the bytes EncodeAdpcm gives for the whole stream,
// however the frames were cut. Its memory does not grow with the stream: frames are held
// only until their blocks are searched, the search's records only for the blocks its
// kept endings have not yet agreed on (AdpcmOptions::settlingWindow at most).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "tools/encoder/AdpcmEncoder.h"

namespace nalodec {

// How the search settled, over every channel so far: the most blocks by which agreement on
// a block trailed the newest block searched, and the blocks the window's bound settled.
struct SettlingFigures {
    std::uint64_t longestAgreementLag = 0;
    std::uint64_t forcedSettles = 0;
};

// Push gathers frames until this many are pending, then searches the whole blocks among
// them: waking the channels' threads then costs little beside the search at any effort,
// and the frames held stay few.
inline constexpr std::size_t STREAM_GATHERED_FRAMES = 32768;

class AdpcmStreamEncoder {
public:
    // channels 1 to 6, samplesPerBlock even 2..254 (throws std::invalid_argument as
    // EncodeAdpcm does); options.loopStart is the block index of the loop start (or -1).
    AdpcmStreamEncoder(unsigned channels, unsigned samplesPerBlock, const AdpcmOptions& options);
    ~AdpcmStreamEncoder();
    AdpcmStreamEncoder(AdpcmStreamEncoder&&) noexcept;
    AdpcmStreamEncoder& operator=(AdpcmStreamEncoder&&) noexcept;

    // Any number of whole interleaved frames (std::invalid_argument otherwise); codes the
    // whole blocks among them, gathering frames first until a search is worth its threads.
    // std::length_error beyond the format's 2^32 - 1 blocks; std::logic_error after Finish.
    void Push(std::span<const std::int16_t> interleaved);
    // Pads the last block with silence and settles everything. No Push after it.
    void Finish();
    // The blocks settled since the last call, in stream order (empty when none).
    EncodedBlocks TakeSettled();

    SettlingFigures Settling() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

}  // namespace nalodec
