// The few pieces of the FLAC format the tool writes itself: the stream's head (signature,
// stream information, a comment block), and a frame moved to another place in the
// stream. Parts of a stream encoded separately each number their frames from 0; joined,
// each frame gets its number in the whole, with both of its checksums made anew.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nalodec {

struct FlacStreamInfo {
    std::uint32_t blockSize = 0;
    std::uint32_t minFrameBytes = 0;  // 0: not known
    std::uint32_t maxFrameBytes = 0;
    std::uint32_t sampleRate = 0;
    unsigned channels = 0;
    std::uint64_t frames = 0;            // samples per channel; 0: not known
    std::array<std::uint8_t, 16> md5{};  // all zero: not known
};

// Where the stream information's 34 bytes start in the head.
inline constexpr std::size_t FLAC_STREAM_INFO_OFFSET = 8;

std::vector<std::uint8_t> FlacStreamInfoBytes(const FlacStreamInfo& info);  // the 34 bytes
// "fLaC", the stream information, and a comment block with the encoder's name and
// comments ("NAME=value", short enough for the block's 24-bit size).
std::vector<std::uint8_t> FlacStreamHead(const FlacStreamInfo& info, const char* vendor,
                                         std::span<const std::string> comments = {});

// Appends frame, one whole frame with 16-bit samples, to out with frameNumber in its
// header. False when frame is not such a frame (then out is as it was).
bool AppendRenumberedFrame(std::span<const std::uint8_t> frame, std::uint64_t frameNumber,
                           std::vector<std::uint8_t>& out);

}  // namespace nalodec
