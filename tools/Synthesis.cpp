#include "tools/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nalodec {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

double NoteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

std::int16_t ToSample(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value * 32767.0), -32768L, 32767L));
}

struct Voice {
    int note;
    double pan;  // 0 left, 1 right
    double level;
};

// Root-position triads with a bass note an octave below the root.
constexpr int PROGRESSION[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};

}  // namespace

std::vector<std::int16_t> SynthesiseChordPiece(std::uint32_t sampleRate, unsigned chords) {
    const auto chordFrames = static_cast<std::size_t>(std::lround(CHORD_SECONDS * sampleRate));
    std::vector<std::int16_t> samples(chordFrames * chords * 2);
    for (unsigned chord = 0; chord < chords; ++chord) {
        const int* triad = PROGRESSION[chord % 4];
        const Voice voices[] = {{triad[0] - 12, 0.5, 0.30},
                                {triad[0], 0.25, 0.22},
                                {triad[1], 0.75, 0.20},
                                {triad[2], 0.40, 0.18}};
        for (std::size_t frame = 0; frame < chordFrames; ++frame) {
            const double t = static_cast<double>(frame) / sampleRate;
            // A short attack, then a decay that leaves the chord faint before the next one.
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t);
            double left = 0;
            double right = 0;
            for (const Voice& voice : voices) {
                const double phase = TWO_PI * NoteFrequency(voice.note) * t;
                const double tone = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
                left += tone * voice.level * (1.0 - voice.pan);
                right += tone * voice.level * voice.pan;
            }
            const std::size_t at = (chord * chordFrames + frame) * 2;
            samples[at] = ToSample(left * envelope * 0.9);
            samples[at + 1] = ToSample(right * envelope * 0.9);
        }
    }
    return samples;
}

std::vector<std::int16_t> SynthesiseSineMix(std::uint32_t sampleRate, unsigned channels, std::size_t frames,
                                            const std::vector<double>& frequencies, double peak) {
    std::vector<std::int16_t> samples(frames * channels);
    const double weight = frequencies.empty() ? 0 : peak / static_cast<double>(frequencies.size());
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / sampleRate;
        for (unsigned channel = 0; channel < channels; ++channel) {
            double value = 0;
            for (double frequency : frequencies) value += std::sin(TWO_PI * frequency * t + 0.7 * channel);
            samples[frame * channels + channel] = ToSample(value * weight);
        }
    }
    return samples;
}

}  // namespace nalodec
