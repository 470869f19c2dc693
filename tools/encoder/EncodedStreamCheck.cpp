/*
 * Decodes settled blocks again and compares them with the encoder's prediction, then adds the
 * matching samples to the noise totals. The decoder lives as long as the check, so blocks must
 * come in stream order and without gaps. Originals wait in a queue until their blocks arrive, so a
 * block's input has to be added before the block is checked.
 */
#include "tools/encoder/EncodedStreamCheck.h"

#include <algorithm>
#include <vector>

#include "sound/ByteOrder.h"

namespace nalodec {

EncodedStreamCheck::EncodedStreamCheck(std::uint32_t codec, unsigned channels, unsigned samplesPerBlock,
                                       std::int32_t loopStart)
    : m_LoopStart(loopStart) {
    sound::StreamDescriptor& d = m_Decoder.descriptor;
    d.codec = codec;
    d.channels = static_cast<std::uint8_t>(channels);
    d.bitsPerSample = sound::BITS_PER_SAMPLE;
    d.samplesPerBlock = static_cast<std::uint8_t>(samplesPerBlock);
    // Check splits only at a loop block above 0; for block 0 the entry history is the one the
    // decoder starts with.
    if (loopStart == 0) m_LoopEntry = History();
}

void EncodedStreamCheck::AddOriginal(std::span<const std::int16_t> interleaved) {
    m_PendingOriginals.insert(m_PendingOriginals.end(), interleaved.begin(), interleaved.end());
}

EncodedStreamCheck::Histories EncodedStreamCheck::History() const {
    Histories histories{};
    std::copy_n(m_Decoder.history, sound::MAX_CHANNELS, histories.begin());
    return histories;
}

void EncodedStreamCheck::Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* samples) {
    m_Decoded.resize(m_Decoder.OutputBytes(blocks));
    m_Decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), source, m_Decoded.data());
    // The decoder writes bytes, low byte first: 0x34 0x12 becomes the sample 0x1234.
    for (std::size_t i = 0; i < m_Decoded.size() / 2; ++i)
        samples[i] = static_cast<std::int16_t>(sound::ReadU16LE(&m_Decoded[2 * i]));
}

std::optional<std::uint64_t> EncodedStreamCheck::Check(const EncodedBlocks& blocks) {
    std::vector<std::int16_t> decoded(blocks.predicted.size());
    const std::uint64_t end = m_Blocks + blocks.blockCount;
    // Split at the loop block, to keep the history a later pass is compared from.
    std::uint32_t before = blocks.blockCount;
    // With 100 blocks checked, 40 in this call and the loop at block 110, 10 are decoded before
    // the history is kept and 30 after. The bound is exclusive: a loop at block 140 waits for the
    // next call.
    if (m_LoopStart > 0 && static_cast<std::uint64_t>(m_LoopStart) >= m_Blocks &&
        static_cast<std::uint64_t>(m_LoopStart) < end)
        before = static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_LoopStart) - m_Blocks);
    Decode(blocks.data.data(), before, decoded.data());
    if (before < blocks.blockCount) {
        m_LoopEntry = History();
        Decode(blocks.data.data() + m_Decoder.FileBytes(before), blocks.blockCount - before,
               decoded.data() + m_Decoder.OutputBytes(before) / 2);
    }

    const auto differing = std::mismatch(decoded.begin(), decoded.end(), blocks.predicted.begin()).first;
    // The index counts single interleaved samples, not frames: in stereo, 1005 is the second
    // channel of frame 502. The counts stay as they were although the decoder has moved on, so
    // checking ends here.
    if (differing != decoded.end()) return m_Samples + static_cast<std::uint64_t>(differing - decoded.begin());

    // Fewer originals than decoded samples remain when the last block is padded; the padding is
    // left out of the totals.
    const std::size_t paired = std::min(m_PendingOriginals.size(), decoded.size());
    const std::vector<std::int16_t> originals(m_PendingOriginals.begin(),
                                              m_PendingOriginals.begin() + static_cast<std::ptrdiff_t>(paired));
    m_Totals.Add(originals, std::span(decoded).first(paired));
    m_PendingOriginals.erase(m_PendingOriginals.begin(),
                             m_PendingOriginals.begin() + static_cast<std::ptrdiff_t>(paired));
    m_Blocks = end;
    m_Samples += decoded.size();
    return std::nullopt;
}

}  // namespace nalodec
