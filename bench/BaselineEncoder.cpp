/*
 * Codes interleaved 16-bit samples into ADPCM blocks by brute force: for each channel's part it
 * tries each pair of filter and shift and keeps the one with the least squared error.
 * BaselineEncodeAdpcm cuts the input into blocks and fills up a short last one; the encoder then
 * picks a channel's parameters and emits its codes. The predictor history passes from one block to
 * the next, so the blocks have to go through one encoder in order.
 */
#include "bench/BaselineEncoder.h"

#include <algorithm>
#include <vector>

#include "sound/SoundDecoder.h"
#include "tools/encoder/AdpcmSteps.h"

namespace bench {
namespace {

using nalodec::adpcm::NearestStepBySearch;
using nalodec::adpcm::Prediction;
using nalodec::adpcm::Step;

struct Choice {
    unsigned filter = 0;
    unsigned shift = 0;
    std::uint64_t squaredError = UINT64_MAX;
};

class BlockEncoder {
public:
    BlockEncoder(unsigned channels, unsigned samplesPerBlock)
        : m_Channels(channels), m_SamplesPerBlock(samplesPerBlock) {}

    // A part is one parameter byte and then two codes to a byte, which counts on an even
    // samplesPerBlock: 28 samples take 15 bytes, a stereo block 30.
    std::uint32_t BlockBytes() const { return m_Channels * (1 + m_SamplesPerBlock / 2); }

    void EncodeBlock(const std::int16_t* frames, std::uint8_t* block, std::int16_t* predicted) {
        const unsigned partBytes = 1 + m_SamplesPerBlock / 2;
        for (unsigned channel = 0; channel < m_Channels; ++channel)
            EmitChannel(frames, channel, ChooseParameters(frames, channel), block + channel * partBytes, predicted);
    }

private:
    // Works on copies of the history, since each candidate must start from the state the previous
    // block left; only EmitChannel moves the real one on.
    Choice ChooseParameters(const std::int16_t* frames, unsigned channel) const {
        Choice best;
        for (unsigned filter = 0; filter < nalodec::adpcm::FILTER_CHOICES; ++filter) {
            const sound::AdpcmFilter& coefficients = sound::AdpcmFilterTable[filter];
            for (unsigned shift = 0; shift < 16; ++shift) {
                std::int32_t prev1 = m_History[channel].prev1;
                std::int32_t prev2 = m_History[channel].prev2;
                std::uint64_t error = 0;
                // The error never shrinks, so a candidate that has reached the best so far is
                // dropped early. The strict comparison below then rejects it, and on a tie the
                // earlier filter and shift stay.
                for (unsigned k = 0; k < m_SamplesPerBlock && error < best.squaredError; ++k) {
                    const Step step = NearestStepBySearch(Prediction(prev1, prev2, coefficients), shift,
                                                          frames[k * m_Channels + channel]);
                    error += step.squaredError;
                    prev2 = prev1;
                    prev1 = step.value;
                }
                if (error < best.squaredError) best = {filter, shift, error};
            }
        }
        return best;
    }

    void EmitChannel(const std::int16_t* frames, unsigned channel, Choice choice, std::uint8_t* part,
                     std::int16_t* predicted) {
        const sound::AdpcmFilter& coefficients = sound::AdpcmFilterTable[choice.filter];
        sound::PredictorHistory& history = m_History[channel];
        part[0] = static_cast<std::uint8_t>(choice.filter << 4 | choice.shift);
        for (unsigned k = 0; k < m_SamplesPerBlock; ++k) {
            const std::size_t index = static_cast<std::size_t>(k) * m_Channels + channel;
            const Step step = NearestStepBySearch(Prediction(history.prev1, history.prev2, coefficients), choice.shift,
                                                  frames[index]);
            history.prev2 = history.prev1;
            history.prev1 = step.value;
            predicted[index] = nalodec::adpcm::OutputSample(step.value);
            std::uint8_t& byte = part[1 + k / 2];
            // The even sample assigns the whole byte and so clears what was there; the odd one
            // adds its code in the high half. Codes 3 and 10 give 0xA3.
            byte =
                (k % 2 == 0) ? static_cast<std::uint8_t>(step.code) : static_cast<std::uint8_t>(byte | step.code << 4);
        }
    }

    unsigned m_Channels;
    unsigned m_SamplesPerBlock;
    sound::PredictorHistory m_History[sound::MAX_CHANNELS]{};
};

}  // namespace

nalodec::EncodedSound BaselineEncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels,
                                          unsigned samplesPerBlock) {
    BlockEncoder encoder(channels, samplesPerBlock);
    const std::size_t frames = interleaved.size() / channels;
    // Rounds up, so 30 frames at 28 a block make 2 blocks; empty input makes none.
    const std::size_t blocks = (frames + samplesPerBlock - 1) / samplesPerBlock;

    nalodec::EncodedSound sound;
    sound.blockCount = static_cast<std::uint32_t>(blocks);
    sound.data.resize(blocks * encoder.BlockBytes());
    sound.predicted.resize(blocks * samplesPerBlock * channels);

    const std::size_t blockSamples = static_cast<std::size_t>(samplesPerBlock) * channels;
    std::vector<std::int16_t> padded(blockSamples);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * blockSamples;
        // With 30 stereo frames the second block starts at sample 56 and has 60 - 56 = 4 samples
        // left of 56.
        const std::size_t available = std::min(blockSamples, frames * channels - first);
        const std::int16_t* source = interleaved.data() + first;
        if (available < blockSamples) {
            std::fill(padded.begin(), padded.end(), std::int16_t{0});
            std::copy_n(source, available, padded.begin());
            source = padded.data();
        }
        encoder.EncodeBlock(source, sound.data.data() + b * encoder.BlockBytes(), sound.predicted.data() + first);
    }
    return sound;
}

}  // namespace bench
