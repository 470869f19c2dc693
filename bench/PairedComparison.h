// Decoder against baseline on the same stream, timed in alternating rounds and taking each
// side's best round. A shared machine's noise only ever slows a round down, and alternating
// puts both sides under the same noise, so the ratio holds still where separate runs wander.
#pragma once

#include <cstdint>
#include <string>

#include "sound/SoundDecoder.h"

namespace bench {

using DecodeFunction = void (*)(sound::SoundDecoder&, std::int32_t, const std::uint8_t*, std::uint8_t*);

struct PairedResult {
    double fastSamplesPerSecond;
    double baselineSamplesPerSecond;
    double Ratio() const { return fastSamplesPerSecond / baselineSamplesPerSecond; }
};

PairedResult ComparePaired(const sound::SoundDecoder& loaded, std::int32_t blocksPerCall, const std::uint8_t* source,
                           DecodeFunction fast, DecodeFunction baseline);

void PrintRatio(const std::string& label, const PairedResult& result, double target);

}  // namespace bench
