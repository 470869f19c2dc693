// What the element gives through decodebin, playbin and alone, pulled or pushed: the bytes
// of `nalodec decode` with the same loop options, the caps, the duration and the tags.
#include <gst/audio/audio.h>
#include <gtest/gtest.h>

#include "tests/gstreamer/GstTestSupport.h"

namespace gsttest {
namespace {

using fixtures::HeaderKind;
using fixtures::HeaderParams;

// One stream to play: `params` shapes the generated file, while `loop` goes both to the tool, as
// options, and to the element, as properties, so that the two decode the same passes.
struct StreamCase {
    const char* name;
    HeaderParams params;
    LoopProperties loop;
    std::uint64_t channelMask;  // expected in the caps; 0 for none or unpositioned
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// case would be printed as raw bytes.
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

// In the masks, bit 0 is front left and bit 1 front right, so stereo is 0x3. Quad adds the rear
// pair, bits 4 and 5, which gives 0x33, and six channels take the first six positions, 0x3F. The
// mono stream and those of three and five channels expect no mask.
const StreamCase STREAMS[] = {
    {"SeWaveStereoAdpcm", {.channels = 2, .blockCount = 300, .loopStart = 100}, {}, 0x3},
    {"BgmMonoAdpcmTwoExtraPasses",
     {.kind = HeaderKind::BgmStream, .channels = 1, .sampleRate = 32000, .blockCount = 200, .loopStart = 50},
     {.loopCount = 2},
     0},
    {"SeWaveQuadPcmRepeatedWhole",
     {.codec = sound::CODEC_PCM16, .channels = 4, .samplesPerBlock = 1, .sampleRate = 16000, .blockCount = 6000},
     {.loopCount = 1},
     0x33},
    {"BgmSixChannels",
     {.kind = HeaderKind::BgmStream, .channels = 6, .sampleRate = 48000, .blockCount = 150},
     {},
     0x3F},
    {"SeWaveThreeChannelsUnpositioned",
     {.channels = 3, .sampleRate = 11025, .blockCount = 90, .loopStart = 10},
     {.loopCount = 1},
     0},
    {"BgmFiveChannelsPcm",
     {.kind = HeaderKind::BgmStream,
      .codec = sound::CODEC_PCM16,
      .channels = 5,
      .samplesPerBlock = 1,
      .blockCount = 3000},
     {},
     0},
};

std::string StreamFile(const StreamCase& stream, const std::string& name) {
    return WriteScratch(name, fixtures::MakeRandomFile(stream.params, 11));
}

// Each of the six streams is run over each of the four routes, which makes 24 tests.
class RouteOutputTest : public ::testing::TestWithParam<std::tuple<StreamCase, Route>> {};

TEST_P(RouteOutputTest, GivesTheToolsPcmAndEnds) {
    const auto& [stream, route] = GetParam();
    // Named without our extensions, so the bytes alone decide.
    const std::string path = StreamFile(stream, "stream.dat");
    // The reference is decoded afresh from the same file, so no stored PCM has to be kept in step
    // with the fixtures.
    const Bytes expected = ToolPcm(path, ToolLoopOptions(stream.loop));

    const RunResult run = RunToEnd(route, path, stream.loop);
    // Stops here on a timeout, since a run cut short would only add misleading size and content
    // failures below.
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.eos);
    // The sizes are compared on their own so that a failure shows both lengths. The contents are
    // compared inside EXPECT_TRUE, which keeps GoogleTest from printing the two buffers.
    EXPECT_EQ(run.pcm.size(), expected.size());
    EXPECT_TRUE(run.pcm == expected) << "the PCM differs from nalodec's";

