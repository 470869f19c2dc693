// What the element adds to the engine, without GStreamer: frame-exact seeks and stops,
// pushed bytes that give what pulling gives while holding only what is still needed, and a
// stream cut off inside its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixtures/SoundFixtures.h"
#include "gstreamer/PushedBytes.h"
#include "gstreamer/StreamPlayback.h"
#include "tests/gstreamer/SeekReference.h"

namespace {

using fixtures::Bytes;
using fixtures::HeaderKind;
using fixtures::HeaderParams;

// Serves reads from a byte vector in place of a pulled file. It keeps a reference, so the vector
// must outlive the reader.
class MemoryReader final : public nalogst::ByteReader {
public:
    explicit MemoryReader(const Bytes& bytes) : m_Bytes(bytes) {}
    engine::Result Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                        std::int32_t& delivered) override {
        delivered = 0;
        if (position < 0 || length < 0) return engine::RESULT_FAIL;
        // Reads past the end are clamped and reported as short: of 100 bytes, a read of 20 at 90
        // delivers 10 with RESULT_FALSE, and a read at 200 delivers none. Clamping the position
        // first keeps the subtraction below from wrapping.
        const auto at = std::min<std::size_t>(static_cast<std::size_t>(position), m_Bytes.size());
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), m_Bytes.size() - at);
        // An empty vector may have a null data pointer, which memcpy must not be given even for no
        // bytes.
        if (count > 0) std::memcpy(buffer, m_Bytes.data() + at, count);
        delivered = static_cast<std::int32_t>(count);
        return count == static_cast<std::size_t>(length) ? engine::RESULT_OK : engine::RESULT_FALSE;
    }

private:
    const Bytes& m_Bytes;
};

// What a playback gave: the samples with each buffer's skipped part left out, the first frame
// reported for each buffer, and whether any buffer reported a cut-off.
struct Played {
    Bytes pcm;
    std::vector<std::uint64_t> firstFrames;
    bool cutOff = false;
};

// Fills until the end; what the element would push.
Played PlayToEnd(nalogst::StreamPlayback& playback, nalogst::ByteReader& reader, int maxBuffers = 100000) {
    // The playback must be connected, as its buffer size is asked for here. maxBuffers is what
    // ends an endless loop. A failed Fill stops quietly, so callers notice it only through missing
    // samples.
    Played played;
    std::vector<std::uint8_t> room(playback.BufferBytes());
    for (int i = 0; i < maxBuffers && !playback.Ended(); ++i) {
        nalogst::FilledBuffer filled;
        if (engine::Failed(playback.Fill(reader, room.data(), static_cast<std::uint32_t>(room.size()), filled))) break;
        // The wanted samples start skipBytes into the buffer; whatever lies before them is not
        // part of the result.
        played.pcm.insert(played.pcm.end(), room.begin() + filled.skipBytes,
                          room.begin() + filled.skipBytes + filled.bytes);
        played.firstFrames.push_back(filled.firstFrame);
        played.cutOff = played.cutOff || filled.cutOff;
        if (filled.ended) break;
    }
    return played;
}

// The pulled run that the other tests compare against. It uses EXPECT because the ASSERT macros
// return without a value and so cannot be used in a function that returns one.
Played PlayPulled(const Bytes& file, settings::LoopSettings loop) {
    MemoryReader reader(file);
    nalogst::StreamPlayback playback;
    EXPECT_EQ(playback.Connect(reader, loop), engine::RESULT_OK);
    playback.Seek(0);
    return PlayToEnd(playback, reader);
}

struct StreamCase {
    const char* name;
    HeaderParams params;
    settings::LoopSettings loop;
};

// googletest finds this by its name and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

// The loop settings are the count of extra passes and the endless flag. MonoTwoExtraPasses plays
// 700 blocks and then blocks 650 to 699 twice more, 800 in all; without a loop point the extra
// pass repeats the whole stream, so 90 blocks become 180.
const StreamCase STREAMS[] = {
    {"StereoOnce", {.channels = 2, .blockCount = 500, .loopStart = 100}, {}},
    {"MonoTwoExtraPasses", {.channels = 1, .blockCount = 700, .loopStart = 650}, {2, false}},
    {"NoLoopPointRepeatedWhole", {.channels = 2, .sampleRate = 8000, .blockCount = 90}, {1, false}},
    {"PcmSixChannelsLoop",
     {.kind = HeaderKind::BgmStream,
      .codec = sound::CODEC_PCM16,
      .channels = 6,
      .samplesPerBlock = 1,
      .blockCount = 20000,
      .loopStart = 3},
     {1, false}},
    {"DataAfterAGap", {.channels = 2, .blockCount = 300, .loopStart = 7, .dataOffset = 300}, {1, false}},
};

