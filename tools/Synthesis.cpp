/*
 * Computes test music and signals as interleaved 16-bit samples, from arithmetic alone. Each
 * generator turns a length into a frame count, works in doubles where 1.0 is full scale, and
 * passes values through ToSample, which rounds and limits them. Notes are MIDI numbers converted
 * by NoteFrequency, and noise comes from a seeded Lcg, so equal arguments repeat the same random
 * sequence. The generators share no state and can be called in any order.
 */
#include "tools/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace nalodec {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Equal temperament with note 69 at 440 Hz: twelve notes double the frequency, and note 60 gives
// 440 * 2^(-9/12), about 261.6 Hz.
double NoteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// 1.0 becomes 32767 and -1.0 becomes -32767. Louder values are clamped before the cast, where they
// would otherwise wrap around to the opposite sign.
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

// Rounds to the nearest frame, halves upward for positive lengths: 0.25 seconds at 22050 Hz is
// 5512.5, so 5513 frames.
std::size_t FramesOf(std::uint32_t sampleRate, double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * sampleRate));
}

// The same generator on every platform.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : m_State(seed) {}
    double Next() {  // -1 to 1
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        m_State = m_State * 1664525u + 1013904223u;
        // The low 8 bits are dropped, since they are the least random in a generator of this type.
        // The remaining 24 bits, divided by 2^23, span 0 to just under 2, so the result reaches -1
        // but stays below 1.
        return static_cast<double>(m_State >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    std::uint32_t m_State;
};

}  // namespace

std::vector<std::int16_t> SynthesiseSweep(std::uint32_t sampleRate, double seconds) {
    const std::size_t frames = FramesOf(sampleRate, seconds);
    std::vector<std::int16_t> samples(frames * 2);
    constexpr double LOW = 40.0;
    // The top stays under half the sample rate, above which the sweep would alias: 12000 Hz at
    // 48000, but 9922.5 Hz at 22050.
    const double high = std::min(12000.0, 0.45 * sampleRate);
    // Growth rate at which LOW * e^(rate * seconds) equals high, so the sweep ends on its top
    // frequency.
    const double rate = std::log(high / LOW) / seconds;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / sampleRate;
        // The phase of an exponential sweep: the integral of LOW * e^(rate t).
        const double phase = TWO_PI * LOW * (std::exp(rate * t) - 1.0) / rate;
        samples[2 * frame] = ToSample(0.5 * std::sin(phase));
        samples[2 * frame + 1] = ToSample(0.4 * std::sin(phase + 0.5));
    }
    return samples;
}

std::vector<std::int16_t> SynthesiseNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed) {
    std::vector<std::int16_t> samples(FramesOf(sampleRate, seconds) * 2);
    Lcg random(seed);
    for (auto& sample : samples) sample = ToSample(random.Next() / 3.0);
    return samples;
}

std::vector<std::int16_t> SynthesisePluckedTones(std::uint32_t sampleRate, double seconds) {
    const std::size_t frames = FramesOf(sampleRate, seconds);
    std::vector<std::int16_t> samples(frames * 2);
    constexpr int MELODY[] = {48, 55, 60, 64, 67, 72, 67, 64};
    const std::size_t noteFrames = FramesOf(sampleRate, 0.25);
    // The fixed seed gives the same plucks on every call. The generator runs on from note to note,
    // so each pluck starts from different noise.
    Lcg random(11);
    std::vector<double> line;
    std::size_t position = 0;
    double pan = 0.5;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (frame % noteFrames == 0) {
            // A new pluck: a delay line one period long, filled with noise.
            const std::size_t note = frame / noteFrames;
            const double frequency = NoteFrequency(MELODY[note % std::size(MELODY)]);
            // The delay line's length sets the pitch. Note 48 is about 130.8 Hz, so at 48000 Hz
            // the line holds 367 samples. At least 2 are kept so that the average below has two
            // different neighbours.
            line.resize(std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(sampleRate / frequency))));
            for (double& value : line) value = 0.6 * random.Next();
            position = 0;
            // Successive notes sit at 0.2, 0.5 and 0.8 between left and right, then start over.
            pan = 0.2 + 0.6 * static_cast<double>(note % 3) / 2.0;
        }
        const std::size_t following = (position + 1) % line.size();
        const double out = line[position];
        // Averaging neighbours dulls the high partials faster than the low ones, and 0.996 makes
        // the whole note fade. The old value was saved in out first, because this line overwrites
        // it.
        line[position] = 0.996 * 0.5 * (line[position] + line[following]);
        position = following;
        samples[2 * frame] = ToSample(out * (1.0 - pan));
        samples[2 * frame + 1] = ToSample(out * pan);
    }
    return samples;
}

std::vector<std::int16_t> SynthesiseClicks(std::uint32_t sampleRate, double seconds) {
    const std::size_t frames = FramesOf(sampleRate, seconds);
    std::vector<std::int16_t> samples(frames * 2, 0);
    const std::size_t every = FramesOf(sampleRate, 0.2);
    // Starts half an interval in, so the signal opens with silence. At 48000 Hz the clicks fall at
    // frames 4800, 14400 and 24000, with the sign flipping each time.
    for (std::size_t start = every / 2; start < frames; start += every) {
        const double sign = (start / every) % 2 == 0 ? 1.0 : -1.0;
        for (std::size_t k = 0; k < 6 && start + k < frames; ++k) {
            // The negative base alternates the sign as the click fades: 0.8, -0.44, 0.242 and so
            // on.
            const double value = sign * 0.8 * std::pow(-0.55, static_cast<double>(k));
            samples[2 * (start + k)] = ToSample(value);
            samples[2 * (start + k) + 1] = ToSample(0.5 * value);
        }
    }
    return samples;
}

std::vector<std::int16_t> SynthesiseChordPiece(std::uint32_t sampleRate, unsigned chords) {
    const auto chordFrames = static_cast<std::size_t>(std::lround(CHORD_SECONDS * sampleRate));
    std::vector<std::int16_t> samples(chordFrames * chords * 2);
    for (unsigned chord = 0; chord < chords; ++chord) {
        const int* triad = PROGRESSION[chord % 4];
        const Voice voices[] = {
            {triad[0] - 12, 0.5, 0.30}, {triad[0], 0.25, 0.22}, {triad[1], 0.75, 0.20}, {triad[2], 0.40, 0.18}};
        for (std::size_t frame = 0; frame < chordFrames; ++frame) {
            // Time restarts at 0 with each chord, so its samples do not depend on the chord before
            // it. That is what lets the piece loop at a chord boundary.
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
    // Sharing the peak equally keeps the sum within it even where all sines crest together. No
    // frequencies give silence, not a division by zero.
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
