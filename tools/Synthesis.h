// Audio made by code, for the demo and the tests: no recordings needed.
#pragma once

#include <cstdint>
#include <vector>

namespace nalodec {

inline constexpr double CHORD_SECONDS = 1.0;

// A stereo chord progression (I, vi, IV, V in C major), one chord per CHORD_SECONDS,
// chords times chords long, repeating the progression. Each chord rings out from its
// own attack, so the piece loops cleanly at the start of any chord.
// Interleaved 16-bit frames, peaks near half of full scale.
std::vector<std::int16_t> SynthesiseChordPiece(std::uint32_t sampleRate, unsigned chords);

// A sum of sines of the given frequencies, equal weights, peak amplitude peak (0 to 1),
// each channel phase-shifted a little further than the last.
std::vector<std::int16_t> SynthesiseSineMix(std::uint32_t sampleRate, unsigned channels, std::size_t frames,
                                            const std::vector<double>& frequencies, double peak);

// Stereo material with other demands on an encoder, seconds long, peaks below full scale:
// a sine sweeping from 40 Hz to 12 kHz on a logarithmic scale; white noise at a third
// of full scale; plucked strings (a delay line with a damping average), one note every
// quarter second; silence with a click, a few decaying samples, every fifth of a second.
std::vector<std::int16_t> SynthesiseSweep(std::uint32_t sampleRate, double seconds);
std::vector<std::int16_t> SynthesiseNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed);
std::vector<std::int16_t> SynthesisePluckedTones(std::uint32_t sampleRate, double seconds);
std::vector<std::int16_t> SynthesiseClicks(std::uint32_t sampleRate, double seconds);

}  // namespace nalodec