class PushedTest : public ::testing::TestWithParam<std::tuple<StreamCase, std::size_t>> {};

// Pushed in chunks of any size, the bytes are those pulling gives, and what is held never
// grows beyond the loop section, a buffer's read and a chunk.
TEST_P(PushedTest, GivesWhatPullingGives) {
    const auto& [stream, chunk] = GetParam();
    const Bytes file = fixtures::MakeRandomFile(stream.params, 17);
    const Played pulled = PlayPulled(file, stream.loop);

    nalogst::PushedBytes pushed;
    nalogst::StreamPlayback playback;
    Played played;
    std::vector<std::uint8_t> room;
    std::uint64_t mostHeld = 0;
    for (std::size_t at = 0; at <= file.size(); at += chunk) {
        // The final chunk may be shorter: 100 bytes in chunks of 47 arrive as 47, 47 and 6. The
        // break on this flag is what ends the loop, and it also keeps the chunk of 1 << 30 to a
        // single round.
        const bool last = at + chunk >= file.size();
        pushed.Append(file.data() + at, std::min(chunk, file.size() - at));
        // Measured right after the append and before anything is discarded, which is when the most
        // is held.
        mostHeld = std::max(mostHeld, pushed.End() - pushed.Begin());
        if (!playback.IsConnected()) {
            // Connecting reads the stream descriptor, so small chunks pile up until all of it is
            // there.
            if (!pushed.Holds(0, sound::STREAM_DESCRIPTOR_BYTES)) continue;
            ASSERT_EQ(playback.Connect(pushed, stream.loop), engine::RESULT_OK);
            playback.Seek(0);
            room.resize(playback.BufferBytes());
        }
        while (!playback.Ended()) {
            const nalogst::ByteRange next = playback.NextRead();
            // Wait for more bytes unless none will come. After the last chunk Fill is called
            // regardless, so that playback can run to its end.
            if (!last && !pushed.Holds(next.offset, next.length)) break;
            nalogst::FilledBuffer filled;
            ASSERT_EQ(playback.Fill(pushed, room.data(), static_cast<std::uint32_t>(room.size()), filled),
                      engine::RESULT_OK);
            played.pcm.insert(played.pcm.end(), room.begin() + filled.skipBytes,
                              room.begin() + filled.skipBytes + filled.bytes);
            pushed.DiscardBefore(playback.KeepFrom());
        }
        // Reached also when this chunk was too small to fill a buffer, so bytes no longer needed
        // do not wait for the next Fill.
        pushed.DiscardBefore(playback.KeepFrom());
        if (last) break;
    }
    EXPECT_EQ(played.pcm.size(), pulled.pcm.size());
    // Compared as a bool so that a mismatch does not print whole PCM vectors; the size check above
    // gives the useful numbers.
    EXPECT_TRUE(played.pcm == pulled.pcm);
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(stream.params);
    const std::uint64_t loopBase =
        stream.params.loopStart >= 0 ? static_cast<std::uint32_t>(stream.params.loopStart) : 0;
    // Pushed bytes cannot be read again once dropped, so with extra passes to play everything from
    // the loop point on has to be kept. A negative loopStart makes that the whole stream.
    const std::uint64_t loopSection =
        decoder.FileBytes(stream.params.blockCount - static_cast<std::uint32_t>(loopBase));
    const std::uint64_t oneRead = decoder.FileBytes(playback.Engine().BlocksPerBuffer());
    // For DataAfterAGap the loop section is 293 blocks of 30 bytes, 8790; in chunks of 47 the
    // bound is 8790 + 47 + 300 plus one buffer's read. When nothing repeats, the section is left
    // out and the bound stays small.
    const std::uint64_t bound = (stream.loop.count > 0 ? loopSection : 0) + oneRead + chunk + stream.params.dataOffset;
    EXPECT_LE(mostHeld, bound);
}

INSTANTIATE_TEST_SUITE_P(Chunks, PushedTest,
                         ::testing::Combine(::testing::ValuesIn(STREAMS),
                                            ::testing::Values(std::size_t{1}, std::size_t{47}, std::size_t{4096},
                                                              std::size_t{1} << 30)),
                         [](const auto& info) {
                             // The huge chunk shows as 1048576 in the test name. The cap still
                             // leaves the four sizes distinct, as googletest requires of names.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::min<std::size_t>(std::get<1>(info.param), 1u << 20));
                         });

