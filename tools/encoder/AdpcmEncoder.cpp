#include "tools/encoder/AdpcmEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "sound/SoundDecoder.h"
#include "tools/encoder/AdpcmSteps.h"
#include "tools/encoder/ChannelSearch.h"
#include "tools/encoder/SignalToNoise.h"

namespace nalodec {
namespace {

// Measured on synthesised material (bench/EncodeBench.cpp): the best shift lies within
// one of the one the peak residual asks for, and whether the codes run out of range there
// tells which neighbour it is nearly always; a filter that wants a coarser step than the
// likeliest one seldom wins, but filters that want the same step rank by chance, so only
// all five find every exact coding. What is left to gain is in the codes: a trellis's
// runners-up, carried into the next block as other endings, add more than a wider trellis
// does, and each costs a few tenths of a dB's worth of speed.
adpcm::SearchSettings SettingsFor(Effort effort) {
    switch (effort) {
        case Effort::Fast:
            return {.filters = 3,
                    .finestStepOnly = true,
                    .largerSteps = 1,
                    .smallerSteps = 1,
                    .oneNeighbour = true,
                    .refined = 0,
                    .trellisWidth = 1,
                    .trellisEndings = 1,
                    .blockPaths = 1};
        case Effort::Default:
            return {.filters = 5,
                    .finestStepOnly = false,
                    .largerSteps = 1,
                    .smallerSteps = 1,
                    .oneNeighbour = true,
                    .refined = 1,
                    .trellisWidth = 2,
                    .trellisEndings = 2,
                    .blockPaths = 2};
        case Effort::Best: break;
    }
    return {.filters = 5,
            .finestStepOnly = false,
            .largerSteps = 1,
            .smallerSteps = 1,
            .oneNeighbour = false,
            .refined = 4,
            .trellisWidth = 16,
            .trellisEndings = 16,
            .blockPaths = 8};
}

// One channel's frames, the last block padded with silence.
std::vector<std::int16_t> ChannelFrames(std::span<const std::int16_t> interleaved, unsigned channels, unsigned channel,
                                        std::size_t paddedFrames) {
    std::vector<std::int16_t> frames(paddedFrames, 0);
    const std::size_t present = interleaved.size() / channels;
    for (std::size_t frame = 0; frame < present; ++frame) frames[frame] = interleaved[frame * channels + channel];
    return frames;
}

// The samples the channel's parts decode to, by the same steps the search predicted with.
void ReplayChannel(const std::vector<std::uint8_t>& parts, unsigned samplesPerBlock, unsigned channels,
                   unsigned channel, std::int16_t* interleaved) {
    const unsigned partBytes = 1 + samplesPerBlock / 2;
    std::int32_t prev1 = 0;
    std::int32_t prev2 = 0;
    std::size_t frame = 0;
    for (std::size_t at = 0; at < parts.size(); at += partBytes) {
        const sound::AdpcmFilter& filter = sound::AdpcmFilterTable[parts[at] >> 4];
        const unsigned shift = parts[at] & 15u;
        for (unsigned k = 0; k < samplesPerBlock; ++k, ++frame) {
            const unsigned code = (parts[at + 1 + k / 2] >> (k % 2 * 4)) & 15u;
            const std::int32_t value =
                adpcm::WrappingAdd(adpcm::Prediction(prev1, prev2, filter), adpcm::ScaledValue(code, shift));
            prev2 = prev1;
            prev1 = value;
            interleaved[frame * channels + channel] = adpcm::OutputSample(value);
        }
    }
}

}  // namespace

EncodedSound EncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels, unsigned samplesPerBlock,
                         const AdpcmOptions& options) {
    if (channels < 1 || channels > sound::MAX_CHANNELS) throw std::invalid_argument("ADPCM needs 1 to 6 channels");
    if (samplesPerBlock < 2 || samplesPerBlock > 254 || samplesPerBlock % 2 != 0)
        throw std::invalid_argument("ADPCM needs an even number of frames per block, 2 to 254");
    const std::size_t frames = interleaved.size() / channels;
    const std::size_t blocks = (frames + samplesPerBlock - 1) / samplesPerBlock;
    if (blocks > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many blocks");

    std::optional<std::uint32_t> historyFreeBlock;
    if (options.exactLoop && options.loopStart >= 0 && static_cast<std::size_t>(options.loopStart) < blocks)
        historyFreeBlock = static_cast<std::uint32_t>(options.loopStart);
    const adpcm::SearchSettings settings = SettingsFor(options.effort);

    std::vector<std::vector<std::uint8_t>> parts(channels);
    const auto searchChannel = [&](unsigned channel) {
        const std::vector<std::int16_t> own = ChannelFrames(interleaved, channels, channel, blocks * samplesPerBlock);
        parts[channel] = adpcm::SearchChannel(own, samplesPerBlock, settings, historyFreeBlock);
    };
    const unsigned concurrent = options.threads == 0 ? channels : std::min(options.threads, channels);
    for (unsigned first = 0; first < channels; first += concurrent) {
        const unsigned last = std::min(channels, first + concurrent);
        std::vector<std::thread> workers;
        for (unsigned channel = first + 1; channel < last; ++channel) workers.emplace_back(searchChannel, channel);
        searchChannel(first);
        for (std::thread& worker : workers) worker.join();
    }

    EncodedSound sound;
    sound.blockCount = static_cast<std::uint32_t>(blocks);
    const std::size_t partBytes = 1 + samplesPerBlock / 2;
    sound.data.resize(blocks * partBytes * channels);
    for (std::size_t block = 0; block < blocks; ++block)
        for (unsigned channel = 0; channel < channels; ++channel)
            std::copy_n(parts[channel].begin() + static_cast<std::ptrdiff_t>(block * partBytes), partBytes,
                        sound.data.begin() + static_cast<std::ptrdiff_t>((block * channels + channel) * partBytes));
    sound.predicted.resize(blocks * samplesPerBlock * channels);
    for (unsigned channel = 0; channel < channels; ++channel)
        ReplayChannel(parts[channel], samplesPerBlock, channels, channel, sound.predicted.data());
    return sound;
}
EncodedBlocks EncodePcm16Blocks(std::span<const std::int16_t> interleaved, unsigned channels) {
    const std::size_t frames = interleaved.size() / channels;
    if (frames > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many blocks");
    EncodedBlocks blocks;
    blocks.blockCount = static_cast<std::uint32_t>(frames);
    blocks.predicted.assign(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    blocks.data.resize(blocks.predicted.size() * 2);
    for (std::size_t i = 0; i < blocks.predicted.size(); ++i) {
        const auto bits = static_cast<std::uint16_t>(blocks.predicted[i]);
        blocks.data[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
        blocks.data[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return blocks;
}

EncodedSound EncodePcm16(std::span<const std::int16_t> interleaved, unsigned channels) {
    EncodedBlocks blocks = EncodePcm16Blocks(interleaved, channels);
    return {blocks.blockCount, std::move(blocks.data), std::move(blocks.predicted)};
}

double SignalToNoiseDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded) {
    SignalToNoise totals;
    totals.Add(original, decoded.first(std::min(original.size(), decoded.size())));
    // Originals past the decoded samples count as coded to silence.
    if (decoded.size() < original.size()) {
        const std::vector<std::int16_t> silence(original.size() - decoded.size(), 0);
        totals.Add(original.subspan(decoded.size()), silence);
    }
    return totals.Db();
}

}  // namespace nalodec
