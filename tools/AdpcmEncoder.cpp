/*
 * Turns interleaved 16-bit frames into ADPCM or PCM16 sound data, together with the samples that
 * data decodes to, and measures the loss. For ADPCM, a block is handled channel by channel: a
 * search tries the filter and shift pairs on a copy of the channel's history, then the winning
 * pair is run again to write the bytes and advance the real history. That history carries over
 * from block to block, so blocks must be encoded in stream order with one encoder.
 */
#include "tools/AdpcmEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "sound/AdpcmFilterTable.h"

namespace nalodec {
namespace {

// The decoder's steps for one code, in the same wrapping 32-bit arithmetic.
std::int32_t ScaledValue(unsigned code, unsigned shift) {
    // The code lands in the top nibble of a 16-bit word, so codes 8 to 15 come out negative: code
    // 15 gives 0xF000 = -4096, and shift 4 makes that -256.
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(code << 12));
    return static_cast<std::int32_t>(word) >> shift;
}

std::int32_t Prediction(std::int32_t prev1, std::int32_t prev2, const sound::AdpcmFilter& filter) {
    // Summed as unsigned because signed overflow is undefined, while unsigned wraps. The
    // coefficients are in 64ths; the final shift acts on the signed value and so rounds down: a
    // sum of -1 gives -1, not 0.
    const std::uint32_t sum =
        static_cast<std::uint32_t>(prev1) * filter.c0 + static_cast<std::uint32_t>(prev2) * filter.c1;
    return static_cast<std::int32_t>(sum) >> 6;
}

std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int16_t OutputSample(std::int32_t value) {
    // Keeps the low 16 bits and does not clamp: 32768 becomes -32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

struct ScaledTable {
    std::int32_t values[16][16];  // [shift][code]
    ScaledTable() {
        for (unsigned shift = 0; shift < 16; ++shift)
            for (unsigned code = 0; code < 16; ++code) values[shift][code] = ScaledValue(code, shift);
    }
};
const ScaledTable SCALED;

// The code whose decoded output lies nearest the target, with its new 32-bit value.
struct Step {
    unsigned code;
    std::int32_t value;
    std::uint64_t squaredError;
};

// The error is measured after the cut to 16 bits, so a value that wraps counts as far off: for
// target 32767, a value of 32768 is 65535 away. Ties keep the lowest code, since only a smaller
// error replaces the best.
Step BestStep(std::int32_t prediction, const std::int32_t* scaled, std::int16_t target) {
    Step best{0, 0, std::numeric_limits<std::uint64_t>::max()};
    for (unsigned code = 0; code < 16; ++code) {
        const std::int32_t value = WrappingAdd(prediction, scaled[code]);
        const std::int64_t difference = static_cast<std::int64_t>(target) - OutputSample(value);
        const auto squared = static_cast<std::uint64_t>(difference * difference);
        if (squared < best.squaredError) best = {code, value, squared};
    }
    return best;
}

}  // namespace

AdpcmEncoder::AdpcmEncoder(unsigned channels, unsigned samplesPerBlock)
    : m_Channels(channels), m_SamplesPerBlock(samplesPerBlock) {
    if (channels < 1 || channels > sound::MAX_CHANNELS)
        throw std::invalid_argument("ADPCM needs 1 to 6 channels");
    if (samplesPerBlock < 2 || samplesPerBlock > 254 || samplesPerBlock % 2 != 0)
        throw std::invalid_argument("ADPCM needs an even number of frames per block, 2 to 254");
}

// Runs up to 5 * 16 = 80 trials over the block, each taking the nearest code sample by sample, and
// keeps the pair with the smallest summed squared error. It must start from the history as it
// stood before the block, so it works on local copies and leaves m_History alone.
AdpcmEncoder::Choice AdpcmEncoder::ChooseParameters(const std::int16_t* frames, unsigned channel) const {
    Choice best;
    for (unsigned filter = 0; filter < ADPCM_FILTER_CHOICES; ++filter) {
        const sound::AdpcmFilter& coefficients = sound::AdpcmFilterTable[filter];
        for (unsigned shift = 0; shift < 16; ++shift) {
            std::int32_t prev1 = m_History[channel].prev1;
            std::int32_t prev2 = m_History[channel].prev2;
            std::uint64_t error = 0;
            // A trial stops once it can no longer beat the best. After an exact match (error 0),
            // later trials end before their first sample, and on a tie the earlier pair stays.
            for (unsigned k = 0; k < m_SamplesPerBlock && error < best.squaredError; ++k) {
                const Step step = BestStep(Prediction(prev1, prev2, coefficients), SCALED.values[shift],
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

// Repeats the winning trial from the same history with the same BestStep, so it arrives at the
// same codes, this time storing them and moving m_History on.
void AdpcmEncoder::EmitChannel(const std::int16_t* frames, unsigned channel, Choice choice, std::uint8_t* part,
                               std::int16_t* predicted) {
    const sound::AdpcmFilter& coefficients = sound::AdpcmFilterTable[choice.filter];
    sound::PredictorHistory& history = m_History[channel];
    // Filter in the high nibble, shift in the low one: filter 2 with shift 9 gives 0x29.
    part[0] = static_cast<std::uint8_t>(choice.filter << 4 | choice.shift);
    for (unsigned k = 0; k < m_SamplesPerBlock; ++k) {
        const std::size_t index = static_cast<std::size_t>(k) * m_Channels + channel;
        const Step step = BestStep(Prediction(history.prev1, history.prev2, coefficients),
                                   SCALED.values[choice.shift], frames[index]);
        // The history keeps the full 32-bit value, not the 16-bit output. prev2 has to take the
        // old prev1 before that is overwritten.
        history.prev2 = history.prev1;
        history.prev1 = step.value;
        predicted[index] = OutputSample(step.value);
        // Low nibble first: the earlier frame of each pair.
        std::uint8_t& byte = part[1 + k / 2];
        // The even frame assigns the whole byte, clearing what the buffer held; the odd one adds
        // the high nibble. Codes 3 then 10 give 0xA3.
        byte = (k % 2 == 0) ? static_cast<std::uint8_t>(step.code)
                            : static_cast<std::uint8_t>(byte | step.code << 4);
    }
}

void AdpcmEncoder::EncodeBlock(const std::int16_t* frames, std::uint8_t* block, std::int16_t* predicted) {
    // Channel parts lie one after another, not interleaved: with 28 frames, a part is 15 bytes and
    // channel 1 starts at byte 15.
    const unsigned partBytes = 1 + m_SamplesPerBlock / 2;
    for (unsigned channel = 0; channel < m_Channels; ++channel)
        EmitChannel(frames, channel, ChooseParameters(frames, channel), block + channel * partBytes, predicted);
}

EncodedSound EncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels, unsigned samplesPerBlock) {
    // Built before the division below, so that a channel count of 0 throws here instead of
    // dividing by zero.
    AdpcmEncoder encoder(channels, samplesPerBlock);
    const std::size_t frames = interleaved.size() / channels;
    // Rounds up: 100 frames at 28 per block make 4 blocks, and predicted then holds 112 frames.
    // Samples after the last whole frame are dropped, and empty input gives 0 blocks.
    const std::size_t blocks = (frames + samplesPerBlock - 1) / samplesPerBlock;
    if (blocks > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many blocks");

    EncodedSound sound;
    sound.blockCount = static_cast<std::uint32_t>(blocks);
    sound.data.resize(blocks * encoder.BlockBytes());
    sound.predicted.resize(blocks * samplesPerBlock * channels);

    const std::size_t blockSamples = static_cast<std::size_t>(samplesPerBlock) * channels;
    std::vector<std::int16_t> padded(blockSamples);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * blockSamples;
        // In stereo, those 100 frames leave 200 - 3 * 56 = 32 samples for the last block. It is
        // read from the zero-filled copy, as EncodeBlock reads a full 56.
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

// Here a block is a single frame, so nothing is padded and predicted is the input itself, less any
// incomplete last frame. channels must not be 0, as it divides the size.
EncodedSound EncodePcm16(std::span<const std::int16_t> interleaved, unsigned channels) {
    const std::size_t frames = interleaved.size() / channels;
    if (frames > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many blocks");
    EncodedSound sound;
    sound.blockCount = static_cast<std::uint32_t>(frames);
    sound.predicted.assign(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    sound.data.reserve(sound.predicted.size() * 2);
    for (std::int16_t sample : sound.predicted) {
        const auto bits = static_cast<std::uint16_t>(sample);
        // Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
        sound.data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        sound.data.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    return sound;
}

double SignalToNoiseDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const double reference = original[i];
        // Samples missing from decoded count as silence; extra ones, such as a padded last block,
        // are ignored.
        const double error = reference - (i < decoded.size() ? decoded[i] : 0);
        signal += reference * reference;
        noise += error * error;
    }
    // Tested before signal, so a silent or empty original with no error gives +infinity; a silent
    // original with noise gives -infinity. Otherwise a power ratio of 100 gives 20 dB.
    if (noise == 0) return std::numeric_limits<double>::infinity();
    if (signal == 0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(signal / noise);
}

}  // namespace nalodec