// A seek to any frame gives from that very frame on what its block decodes to from a
// cleared history, stamped from it; a stop ends after the last frame before it.
TEST(SeekTest, LandsOnTheExactFrameAndStopsBeforeTheStop) {
    const HeaderParams params{.channels = 2, .blockCount = 200, .loopStart = 50};
    const settings::LoopSettings loop{1, false};
    const Bytes file = fixtures::MakeRandomFile(params, 3);
    const Played whole = PlayPulled(file, loop);
    // Four bytes a frame: two channels of 16 bits.
    const std::uint64_t total = whole.pcm.size() / 4;
    ASSERT_EQ(total, 28u * (200 + 150));

    struct Case {
        std::uint64_t frame;
        std::uint64_t stop;  // NO_STOP_FRAME: none
    };
    // Frames 27 and 28 lie on both sides of a block boundary. Block 263 is in the second pass: 63
    // past the first 200, so it is file block 50 + 63 = 113. The last case stops across the jump
    // back: blocks 190 to 199, then 50 to 59, then 3 frames of block 60, 563 frames in all.
    const Case cases[] = {{0, nalogst::NO_STOP_FRAME},
                          {1, nalogst::NO_STOP_FRAME},
                          {27, nalogst::NO_STOP_FRAME},
                          {28, nalogst::NO_STOP_FRAME},
                          {28 * 199 + 27, nalogst::NO_STOP_FRAME},  // the last frame of the first pass
                          {28 * 200, nalogst::NO_STOP_FRAME},       // the loop section's first frame again
                          {28 * 263 + 11, nalogst::NO_STOP_FRAME},
                          {total - 1, nalogst::NO_STOP_FRAME},
                          {100, 101},
                          {100, 5000},
                          {28 * 190, 28 * 210 + 3}};
    for (const Case& c : cases) {
        MemoryReader reader(file);
        nalogst::StreamPlayback playback;
        ASSERT_EQ(playback.Connect(reader, loop), engine::RESULT_OK);
        playback.Seek(c.frame);
        playback.SetStopFrame(c.stop);
        const Played played = PlayToEnd(playback, reader);
        const std::uint64_t end = std::min(c.stop, total);
        const Bytes expected = gsttest::PcmFromSeek(params, file, 1, c.frame, end);
        // Checks the reference itself, so that a short reference and an equally short playback
        // cannot agree.
        ASSERT_EQ(expected.size(), (end - c.frame) * 4);
        EXPECT_TRUE(played.pcm == expected) << "seek to " << c.frame << ", stop " << c.stop;
        ASSERT_FALSE(played.firstFrames.empty());
        EXPECT_EQ(played.firstFrames.front(), c.frame);
        EXPECT_EQ(playback.NextFrame(), end);
    }

    // Beyond the end nothing plays.
    MemoryReader reader(file);
    nalogst::StreamPlayback playback;
    ASSERT_EQ(playback.Connect(reader, loop), engine::RESULT_OK);
    // The last frame is total - 1, so this is the first position with nothing left to play.
    playback.Seek(total);
    EXPECT_TRUE(playback.Ended());
    EXPECT_TRUE(PlayToEnd(playback, reader).pcm.empty());
}

