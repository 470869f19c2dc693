#include "tests/tools/ToolTestAudio.h"

#include <cmath>

namespace tooltest {

bool WriteAudio(const std::string& path, int format, unsigned channels, int sampleRate,
                const std::vector<double>& samples) {
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = sampleRate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // No clipping on the way in: the tool has to cope with whatever a file holds.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const auto frames = static_cast<sf_count_t>(samples.size() / channels);
    bool written = false;
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        // libsndfile scales doubles by 32767 on the way out but 32768 on the way in;
        // 16-bit values go in as themselves.
        std::vector<short> values(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            values[i] = static_cast<short>(std::lround(samples[i] * 32768.0));
        written = sf_writef_short(file, values.data(), frames) == frames;
    } else {
        written = sf_writef_double(file, samples.data(), frames) == frames;
    }
    return sf_close(file) == 0 && written;
}

bool WriteSixteenBitWav(const std::string& path, unsigned channels, int sampleRate,
                        const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / channels);
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

nalodec::AudioClip ReadAudio(const std::string& path) { return nalodec::ReadAudioFile(path); }

}  // namespace tooltest
