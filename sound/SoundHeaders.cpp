// Recognising a file by its first bytes, and the two 48-byte header layouts.
#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"

namespace sound {

namespace {

constexpr std::uint32_t BGMSTREAM_LEAD = 0x534D4742;  // "BGMS"
constexpr std::uint32_t SEWAVE_LEAD = 0x61576553;     // "SeWa"

}  // namespace

SoundFileKind RecogniseSoundFile(const std::uint8_t* first4) {
    switch (ReadU32LE(first4)) {
        case BGMSTREAM_LEAD: return SoundFileKind::BgmStream;
        case SEWAVE_LEAD: return SoundFileKind::SeWave;
        default: return SoundFileKind::None;
    }
}

bool SoundDecoder::LoadSeWaveHeader(const std::uint8_t* header) {
    if (header[0] != 'S') return false;
    descriptor = StreamDescriptor::FromBytes(header);
    return IsValid();
}

bool SoundDecoder::LoadBgmStreamHeader(const std::uint8_t* header) {
    if (header[0] != 'B') return false;
    // The 12-byte magic word is not carried; neither are fields the layout lacks.
    StreamDescriptor d{};
    d.codec = ReadU32LE(header + 12);
    d.dataLimit = ReadU32LE(header + 16);
    d.reserved1 = ReadU32LE(header + 20);
    d.blockCount = ReadU32LE(header + 24);
    d.loopStart = static_cast<std::int32_t>(ReadU32LE(header + 28));
    d.sampleRate = ReadU32LE(header + 32);
    d.rateAdjust = ReadU32LE(header + 36);
    d.dataOffset = ReadU32LE(header + 40);
    d.reserved2 = header[44];
    d.bitsPerSample = header[45];
    d.channels = header[46];
    d.samplesPerBlock = header[47];
    descriptor = d;
    return IsValid();
}

}  // namespace sound