// Push mode after a seek: bytes pushed from the offset the seek map names (a seek upstream
// there) give what pulling gives from the seek, over every later pass, and the offset is the
// seek's block, or the loop section's start when a later pass reads it again.
TEST(SeekMapTest, BytesFromItsOffsetPlayWhatPullingPlaysFromTheSeek) {
    const HeaderParams params{.channels = 2, .blockCount = 200, .loopStart = 50, .dataOffset = 64};
    const Bytes file = fixtures::MakeRandomFile(params, 5);
    constexpr std::uint64_t BLOCK = 30;  // file bytes of a stereo block of 28 frames
    struct Case {
        const char* name;
        settings::LoopSettings loop;
        std::uint64_t frame;
        std::uint64_t offset;  // the first byte upstream must give
    };
    // InTheMiddlePass: block 299 is 99 past the first pass, so file block 149 in pass 1; pass 2
    // still needs block 50, so bytes must start there. InTheLastPass: block 420 is 220 past, which
    // is pass 2 and file block 50 + 70 = 120; nothing comes after it, so earlier blocks are not
    // needed.
    const Case cases[] = {
        {"OncePastTheLoopPoint", {0, false}, 28 * 120 + 5, 64 + 120 * BLOCK},
        {"BeforeTheLoopPoint", {2, false}, 28 * 10 + 1, 64 + 10 * BLOCK},
        {"PastTheLoopPointWithPassesToCome", {2, false}, 28 * 120 + 5, 64 + 50 * BLOCK},
        {"InTheMiddlePass", {2, false}, 28 * (200 + 99) + 3, 64 + 50 * BLOCK},
        {"InTheLastPass", {2, false}, 28 * (200 + 150 + 70) + 27, 64 + 120 * BLOCK},
        {"EndlessAlwaysFromTheLoopPoint", {0, true}, 28 * (200 + 150 * 7 + 3), 64 + 50 * BLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nalogst::PushedBytes pushed;
        // Only the descriptor is pushed before connecting; the seek map has to work without any
        // block having arrived.
        pushed.Append(file.data(), sound::STREAM_DESCRIPTOR_BYTES);
        nalogst::StreamPlayback playback;
        ASSERT_EQ(playback.Connect(pushed, c.loop), engine::RESULT_OK);
        const std::uint64_t from = playback.MakeSeekMap().FirstByteFor(c.frame);
        EXPECT_EQ(from, c.offset);
        // The bytes appended next are not contiguous with the descriptor, so the store must first
        // be told the file offset they start at.
        pushed.RestartAt(from);
        pushed.Append(file.data() + from, file.size() - from);
        playback.Seek(c.frame);
        const int buffers = c.loop.forceLoop ? 40 : 100000;
        const Played played = PlayToEnd(playback, pushed, buffers);
        // The reference needs a finite number of passes. 1000 stands for endless and has to exceed
        // what 40 buffers can reach, since the reference is cut at the end frame actually played.
        const std::uint64_t passes = c.loop.forceLoop ? 1000 : static_cast<std::uint64_t>(c.loop.count);
        const std::uint64_t end = c.frame + played.pcm.size() / 4;
        // As that end is taken from the output itself, a playback that stopped early would still
        // match its reference. With a count the true end is known: two extra passes give 28 * 500
        // = 14000 frames.
        if (!c.loop.forceLoop) {
            EXPECT_EQ(end, 28 * (200 + 150 * passes));
        }
        EXPECT_TRUE(played.pcm == gsttest::PcmFromSeek(params, file, static_cast<std::uint32_t>(passes), c.frame, end));
    }
}

// A stream that ends inside its blocks gives its whole blocks and says it was cut off;
// nothing of the block it ends in.
TEST(CutOffTest, PlaysOnlyWholeBlocks) {
    const HeaderParams params{.channels = 2, .blockCount = 400, .loopStart = 10};
    const Bytes file = fixtures::MakeRandomFile(params, 6);
    const Played whole = PlayPulled(file, {});
    // The stream has 400 blocks of 30 bytes, so 399 blocks and 29 bytes leave it a single byte
    // short of complete.
    for (const std::size_t blocks : {0u, 1u, 150u, 250u, 399u}) {
        for (const std::size_t extra : {0u, 1u, 29u}) {
            // Would leave the 48-byte header alone, with no byte of any block.
            if (blocks == 0 && extra == 0) continue;
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(48 + 30 * blocks + extra));
            // Three extra passes are asked for, yet only the whole blocks before the cut are
            // expected: playback must end there and not jump back to block 10.
            const Played played = PlayPulled(cut, {3, false});
            EXPECT_TRUE(played.cutOff) << blocks << " blocks and " << extra;
            // A block decodes to 28 frames of 4 bytes, so 150 blocks give 16800 bytes. With 0
            // blocks the expected output is empty.
            const Bytes expected(whole.pcm.begin(), whole.pcm.begin() + static_cast<std::ptrdiff_t>(blocks * 28 * 4));
            EXPECT_TRUE(played.pcm == expected) << blocks << " blocks and " << extra;
        }
    }
}

// Refusals say what is wrong, in the words the element posts.
TEST(RefusalTest, SaysWhatIsWrong) {
    struct Case {
        Bytes bytes;
        const char* says;
    };
    const Bytes good = fixtures::MakeRandomFile({.blockCount = 4}, 1);
    // The cases go from no bytes, through a cut header and an unknown format, to complete headers
    // with values that are refused.
    const Case cases[] = {
        {{}, "too short for a sound file (0 bytes)"},
        {Bytes(good.begin(), good.begin() + 30), "too short: the 48-byte SeWave header is cut off after 30 bytes"},
        {Bytes(100, 0x41), "not a SeWave or BGMStream file"},
        {fixtures::MakeRandomFile({.channels = 0, .blockCount = 4}, 1),
         "SeWave header refused: 0 channels, not 1 to 6"},
        {fixtures::MakeRandomFile({.kind = HeaderKind::BgmStream, .blockCount = 0, .dataLimit = 100}, 1),
         "BGMStream header refused: no blocks"},
    };
    for (const Case& c : cases) {
        MemoryReader reader(c.bytes);
        nalogst::StreamPlayback playback;
        EXPECT_EQ(playback.Connect(reader, {}), engine::RESULT_TYPE_NOT_ACCEPTED);
        // Compared word for word, so a change to the wording has to be made here as well.
        EXPECT_EQ(playback.RefusalText(), c.says);
        EXPECT_FALSE(playback.IsConnected());
    }
}

}  // namespace
