/*
 * Works out the buffers that playing a file should yield. LoadHeader picks the loader for the
 * file's kind; PlanPlayback derives the buffer size, looped length and starting block, then walks
 * the blocks and decodes each run until the passes are used up or maxBuffers is reached. One
 * decoder serves the whole walk, so the runs must be decoded in playing order for its history to
 * carry over.
 */
#include "tests/support/graph/PlaybackPlan.h"

#include <algorithm>

#include "sound/SoundDecoder.h"

namespace graphtest {

namespace {

bool LoadHeader(const std::vector<std::uint8_t>& file, sound::SoundDecoder& decoder) {
    // The calls below get a bare pointer without a size, so the whole descriptor must be present
    // first.
    if (file.size() < sound::STREAM_DESCRIPTOR_BYTES) return false;
    switch (sound::RecogniseSoundFile(file.data())) {
        case sound::SoundFileKind::SeWave: return decoder.LoadSeWaveHeader(file.data());
        case sound::SoundFileKind::BgmStream: return decoder.LoadBgmStreamHeader(file.data());
        case sound::SoundFileKind::None: return false;
    }
    return false;
}

// length bytes at offset, zeros wherever the file ends first.
std::vector<std::uint8_t> ReadPadded(const std::vector<std::uint8_t>& file, std::uint32_t offset,
                                     std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length, 0);
    for (std::uint32_t i = 0; i < length && std::size_t{offset} + i < file.size(); ++i) bytes[i] = file[offset + i];
    return bytes;
}

}  // namespace

PlaybackPlan PlanPlayback(const std::vector<std::uint8_t>& file, PlanSettings settings, std::size_t maxBuffers,
                          std::int64_t start) {
    PlaybackPlan plan;
    sound::SoundDecoder decoder;
    if (!LoadHeader(file, decoder)) return plan;
    const sound::StreamDescriptor& d = decoder.descriptor;
    const std::uint32_t blockCount = d.blockCount;
    // Streams too slow for a whole block per quarter second still advance a block a buffer.
    plan.blocksPerBuffer = std::max(1u, decoder.EffectiveRate() / d.samplesPerBlock / 4);
    // Without blocks or a rate, accepted stays false although blocksPerBuffer is already set.
    if (blockCount == 0 || decoder.EffectiveRate() == 0) return plan;
    plan.accepted = true;

    // A forced loop drops the count, so the duration covers one pass; the endless repeat comes
    // from the hasLoopPoint test in the walk.
    const std::int32_t loopCount = settings.forceLoop ? 0 : settings.loopCount;
    // The cast turns a negative loopStart into a huge number, so it counts as no loop point, and
    // repeats then start at block 0.
    const bool hasLoopPoint = static_cast<std::uint32_t>(d.loopStart) < blockCount;
    const std::uint32_t loopBase = hasLoopPoint ? static_cast<std::uint32_t>(d.loopStart) : 0;
    const std::uint32_t loopLength = blockCount - loopBase;
    // With 100 blocks, loopStart 40 and loopCount 2, loopLength is 60 and the total 100 + 60 * 2 =
    // 220. loopBase stays below blockCount, so loopLength is at least 1 and can be divided by.
    const std::uint32_t totalBlocks = blockCount + loopLength * static_cast<std::uint32_t>(loopCount);
    plan.duration = decoder.BlocksToMediaTime(totalBlocks);

    // The start time maps proportionally onto the looped stream, then folds into a pass.
    std::uint64_t product = std::uint64_t{totalBlocks} * static_cast<std::uint64_t>(start);
    std::uint32_t block = static_cast<std::uint32_t>(static_cast<std::int64_t>(product) / plan.duration);
    std::int32_t passes = 0;
    if (block >= blockCount) {
        // Of those 220, block 110 gives 10 / 60 + 1 = 1 wrap and becomes block 50; block 160 gives
        // 2 wraps and lands on 40, the loop start.
        std::uint32_t wraps = (block - blockCount) / loopLength + 1;
        block -= wraps * loopLength;
        passes = static_cast<std::int32_t>(wraps);
    }

    std::int64_t next = 0;
    bool more = true;
    while (more && plan.buffers.size() < maxBuffers) {
        PlannedBuffer buffer;
        buffer.start = next;
        buffer.discontinuity = plan.buffers.empty();
        // The block alone decides, so a first pass that reaches loopBase on a buffer boundary is
        // marked too.
        if (settings.forceLoop && block == loopBase) buffer.discontinuity = true;
        buffer.firstBlock = block;
        // A run ending exactly on the last block takes the else branch, so no empty buffer follows
        // it. With 100 blocks and 40 per buffer the runs are 0+40, 40+40 and 80+20.
        if (block + plan.blocksPerBuffer < blockCount) {
            buffer.blocks = plan.blocksPerBuffer;
            block += buffer.blocks;
        } else {
            buffer.blocks = blockCount - block;
            // passes counts the wraps made so far: with loopCount 2 the walk goes on at 0 and 1
            // and stops at 2, after three passes.
            if (!(hasLoopPoint && settings.forceLoop) && passes >= loopCount) more = false;
            block = loopBase;
            ++passes;
        }
        const std::uint32_t offset = d.dataOffset + decoder.FileBytes(buffer.firstBlock);
        std::vector<std::uint8_t> source = ReadPadded(file, offset, decoder.FileBytes(buffer.blocks));
        buffer.pcm.resize(decoder.OutputBytes(buffer.blocks));
        decoder.DecodeBlocks(static_cast<std::int32_t>(buffer.blocks), source.data(), buffer.pcm.data());
        buffer.stop = buffer.start + decoder.BlocksToMediaTime(buffer.blocks);
        next = buffer.stop;
        plan.buffers.push_back(std::move(buffer));
    }
    plan.ends = !more;
    return plan;
}

std::vector<std::uint8_t> ConcatenatedPcm(const std::vector<PlannedBuffer>& buffers) {
    std::vector<std::uint8_t> pcm;
    for (const PlannedBuffer& buffer : buffers) pcm.insert(pcm.end(), buffer.pcm.begin(), buffer.pcm.end());
    return pcm;
}

}  // namespace graphtest
