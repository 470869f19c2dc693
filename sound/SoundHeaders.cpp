// Recognising a file by its first bytes, and the two 48-byte header layouts.
#include <algorithm>
#include <iterator>
#include <type_traits>

#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"

namespace sound {

namespace {

// Tells the two kinds of file apart and converts between a descriptor and either header. SeWave
// shares the descriptor's own byte layout and goes through ToBytes and FromBytes, while BGMStream
// orders the fields differently and uses one offset list for both directions. Once the first byte
// matches, a loader replaces the descriptor even if it then returns false for an invalid one.
constexpr std::uint32_t BGMSTREAM_LEAD = 0x534D4742;  // "BGMS"
constexpr std::uint32_t SEWAVE_LEAD = 0x61576553;     // "SeWa"

constexpr std::uint8_t SEWAVE_MAGIC[8] = {'S', 'e', 'W', 'a', 'v', 'e', 0, 0};
constexpr std::uint8_t BGMSTREAM_MAGIC[12] = {'B', 'G', 'M', 'S', 't', 'r', 'e', 'a', 'm', 0, 0, 0};

// The BGMStream layout, read and written from this one list: visit(offset, field) for
// every descriptor field it holds. The magic word, reserved3 and reserved4 have no place.
template <class Descriptor, class Visit>
void ForEachBgmStreamField(Descriptor& d, Visit visit) {
    // Eight 4-byte fields fill bytes 12 to 43 and four single bytes end the header at 48. Unlike
    // in SeWave, codec precedes dataLimit and bitsPerSample precedes channels.
    visit(12, d.codec);
    visit(16, d.dataLimit);
    visit(20, d.reserved1);
    visit(24, d.blockCount);
    visit(28, d.loopStart);
    visit(32, d.sampleRate);
    visit(36, d.rateAdjust);
    visit(40, d.dataOffset);
    visit(44, d.reserved2);
    visit(45, d.bitsPerSample);
    visit(46, d.channels);
    visit(47, d.samplesPerBlock);
}

}  // namespace

SoundFileKind RecogniseSoundFile(const std::uint8_t* first4) {
    switch (ReadU32LE(first4)) {
        case BGMSTREAM_LEAD: return SoundFileKind::BgmStream;
        case SEWAVE_LEAD: return SoundFileKind::SeWave;
        default: return SoundFileKind::None;
    }
}

void WriteSeWaveHeader(const StreamDescriptor& descriptor, std::uint8_t* header) {
    descriptor.ToBytes(header);
    // Must follow ToBytes, which writes the descriptor's own magic here; that is all zeros after a
    // BGMStream load.
    std::copy(std::begin(SEWAVE_MAGIC), std::end(SEWAVE_MAGIC), header);
}

void WriteBgmStreamHeader(const StreamDescriptor& descriptor, std::uint8_t* header) {
    std::fill(header, header + STREAM_DESCRIPTOR_BYTES, std::uint8_t{0});
    std::copy(std::begin(BGMSTREAM_MAGIC), std::end(BGMSTREAM_MAGIC), header);
    ForEachBgmStreamField(descriptor, [header](std::uint32_t offset, const auto& field) {
        // The field's size picks the branch at compile time, so a field of any other width would
        // need its own.
        if constexpr (sizeof field == 4) {
            WriteU32LE(header + offset, static_cast<std::uint32_t>(field));
        } else {
            header[offset] = field;
        }
    });
}

bool SoundDecoder::LoadSeWaveHeader(const std::uint8_t* header) {
    // A mismatch leaves the previous descriptor untouched.
    if (header[0] != 'S') return false;
    descriptor = StreamDescriptor::FromBytes(header);
    return IsValid();
}

bool SoundDecoder::LoadBgmStreamHeader(const std::uint8_t* header) {
    if (header[0] != 'B') return false;
    // Starts zeroed so that the fields the list does not visit end up 0 instead of keeping values
    // from an earlier load.
    StreamDescriptor d{};
    ForEachBgmStreamField(d, [header](std::uint32_t offset, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (sizeof field == 4) {
            // The cast matters for the signed loopStart: FF FF FF FF reads back as -1,
            // NO_LOOP_POINT.
            field = static_cast<Field>(ReadU32LE(header + offset));
        } else {
            field = header[offset];
        }
    });
    descriptor = d;
    return IsValid();
}

}  // namespace sound
