// The 4-bit predictive block encoder. It runs the decoder's own arithmetic on its own
// copy of the predictor history, so the bytes it writes decode to exactly the samples
// it predicts, 32-bit wrap-around and all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/SoundDecoder.h"

namespace nalodec {

// Filter indices worth trying: 5 to 15 predict 0, as 0 does.
inline constexpr unsigned ADPCM_FILTER_CHOICES = 5;

class AdpcmEncoder {
public:
    // channels 1 to 6; samplesPerBlock even, 2 to 254.
    AdpcmEncoder(unsigned channels, unsigned samplesPerBlock);

    unsigned Channels() const { return m_Channels; }
    unsigned SamplesPerBlock() const { return m_SamplesPerBlock; }
    std::uint32_t BlockBytes() const { return m_Channels * (1 + m_SamplesPerBlock / 2); }

    // Encodes one block of samplesPerBlock interleaved frames into BlockBytes() bytes and
    // writes the samples the decoder will produce from them into predicted (same layout
    // as frames). The history moves on as the decoder's will.
    void EncodeBlock(const std::int16_t* frames, std::uint8_t* block, std::int16_t* predicted);

    const sound::PredictorHistory& History(unsigned channel) const { return m_History[channel]; }

private:
    struct Choice {
        unsigned filter = 0;
        unsigned shift = 0;
        std::uint64_t squaredError = UINT64_MAX;
    };

    Choice ChooseParameters(const std::int16_t* frames, unsigned channel) const;
    void EmitChannel(const std::int16_t* frames, unsigned channel, Choice choice, std::uint8_t* part,
                     std::int16_t* predicted);

    unsigned m_Channels;
    unsigned m_SamplesPerBlock;
    sound::PredictorHistory m_History[sound::MAX_CHANNELS]{};
};

// A whole stream: the sound data of its blocks and the samples it decodes to.
struct EncodedSound {
    std::uint32_t blockCount = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> predicted;  // blockCount blocks of interleaved frames
};

// Encodes interleaved 16-bit frames. The last block is padded with silence.
EncodedSound EncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels, unsigned samplesPerBlock);
EncodedSound EncodePcm16(std::span<const std::int16_t> interleaved, unsigned channels);

// Signal-to-noise ratio in dB of decoded against original over original's length;
// +infinity when they are equal.
double SignalToNoiseDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded);

}  // namespace nalodec
