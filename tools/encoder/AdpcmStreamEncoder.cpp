#include "tools/encoder/AdpcmStreamEncoder.h"

#include <utility>

namespace nalodec {

AdpcmStreamEncoder::AdpcmStreamEncoder(unsigned channels, unsigned samplesPerBlock, const AdpcmOptions& options)
    : m_Channels(channels), m_SamplesPerBlock(samplesPerBlock), m_Options(options) {}
AdpcmStreamEncoder::~AdpcmStreamEncoder() = default;
void AdpcmStreamEncoder::Push(std::span<const std::int16_t> interleaved) {
    m_Frames.insert(m_Frames.end(), interleaved.begin(), interleaved.end());
}
void AdpcmStreamEncoder::Finish() {
    EncodedSound sound = EncodeAdpcm(m_Frames, m_Channels, m_SamplesPerBlock, m_Options);
    m_Settled = {sound.blockCount, std::move(sound.data), std::move(sound.predicted)};
}
EncodedBlocks AdpcmStreamEncoder::TakeSettled() { return std::exchange(m_Settled, {}); }

}  // namespace nalodec