    ASSERT_NE(run.caps, nullptr);
    GstAudioInfo info;
    ASSERT_TRUE(gst_audio_info_from_caps(&info, run.caps));
    EXPECT_EQ(GST_AUDIO_INFO_FORMAT(&info), GST_AUDIO_FORMAT_S16LE);
    EXPECT_EQ(GST_AUDIO_INFO_CHANNELS(&info), stream.params.channels);
    EXPECT_EQ(static_cast<std::uint32_t>(GST_AUDIO_INFO_RATE(&info)), stream.params.sampleRate);
    // gst_structure_get leaves the variable alone when the field is missing, so the zero set here
    // stands both for caps without a mask and for an explicit mask of 0.
    guint64 mask = 0;
    const GstStructure* structure = gst_caps_get_structure(run.caps, 0);
    gst_structure_get(structure, "channel-mask", GST_TYPE_BITMASK, &mask, nullptr);
    EXPECT_EQ(mask, stream.channelMask);
    // A mask of 0 cannot tell mono from unpositioned channels, so the single channel's position is
    // checked as well.
    if (stream.params.channels == 1) {
        EXPECT_EQ(info.position[0], GST_AUDIO_CHANNEL_POSITION_MONO);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RouteOutputTest,
                         ::testing::Combine(::testing::ValuesIn(STREAMS),
                                            ::testing::Values(Route::DecodebinPull, Route::DecodebinPush,
                                                              Route::Playbin, Route::DirectPush)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs each to be unique, which the pair of stream and
                             // route gives.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RouteName(std::get<1>(info.param));
                         });

// An endless loop plays the passes a counted one does, for as long as it is let.
TEST(ForceLoopTest, RepeatsTheLoopSectionLikeCountedPasses) {
    const StreamCase& stream = STREAMS[0];
    const std::string path = StreamFile(stream, "loop.sew");
    const Bytes expected = ToolPcm(path, {"--loop-count", "3"});
    for (const Route route : {Route::DecodebinPull, Route::DecodebinPush}) {
        TestPipeline pipeline(route, path, {.forceLoop = true});
        // No EOS will come to end the collection, so the byte count does. The comparison below
        // then needs exactly that many bytes, which reach through the first pass and into the
        // repeats.
        const RunResult run = pipeline.Collect(expected.size());
        ASSERT_FALSE(run.timedOut) << RouteName(route);
        EXPECT_EQ(run.error, "") << RouteName(route);
        EXPECT_FALSE(run.eos) << RouteName(route);
        EXPECT_TRUE(run.pcm == expected) << RouteName(route);
        gint64 duration = 0;
        // The query has to fail, not answer with the length of one pass or of the file.
        EXPECT_FALSE(gst_element_query_duration(pipeline.Pipeline(), GST_FORMAT_TIME, &duration))
            << "an endless stream has no duration";
    }
}

struct DurationCase {
    const char* name;
    HeaderParams params;
    LoopProperties loop;
};

void PrintTo(const DurationCase& c, std::ostream* out) { *out << c.name; }

class DurationTest : public ::testing::TestWithParam<DurationCase> {};

// The expected length is taken from the tool's output: its bytes divided by two per sample and by
// the channels give the frames, with the loop passes already counted in.
TEST_P(DurationTest, IsTheLengthOfWhatPlays) {
    const DurationCase& c = GetParam();
    const std::string path = WriteScratch("d.sew", fixtures::MakeRandomFile(c.params, 5));
    const std::uint64_t frames = ToolPcm(path, ToolLoopOptions(c.loop)).size() / (2u * c.params.channels);
    for (const Route route : {Route::Direct, Route::DecodebinPull}) {
        TestPipeline pipeline(route, path, c.loop);
        // The pipeline is prerolled first because the length can be told only once the stream's
        // header has been read.
        ASSERT_TRUE(pipeline.Preroll()) << RouteName(route);
        gint64 duration = -1, samples = -1;
        ASSERT_TRUE(gst_element_query_duration(pipeline.Pipeline(), GST_FORMAT_TIME, &duration));
        // gst_util_uint64_scale rounds down, and the comparison is exact, so an answer rounded up
        // would fail by one nanosecond.
        EXPECT_EQ(static_cast<guint64>(duration), gst_util_uint64_scale(frames, GST_SECOND, c.params.sampleRate));
        if (route == Route::Direct) {
            // gst_bin_get_by_name returns a new reference, which is given back at the end of this
            // block.
            GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline.Pipeline()), "dec");
            EXPECT_TRUE(gst_element_query_duration(element, GST_FORMAT_DEFAULT, &samples));
            EXPECT_EQ(static_cast<guint64>(samples), frames);
            // Played to the end, the element's position is its duration, in time and in frames.
            const RunResult run = pipeline.Collect();
            EXPECT_TRUE(run.eos);
            // Starting from -1 keeps a failed query from passing for a real position, as 0 might.
            gint64 position = -1, frame = -1;
            EXPECT_TRUE(gst_element_query_position(element, GST_FORMAT_TIME, &position));
            EXPECT_EQ(position, duration);
            EXPECT_TRUE(gst_element_query_position(element, GST_FORMAT_DEFAULT, &frame));
            EXPECT_EQ(static_cast<guint64>(frame), frames);
            gst_object_unref(element);
        }
    }
}

// At 28 frames a block, the first case lasts 2800 frames. The second plays blocks 30 to 99 twice
// more: 28 * (100 + 2 * 70) = 6720 frames, or 304761904 ns at 22050 Hz. The third has no loop
// point, so its extra pass repeats all 77 blocks: 4312 frames.
const DurationCase DURATIONS[] = {
    {"Once", {.channels = 2, .blockCount = 100, .loopStart = 30}, {}},
    {"TwoExtraPassesOfTheLoop", {.channels = 2, .blockCount = 100, .loopStart = 30}, {.loopCount = 2}},
    {"NoLoopPointRepeatsWhole", {.channels = 1, .sampleRate = 44100, .blockCount = 77}, {.loopCount = 1}},
};
INSTANTIATE_TEST_SUITE_P(Loops, DurationTest, ::testing::ValuesIn(DURATIONS),
                         [](const auto& info) { return std::string(info.param.name); });

// The codec, the container and the bitrate reach the bus as tags.
TEST(TagTest, NameTheCodecContainerAndBitrate) {
    struct Case {
        HeaderParams params;
        const char* codec;
        const char* container;
        guint bitrate;
    };
    // For the PCM case the rate is simply 16 bits * 8000 Hz * 1 channel = 128000.
    const Case cases[] = {
        // 2 channels of 15 bytes per 28 frames at 22050 Hz: 189000 bits a second.
        {{.channels = 2, .blockCount = 40}, "Nalo 4-bit ADPCM", "SeWave", 189000},
        {{.kind = HeaderKind::BgmStream,
          .codec = sound::CODEC_PCM16,
          .channels = 1,
          .samplesPerBlock = 1,
          .sampleRate = 8000,
          .blockCount = 800},
         "16-bit PCM",
         "BGMStream",
         128000},
    };
    for (const Case& c : cases) {
        const std::string path = WriteScratch("tags.bin", fixtures::MakeRandomFile(c.params, 3));
        TestPipeline pipeline(Route::DecodebinPull, path);
        ASSERT_TRUE(pipeline.Preroll());
        GstTagList* tags = nullptr;
        // Several tag messages can reach the bus, and not all need carry the container. The first
        // that does is kept and the rest are released; when WaitMessage gives null the loop ends
        // with `tags` still null, which the assertion after it reports.
        while (GstMessage* message = pipeline.WaitMessage(GST_MESSAGE_TAG)) {
            GstTagList* more = nullptr;
            gst_message_parse_tag(message, &more);
            gst_message_unref(message);
            gchar* container = nullptr;
            // The string handed back is a copy the caller owns, so it is freed at once; here only
            // its presence matters.
            if (gst_tag_list_get_string(more, GST_TAG_CONTAINER_FORMAT, &container)) {
                g_free(container);
                // The list's reference passes to `tags`, and the break skips the unref below, so
                // it is released once, after the checks.
                tags = more;
                break;
            }
            gst_tag_list_unref(more);
        }
        ASSERT_NE(tags, nullptr) << "no tags from the element";
        gchar* codec = nullptr;
        gchar* container = nullptr;
        guint bitrate = 0;
        // A missing tag leaves its variable null or 0. The checks below then fail without
        // crashing, as EXPECT_STREQ and g_free both take null.
        EXPECT_TRUE(gst_tag_list_get_string(tags, GST_TAG_AUDIO_CODEC, &codec));
        EXPECT_TRUE(gst_tag_list_get_string(tags, GST_TAG_CONTAINER_FORMAT, &container));
        EXPECT_TRUE(gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate));
        EXPECT_STREQ(codec, c.codec);
        EXPECT_STREQ(container, c.container);
        EXPECT_EQ(bitrate, c.bitrate);
        g_free(codec);
        g_free(container);
        gst_tag_list_unref(tags);
    }
}

}  // namespace
}  // namespace gsttest
