// FLAC encoded in parts on several threads and joined: the same bytes one libFLAC
// encoder writes for the whole stream at the same level, frame numbers, checksums, MD5
// and frame sizes included; and the MD5 under it.
#include <gtest/gtest.h>

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/tools/ScratchDirectory.h"
#include "tools/output/AtomicOutputFile.h"
#include "tools/output/FlacWriter.h"
#include "tools/output/Md5.h"

namespace {

// Tests the MD5 code alone first, against known digests and with input cut into uneven pieces, and
// then the FLAC writer that depends on it. For each FlacCase, one set of synthetic samples goes
// through a plain libFLAC encoder into whole.flac and through FlacWriter into parts.flac, both in
// the scratch directory. Both outputs must be finished before the two files are read and compared.
std::string Hex(const std::array<std::uint8_t, 16>& digest) {
    std::string text;
    for (const std::uint8_t byte : digest) {
        static const char digits[] = "0123456789abcdef";
        // The high half comes first, as digests are usually written: 0xd4 gives "d4".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Only a view: the text has to outlive the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Md5, GivesTheKnownDigests) {
    // The empty text leaves nothing but padding to hash, and the 80 digits run past MD5's 64-byte
    // block into a second one.
    const std::pair<std::string, const char*> known[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : known) {
        nalodec::Md5 md5;
        md5.Update(Bytes(text));
        EXPECT_EQ(Hex(md5.Digest()), digest) << text;
    }
}

TEST(Md5, FedInPiecesGivesTheDigestOfTheWhole) {
    std::string text(1000, '\0');
    std::mt19937 random(3);
    for (char& c : text) c = static_cast<char>(random());
    nalodec::Md5 whole;
    whole.Update(Bytes(text));
    nalodec::Md5 pieces;
    // The sizes run 1, 3, 7, 15, 31, 63, 127, 124 and so on, never above 131, so the cuts fall at
    // many offsets within a 64-byte block. The position advances by the old size before the next
    // is worked out. The last piece starts at 999, where min cuts a size of 103 down to the one
    // byte left.
    for (std::size_t at = 0, size = 1; at < text.size(); at += size, size = size * 2 % 131 + 1)
        pieces.Update(Bytes(text).subspan(at, std::min(size, text.size() - at)));
    EXPECT_EQ(Hex(pieces.Digest()), Hex(whole.Digest()));
}

struct FlacCase {
    unsigned channels;
    unsigned level;
    std::size_t frames;
    std::uint32_t rate = 44100;
};

void PrintTo(const FlacCase& c, std::ostream* os) {
    *os << c.channels << " channels, level " << c.level << ", " << c.frames << " frames at " << c.rate << " Hz";
}

class FlacInParts : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<FlacCase> {
protected:
    std::string Read(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_P(FlacInParts, IsWhatOneEncoderWritesForTheWholeStream) {
    const FlacCase c = GetParam();
    const std::uint32_t RATE = c.rate;
    // Tones with noise: frames that differ in size, so that the sizes in the head count.
    std::vector<std::int16_t> samples(c.frames * c.channels);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            static_cast<int>(8000.0 * std::sin(0.001 * static_cast<double>(i * (i % c.channels + 1)))) +
            static_cast<int>(random() % 512) - 256);
    // In stereo, stretches where the second channel nearly repeats the first, so that the
    // encoder's choice between left/right and mid/side coding changes along the stream.
    if (c.channels == 2)
        for (std::size_t frame = 0; frame < c.frames; ++frame)
            if (frame / 3000 % 3 == 0)
                samples[2 * frame + 1] =
                    static_cast<std::int16_t>(samples[2 * frame] + static_cast<int>(random() % 16));

    FLAC__StreamEncoder* reference = FLAC__stream_encoder_new();
    ASSERT_NE(reference, nullptr);
    FLAC__stream_encoder_set_channels(reference, c.channels);
    FLAC__stream_encoder_set_bits_per_sample(reference, 16);
    FLAC__stream_encoder_set_sample_rate(reference, RATE);
    FLAC__stream_encoder_set_compression_level(reference, c.level);
    FLAC__stream_encoder_set_total_samples_estimate(reference, c.frames);
    ASSERT_EQ(FLAC__stream_encoder_init_file(reference, PathOf("whole.flac").c_str(), nullptr, nullptr),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    const std::vector<FLAC__int32> wide(samples.begin(), samples.end());
    ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(reference, wide.data(), static_cast<std::uint32_t>(c.frames)));
    ASSERT_TRUE(FLAC__stream_encoder_finish(reference));
    FLAC__stream_encoder_delete(reference);

    {
        nalodec::AtomicOutputFile output(nalodec::ChooseOutputTarget(PathOf("parts.flac"), {}, false));
        nalodec::FlacWriter writer(output, c.channels, RATE, c.frames, c.level, 3);
        std::vector<std::uint8_t> bytes(2 * samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(samples[i]);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[i]) >> 8);
        }
        // In pieces that are not whole parts, as the decoder's buffers come.
        const std::size_t piece = 2 * c.channels * 10007;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            writer.Write(std::span<const std::uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        writer.Finish(c.frames);
        output.Commit();
    }
    const std::string whole = Read("whole.flac");
    const std::string parts = Read("parts.flac");
    EXPECT_EQ(parts.size(), whole.size());
    EXPECT_TRUE(parts == whole) << "differs from byte "
                                << std::mismatch(parts.begin(), parts.end(), whole.begin(), whole.end()).first -
                                       parts.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FlacInParts,
    ::testing::Values(FlacCase{2, 5, 1000},             // less than a block
                      FlacCase{2, 5, 32 * 4096},        // one whole part
                      FlacCase{1, 0, 500 * 1152 + 77},  // many parts, two-byte frame numbers, a short last block
                      FlacCase{6, 8, 40 * 4096 + 4095}, FlacCase{2, 3, 3 * 32 * 4096 + 1},  // a last part of one frame
                      // Odd and the most channels: each channel count is taken apart on its own.
                      FlacCase{3, 6, 5 * 4096 + 17}, FlacCase{8, 2, 40 * 1152 + 3},
                      // Loose stereo, its channels chosen afresh only every few blocks: every
                      // 15 at level 1, every 5 at level 4 and 48 kHz, counted across the parts.
                      FlacCase{2, 1, 4 * 60 * 1152 + 500}, FlacCase{2, 4, 3 * 20 * 4096 + 9, 48000}),
    [](const auto& info) {
        return std::to_string(info.param.channels) + "ChannelsLevel" + std::to_string(info.param.level) + "Frames" +
               std::to_string(info.param.frames) + "Rate" + std::to_string(info.param.rate);
    });

}  // namespace
