// Any bytes as the start of a sound file: recognised, loaded by both header readers, and the
// whole blocks that follow the header decoded with what each reader loaded, accepted or not.
// Besides what the sanitizers catch, it stops on a broken property: an accepted SeWave
// descriptor is the header byte for byte, and decoding in two pieces gives what one call gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/SoundDecoder.h"

namespace {

using Loader = bool (sound::SoundDecoder::*)(const std::uint8_t*);

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

void DecodeWhatFollows(const sound::SoundDecoder& loaded, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t blockBytes = loaded.FileBytes(1);
    if (blockBytes == 0) return;
    const auto blocks = static_cast<std::uint32_t>(size / blockBytes);
    if (blocks == 0) return;

    // Exactly sized copies, so the sanitizers see any byte read or written beyond the sizes.
    const std::vector<std::uint8_t> source(data, data + loaded.FileBytes(blocks));
    const std::uint32_t outputBytes = loaded.OutputBytes(blocks);
    std::vector<std::uint8_t> whole(outputBytes);
    sound::SoundDecoder oneCall = loaded;
    oneCall.DecodeBlocks(static_cast<std::int32_t>(blocks), source.data(), whole.data());

    const std::uint32_t firstPiece = source[0] % blocks;  // a split the input chooses
    std::vector<std::uint8_t> pieces(outputBytes);
    sound::SoundDecoder twoCalls = loaded;
    twoCalls.DecodeBlocks(static_cast<std::int32_t>(firstPiece), source.data(), pieces.data());
    twoCalls.DecodeBlocks(static_cast<std::int32_t>(blocks - firstPiece), source.data() + loaded.FileBytes(firstPiece),
                          pieces.data() + loaded.OutputBytes(firstPiece));
    Require(whole == pieces);
    Require(std::memcmp(oneCall.history, twoCalls.history, sizeof oneCall.history) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    (void)sound::RecogniseSoundFile(data);
    if (size < sound::STREAM_DESCRIPTOR_BYTES) return 0;

    for (Loader load : {&sound::SoundDecoder::LoadSeWaveHeader, &sound::SoundDecoder::LoadBgmStreamHeader}) {
        sound::SoundDecoder decoder;
        const bool accepted = (decoder.*load)(data);
        Require(accepted == decoder.IsValid());
        sound::WaveFormat format{};
        Require(decoder.DeriveWaveFormat(format) == accepted);
        (void)decoder.BlocksToMediaTime(decoder.descriptor.blockCount);
        if (accepted) {
            Require(format.nAvgBytesPerSec == decoder.AverageBytesPerSecond());
            if (load == &sound::SoundDecoder::LoadSeWaveHeader) {
                std::uint8_t stored[sound::STREAM_DESCRIPTOR_BYTES];
                decoder.descriptor.ToBytes(stored);
                Require(std::memcmp(stored, data, sizeof stored) == 0);
            }
        }
        DecodeWhatFollows(decoder, data + sound::STREAM_DESCRIPTOR_BYTES, size - sound::STREAM_DESCRIPTOR_BYTES);
    }
    return 0;
}
