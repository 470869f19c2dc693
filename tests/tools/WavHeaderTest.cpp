// The WAV and RF64 headers the tool writes itself: the same bytes libsndfile writes for
// the same 16-bit PCM file, so that outputs stay as they were when libsndfile wrote them.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/tools/ScratchDirectory.h"
#include "tools/output/WavHeader.h"

namespace {

class WavHeader : public tooltest::ScratchDirectory {
protected:
    // The first headerBytes bytes of the file libsndfile writes.
    std::vector<std::uint8_t> LibsndfileLead(nalodec::WavContainer container, unsigned channels, int rate,
                                             std::size_t frames, std::size_t headerBytes) const {
        SF_INFO info{};
        info.channels = static_cast<int>(channels);
        info.samplerate = rate;
        info.format = (container == nalodec::WavContainer::Plain ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
        const std::string path = PathOf("libsndfile.wav");
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file == nullptr) return {};
        const std::vector<short> silence(frames * channels, 0);
        sf_writef_short(file, silence.data(), static_cast<sf_count_t>(frames));
        sf_close(file);
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.size(), headerBytes + 2 * channels * frames);
        bytes.resize(std::min(bytes.size(), headerBytes));
        return bytes;
    }
};

TEST_F(WavHeader, IsWhatLibsndfileWritesForEveryChannelCount) {
    for (const auto container : {nalodec::WavContainer::Plain, nalodec::WavContainer::Rf64}) {
        for (unsigned channels = 1; channels <= 6; ++channels) {
            for (const int rate : {8000, 44100, 100000}) {
                for (const std::size_t frames : {0, 1, 777}) {
                    const auto ours =
                        nalodec::WavHeaderBytes(container, channels, static_cast<std::uint32_t>(rate), frames);
                    EXPECT_EQ(ours, LibsndfileLead(container, channels, rate, frames, ours.size()))
                        << (container == nalodec::WavContainer::Plain ? "WAV" : "RF64") << ", " << channels
                        << " channels, " << rate << " Hz, " << frames << " frames";
                }
            }
        }
    }
}

std::uint64_t ReadU64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i) value |= std::uint64_t{bytes.at(at + i)} << (8 * i);
    return value;
}

// No file of this length is written in a test: the 64-bit sizes must hold it unwrapped.
TEST(Rf64Header, HoldsSizesBeyondThirtyTwoBits) {
    const std::uint64_t frames = (std::uint64_t{1} << 32) + 5;
    const auto header = nalodec::WavHeaderBytes(nalodec::WavContainer::Rf64, 6, 48000, frames);
    EXPECT_EQ(ReadU64(header, 20), header.size() - 8 + 12 * frames);  // the RIFF size
    EXPECT_EQ(ReadU64(header, 28), 12 * frames);                      // the data size
    EXPECT_EQ(ReadU64(header, 36), frames);
}

}  // namespace
