/*
 * Encodes each channel by itself: its samples are copied out of the interleaved input, padded to
 * whole blocks and searched from the first block to the last. Every block leaves one record per
 * kept path, naming the path of the block before that it continues. Following those links
 * backwards picks one part per block, and the parts of all channels are then interleaved block by
 * block.
 */
#include "tests/tools/WholeStreamEncoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tools/encoder/BlockSearch.h"
#include "tools/encoder/SearchEfforts.h"

namespace enctest {
namespace {

using nalodec::adpcm::BlockPath;
using nalodec::adpcm::Candidate;

// Per block and kept path: the parent, then the part.
std::vector<std::uint8_t> SearchWholeChannel(std::span<const std::int16_t> frames, unsigned samplesPerBlock,
                                             const nalodec::adpcm::SearchSettings& settings,
                                             std::optional<std::size_t> historyFreeBlock) {
    const std::size_t blocks = frames.size() / samplesPerBlock;
    // A header byte and two codes to a byte: 28 samples take 1 + 14 = 15 bytes, and a record 16
    // with the parent in front.
    const std::size_t partBytes = 1 + samplesPerBlock / 2;
    const std::size_t recordBytes = 1 + partBytes;
    nalodec::adpcm::BlockSearch search(settings);
    const unsigned paths = search.KeptPaths();
    // Each block has room for the full number of kept paths, so a record's place follows from
    // block and path even when a search returns fewer.
    std::vector<std::uint8_t> records(blocks * paths * recordBytes);
    std::vector<BlockPath> kept(1);  // the zero history every stream starts from
    for (std::size_t block = 0; block < blocks; ++block) {
        const auto targets = frames.subspan(block * samplesPerBlock, samplesPerBlock);
        const std::span<const Candidate> next = historyFreeBlock && block == *historyFreeBlock
                                                    ? search.SearchWithoutHistory(targets, kept)
                                                    : search.Search(targets, kept);
        // Cleared only after the search has read it. The refill keeps the order of next, so that a
        // later parent index names the right record.
        kept.clear();
        for (std::size_t path = 0; path < next.size(); ++path) {
            std::uint8_t* record = records.data() + (block * paths + path) * recordBytes;
            // The parent is stored in one byte, so path indices must stay below 256.
            record[0] = static_cast<std::uint8_t>(next[path].from);
            record[1] = next[path].coding.header;
            std::memcpy(record + 2, next[path].coding.codes, partBytes - 1);
            kept.push_back({next[path].coding.end, next[path].total});
        }
    }
    // The kept paths are cheapest first.
    std::vector<std::uint8_t> parts(blocks * partBytes);
    unsigned path = 0;
    // Tests before it decrements, so block 0 is still handled and the unsigned index never wraps
    // in the body; zero blocks skip the loop.
    for (std::size_t block = blocks; block-- > 0;) {
        const std::uint8_t* record = records.data() + (block * paths + path) * recordBytes;
        std::memcpy(parts.data() + block * partBytes, record + 1, partBytes);
        path = record[0];
    }
    return parts;
}

}  // namespace

std::vector<std::uint8_t> WholeStreamAdpcm(std::span<const std::int16_t> interleaved, unsigned channels,
                                           unsigned samplesPerBlock, const nalodec::AdpcmOptions& options) {
    const std::size_t frames = interleaved.size() / channels;
    // Rounds up: 29 frames at 28 per block make 2 blocks.
    const std::size_t blocks = (frames + samplesPerBlock - 1) / samplesPerBlock;
    std::optional<std::size_t> historyFreeBlock;
    // The sign is checked before the cast, which would turn a negative start into a huge index.
    if (options.exactLoop && options.loopStart >= 0 && static_cast<std::size_t>(options.loopStart) < blocks)
        historyFreeBlock = static_cast<std::size_t>(options.loopStart);
    const std::size_t partBytes = 1 + samplesPerBlock / 2;
    std::vector<std::uint8_t> data(blocks * channels * partBytes);
    for (unsigned channel = 0; channel < channels; ++channel) {
        std::vector<std::int16_t> own(blocks * samplesPerBlock, 0);  // the last block padded with silence
        for (std::size_t frame = 0; frame < frames; ++frame) own[frame] = interleaved[frame * channels + channel];
        const std::vector<std::uint8_t> parts =
            SearchWholeChannel(own, samplesPerBlock, nalodec::SearchSettingsFor(options.effort), historyFreeBlock);
        // With 2 channels and 15-byte parts, block 3 of channel 1 goes to (3 * 2 + 1) * 15 = 105.
        for (std::size_t block = 0; block < blocks; ++block)
            std::memcpy(data.data() + (block * channels + channel) * partBytes, parts.data() + block * partBytes,
                        partBytes);
    }
    return data;
}

}  // namespace enctest
