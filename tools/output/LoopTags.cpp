#include "tools/output/LoopTags.h"

#include <limits>

#include "tools/output/LittleEndianBytes.h"

namespace nalodec {
namespace {

constexpr std::uint32_t SMPL_BYTES = 36 + 24;  // the sampler's fields, then one loop
constexpr std::uint32_t MIDI_MIDDLE_C = 60;
constexpr std::uint32_t FORWARD_LOOP = 0;
constexpr std::uint32_t LOOP_WITHOUT_END = 0;  // play count 0: until stopped

bool Inside(const KeptLoop& loop, std::uint64_t frames) { return frames > 0 && loop.startFrame < frames; }

}  // namespace

std::vector<std::uint8_t> SmplChunkBytes(std::uint32_t sampleRate, const KeptLoop& loop, std::uint64_t frames) {
    constexpr std::uint64_t MAX_FRAME = std::numeric_limits<std::uint32_t>::max();
    if (!Inside(loop, frames) || frames - 1 > MAX_FRAME || sampleRate == 0) return {};
    LittleEndianBytes chunk;
    chunk.Tag("smpl");
    chunk.U32(SMPL_BYTES);
    chunk.U32(0);                                              // manufacturer
    chunk.U32(0);                                              // product
    chunk.U32((1000000000ull + sampleRate / 2) / sampleRate);  // nanoseconds per frame
    chunk.U32(MIDI_MIDDLE_C);                                  // the pitch as recorded
    chunk.U32(0);                                              // pitch fraction
    chunk.U32(0);                                              // SMPTE format: none
    chunk.U32(0);                                              // SMPTE offset
    chunk.U32(1);                                              // loops
    chunk.U32(0);                                              // sampler data bytes
    chunk.U32(0);                                              // the loop's cue point
    chunk.U32(FORWARD_LOOP);
    chunk.U32(loop.startFrame);
    chunk.U32(frames - 1);  // the last frame played, inclusive
    chunk.U32(0);           // fraction
    chunk.U32(LOOP_WITHOUT_END);
    return chunk.Take();
}

std::vector<std::string> LoopComments(const KeptLoop& loop, std::uint64_t frames) {
    if (!Inside(loop, frames)) return {};
    return {"LOOPSTART=" + std::to_string(loop.startFrame), "LOOPLENGTH=" + std::to_string(frames - loop.startFrame)};
}

}  // namespace nalodec
