// What the two lane decoders (LaneBlockDecoder.cpp, WideLaneBlockDecoder.cpp) open with and
// share: the x86 intrinsics, the avx2 target, how much of a channel part a lane reads at a
// time, and the scaling of codes, which both do on 32-bit lanes alike. Included by those two
// files only, each of which builds its decoder where NALO_X86_LANES is 1.
//
// The functions carry the avx2 target themselves (NALO_AVX2), not the files: nothing else
// compiled there, such as an inline function of a header, can then use the instructions on a
// processor that lacks them.
#pragma once

#include <cstdint>
#include <cstring>

#include "sound/AdpcmFilterTable.h"
#include "sound/SoundDecoder.h"
#include "sound/x86/PathDecoders.h"

#if NALO_X86_LANES

#include <immintrin.h>

#define NALO_AVX2 __attribute__((target("avx2")))

namespace sound::lanes {

inline constexpr unsigned READ_BYTES = 4;                // a lane reads 4 data bytes at a time, 8 frames
inline constexpr unsigned MAX_PART_BYTES = 1 + 255 / 2;  // samplesPerBlock is one byte

// The 4 bytes at bytes, as the processor orders them (little-endian: every x86 is).
inline std::uint32_t ReadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A value the optimiser cannot look into. Seeing the terms of a prediction's sum, it would
// regroup it or fold scaled * c0 into (prediction + scaled) * c0, either way putting another
// add on the chain.
NALO_AVX2 inline __m256i Opaque(__m256i value) {
    asm("" : "+x"(value));
    return value;
}

// Byte K of every lane's 4 data bytes scaled as its header's shift asks: the low nibble (the
// byte's first frame) and the high nibble. A code moved to the top 4 bits and shifted right by
// 16 + shift is its i16 reading, code << 12, shifted right by shift.
template <unsigned K>
NALO_AVX2 inline void ScaleCodes(__m256i fourBytes, __m256i shiftPlus16, __m256i& low, __m256i& high) {
    const __m256i topNibble = _mm256_set1_epi32(static_cast<int>(0xF0000000u));
    low = _mm256_srav_epi32(_mm256_and_si256(_mm256_slli_epi32(fourBytes, 28 - 8 * K), topNibble), shiftPlus16);
    high = _mm256_srav_epi32(_mm256_and_si256(_mm256_slli_epi32(fourBytes, 24 - 8 * K), topNibble), shiftPlus16);
}

}  // namespace sound::lanes

#endif
