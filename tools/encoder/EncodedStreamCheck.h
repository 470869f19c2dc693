// The check of a stream as its encoder settles it, block after block: the project's own
// decoder, its history carried from block to block as a player carries it, must give
// exactly the samples the encoder predicted; and the round trip's signal-to-noise ratio
// against the input, summed as it goes. Memory stays that of the blocks in flight.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "sound/SoundDecoder.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/SignalToNoise.h"

namespace nalodec {

class EncodedStreamCheck {
public:
    using Histories = std::array<sound::PredictorHistory, sound::MAX_CHANNELS>;

    // codec CODEC_ADPCM or CODEC_PCM16; loopStart the loop block, or -1.
    EncodedStreamCheck(std::uint32_t codec, unsigned channels, unsigned samplesPerBlock, std::int32_t loopStart);

    // The input's frames, in order, as they are handed to the encoder.
    void AddOriginal(std::span<const std::int16_t> interleaved);

    // The next blocks the encoder settled. The index of the first sample, counted from
    // the stream's start, where the decoder disagrees with the prediction; nothing when
    // they agree.
    std::optional<std::uint64_t> Check(const EncodedBlocks& blocks);

    std::uint64_t BlocksChecked() const { return m_Blocks; }
    // Over the input's frames; padding after them is not counted.
    double SignalToNoiseDb() const { return m_Totals.Db(); }
    // The decoder's history entering the loop block on the first pass, once checked that far.
    const std::optional<Histories>& LoopEntryHistory() const { return m_LoopEntry; }
    // After the last block checked: what a later pass enters the loop block with.
    Histories History() const;

private:
    void Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* samples);

    sound::SoundDecoder m_Decoder;
    std::int32_t m_LoopStart;
    std::uint64_t m_Blocks = 0;
    std::uint64_t m_Samples = 0;
    std::deque<std::int16_t> m_PendingOriginals;
    SignalToNoise m_Totals;
    std::optional<Histories> m_LoopEntry;
    std::vector<std::uint8_t> m_Decoded;
};

}  // namespace nalodec
