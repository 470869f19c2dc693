// The descriptor's 48 bytes, field by field, in file order and little-endian.
#include "sound/StreamDescriptor.h"

#include <algorithm>

#include "sound/ByteOrder.h"

namespace sound {

// Maps the descriptor to and from its 48 bytes at fixed offsets. The two functions mirror each
// other, so an offset changed in one must change in the other. Neither validates anything, and the
// reserved bytes are carried along, so reading a header and writing it back reproduces it exactly.
StreamDescriptor StreamDescriptor::FromBytes(const std::uint8_t* bytes) {
    StreamDescriptor d{};
    std::copy(bytes, bytes + 8, d.magic);
    d.dataLimit = ReadU32LE(bytes + 8);
    d.codec = ReadU32LE(bytes + 12);
    d.reserved1 = ReadU32LE(bytes + 16);
    d.blockCount = ReadU32LE(bytes + 20);
    d.loopStart = static_cast<std::int32_t>(ReadU32LE(bytes + 24));
    d.sampleRate = ReadU32LE(bytes + 28);
    d.rateAdjust = ReadU32LE(bytes + 32);
    d.dataOffset = ReadU32LE(bytes + 36);
    d.reserved2 = bytes[40];
    d.reserved3 = bytes[41];
    d.channels = bytes[42];
    d.bitsPerSample = bytes[43];
    d.samplesPerBlock = bytes[44];
    // Bytes 45 to 47 complete the 48.
    std::copy(bytes + 45, bytes + 48, d.reserved4);
    return d;
}

void StreamDescriptor::ToBytes(std::uint8_t* bytes) const {
    std::copy(magic, magic + 8, bytes);
    WriteU32LE(bytes + 8, dataLimit);
    WriteU32LE(bytes + 12, codec);
    WriteU32LE(bytes + 16, reserved1);
    WriteU32LE(bytes + 20, blockCount);
    // The cast keeps the bit pattern, so -1 is stored as FF FF FF FF and FromBytes restores it.
    WriteU32LE(bytes + 24, static_cast<std::uint32_t>(loopStart));
    WriteU32LE(bytes + 28, sampleRate);
    WriteU32LE(bytes + 32, rateAdjust);
    WriteU32LE(bytes + 36, dataOffset);
    bytes[40] = reserved2;
    bytes[41] = reserved3;
    bytes[42] = channels;
    bytes[43] = bitsPerSample;
    bytes[44] = samplesPerBlock;
    std::copy(reserved4, reserved4 + 3, bytes + 45);
}

}  // namespace sound
