// Seeks through the pipeline: the exact first frame and stamp, a stop, segment seeks that
// end in segment-done and loop without a gap, and what is refused.
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include "tests/gstreamer/GstTestSupport.h"
#include "tests/gstreamer/SeekReference.h"

namespace gsttest {
namespace {

// 300 blocks of 28 stereo frames, looping from block 100, one extra pass: 14000 frames.
const fixtures::HeaderParams STREAM{.channels = 2, .sampleRate = 22050, .blockCount = 300, .loopStart = 100};
const LoopProperties ONE_EXTRA_PASS{.loopCount = 1};
// Frames are counted over the output with the loop unrolled: the first pass is 300 blocks, the
// extra one blocks 100 to 299 again. Frame 8400 is therefore the first of the extra pass and comes
// from block 100 of the file.
constexpr std::uint64_t TOTAL_FRAMES = 28 * (300 + 200);

// The stamp of a frame, rounded down to a nanosecond. Frame 1 is at 45351.47 ns and becomes 45351,
// slightly before the frame itself, so an element that also rounded down on the way back would
// land on frame 0.
GstClockTime FrameTime(std::uint64_t frame) { return gst_util_uint64_scale(frame, GST_SECOND, STREAM.sampleRate); }

// One seek and its range. Both ends are given in frames of the unrolled output, and the test turns
// them into times when the format is GST_FORMAT_TIME.
struct SeekCase {
    const char* name;
    GstFormat format;
    std::uint64_t frame;  // where the seek asks to start
    // Held as an int because combining GstSeekFlags with | gives an int in C++; it is cast back at
    // the seek.
    int flags;
    // The stop is exclusive: a seek from 2000 to 3333 gives 1333 frames.
    std::uint64_t stopFrame;  // 0: none
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

// Nine seeks over five routes, pulled and pushed, so each way of repositioning has to give the
// same frames.
class FlushingSeekTest : public ::testing::TestWithParam<std::tuple<SeekCase, Route>> {};

TEST_P(FlushingSeekTest, StartsAtTheExactFrameAndStamp) {
    const auto& [c, route] = GetParam();
    // The file's bytes are kept as well as its path, because PcmFromSeek works from the bytes and
    // ToolPcm from the path.
    const Bytes file = fixtures::MakeRandomFile(STREAM, 21);
    const std::string path = WriteScratch("seek.sew", file);
    // From the start, the stream as the tool decodes it.
    ASSERT_TRUE(PcmFromSeek(STREAM, file, ONE_EXTRA_PASS.loopCount, 0, TOTAL_FRAMES) ==
                ToolPcm(path, ToolLoopOptions(ONE_EXTRA_PASS)));

    TestPipeline pipeline(route, path, ONE_EXTRA_PASS);
    // The pipeline is prerolled before the seek so that there is a running stream to reposition.
    ASSERT_TRUE(pipeline.Preroll());
    const gint64 start = c.format == GST_FORMAT_TIME ? static_cast<gint64>(FrameTime(c.frame)) : c.frame;
    // Without a stop, -1 goes with GST_SEEK_TYPE_NONE, which leaves the end open.
    const gint64 stop = c.stopFrame == 0
                            ? -1
                            : (c.format == GST_FORMAT_TIME ? static_cast<gint64>(FrameTime(c.stopFrame)) : c.stopFrame);
    ASSERT_TRUE(gst_element_seek(pipeline.Pipeline(), 1.0, c.format, static_cast<GstSeekFlags>(c.flags),
                                 GST_SEEK_TYPE_SET, start, c.stopFrame ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stop));
    // The flush throws away the buffer prerolled from frame 0. Waiting for the new preroll means
    // the collection below begins with data from after the seek.
    ASSERT_TRUE(pipeline.Preroll());

    const RunResult run = pipeline.Collect();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.eos);
    const std::uint64_t end = c.stopFrame ? c.stopFrame : TOTAL_FRAMES;
    ASSERT_FALSE(run.stamps.empty());
    // The first buffer has to carry the asked frame's own stamp, not that of the block it lies in.
    // This holds even for the case without the ACCURATE flag.
    EXPECT_EQ(run.stamps.front(), FrameTime(c.frame));
    // A frame is two channels of 16 bits, hence the 4 bytes.
    EXPECT_EQ(run.pcm.size(), (end - c.frame) * 4);
    // The reference is decoded from the seek's frame on, not cut out of the whole stream: a start
    // clears the ADPCM history, so the first samples can differ from those of continuous playback.
    EXPECT_TRUE(run.pcm == PcmFromSeek(STREAM, file, ONE_EXTRA_PASS.loopCount, c.frame, end))
        << "not the frames from the seek's own";
}

constexpr int FLUSH = GST_SEEK_FLAG_FLUSH;
constexpr int ACCURATE = GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE;
// The cases sit around the places where positions are worked out. Frame 1001 is 21 frames into
// block 35. Frame 28 * 299 + 5 = 8377 is in the last block before the jump back to the loop point.
// Frame 8599 lies in the extra pass, at frame 3 of block 107 of the file. The last case runs from
// 8000 to 9999 and so crosses the jump at 8400.
const SeekCase SEEKS[] = {
    {"ToTheStart", GST_FORMAT_TIME, 0, FLUSH, 0},
    {"ToTheSecondFrame", GST_FORMAT_TIME, 1, ACCURATE, 0},
    {"InsideABlock", GST_FORMAT_TIME, 1001, ACCURATE, 0},
    {"InsideABlockNotAccurate", GST_FORMAT_TIME, 1001, FLUSH, 0},
    {"InTheLastBlockOfAPass", GST_FORMAT_TIME, 28 * 299 + 5, ACCURATE, 0},
    {"IntoTheExtraPass", GST_FORMAT_TIME, 28 * 300 + 28 * 7 + 3, ACCURATE, 0},
    {"InFrames", GST_FORMAT_DEFAULT, 4567, ACCURATE, 0},
    {"WithAStop", GST_FORMAT_TIME, 2000, ACCURATE, 3333},
    {"WithAStopInTheExtraPass", GST_FORMAT_DEFAULT, 8000, ACCURATE, 9999},
};

INSTANTIATE_TEST_SUITE_P(Seeks, FlushingSeekTest,
                         ::testing::Combine(::testing::ValuesIn(SEEKS),
                                            ::testing::Values(Route::Direct, Route::DecodebinPull, Route::DirectPush,
                                                              Route::DirectQueued, Route::DecodebinPush)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RouteName(std::get<1>(info.param));
                         });

// A gapless loop as players make it: a segment seek, then at each segment-done a
// non-flushing segment seek back to the start, then one that plays to the end.
class SegmentSeekTest : public ::testing::TestWithParam<Route> {};

// The messages on the bus and the samples at the sink are polled in turn on one thread: each
// segment-done is answered with the next seek, and the PCM gathered over all the segments must be
// the three parts joined exactly.
TEST_P(SegmentSeekTest, EndsInSegmentDoneAndLoopsWithoutAGap) {
    const Bytes file = fixtures::MakeRandomFile(STREAM, 8);
    const std::string path = WriteScratch("segment.sew", file);
    // The pipeline gets no loop properties here, so the stream is a single pass and ends at frame
    // 8400.
    constexpr std::uint64_t LOOP_FROM = 500, LOOP_TO = 3000, LAST_FROM = 7000, END = 28 * 300;

    TestPipeline pipeline(GetParam(), path);
    ASSERT_TRUE(pipeline.Preroll());
    // FLUSH is left out of the shared flags and added for the first seek only. In the later seeks
    // it would discard samples still on their way to the sink and so leave a hole in the PCM.
    const auto segmentFlags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE);
    ASSERT_TRUE(gst_element_seek(pipeline.Pipeline(), 1.0, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(segmentFlags | GST_SEEK_FLAG_FLUSH), GST_SEEK_TYPE_SET,
                                 FrameTime(LOOP_FROM), GST_SEEK_TYPE_SET, FrameTime(LOOP_TO)));
    ASSERT_TRUE(pipeline.Preroll());
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));

    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.Pipeline()), "sink");
    GstBus* bus = gst_element_get_bus(pipeline.Pipeline());
    Bytes pcm;
    int segmentsDone = 0;
    bool eos = false;
    // Bounds the loop should a segment-done or the EOS never arrive.
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (!eos && std::chrono::steady_clock::now() < deadline) {
        while (GstMessage* message = gst_bus_pop_filtered(
                   bus, static_cast<GstMessageType>(GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_ERROR))) {
            ASSERT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_SEGMENT_DONE) << "an error instead";
            gst_message_unref(message);
            ++segmentsDone;
            // Two passes of the segment, then on to the end from elsewhere.
            const bool again = segmentsDone < 2;
            // The first segment-done makes the count 1 and seeks back to frame 500. The second
            // makes it 2 and goes to frame 7000 without the SEGMENT flag, so that part ends in EOS
            // and not in another segment-done. A stop of -1 means the end of the stream.
            ASSERT_TRUE(gst_element_seek(pipeline.Pipeline(), 1.0, GST_FORMAT_TIME,
                                         again ? segmentFlags : GST_SEEK_FLAG_ACCURATE, GST_SEEK_TYPE_SET,
                                         FrameTime(again ? LOOP_FROM : LAST_FROM), GST_SEEK_TYPE_SET,
                                         again ? FrameTime(LOOP_TO) : -1));
        }
        // The wait is only 50 ms because between segments the sink has nothing to give until the
        // next seek is made. A longer block here would hold up the very message that leads to that
        // seek.
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 20)) {
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            // The bytes are copied while the buffer is mapped. The buffer belongs to the sample,
            // so only the sample is released.
            pcm.insert(pcm.end(), map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
            gst_sample_unref(sample);
        } else {
            // No sample can mean a timeout as well as the end, so the sink is asked which of the
            // two it was.
            eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
        }
    }
    gst_object_unref(bus);
    gst_object_unref(sink);
    ASSERT_TRUE(eos) << "no EOS within the deadline";
    EXPECT_EQ(segmentsDone, 2);
    // Each segment starts from a cleared history, so the second pass equals the first byte for
    // byte and a copy will do. The whole is 2500 + 2500 + 1400 = 6400 frames.
    Bytes expected = PcmFromSeek(STREAM, file, 0, LOOP_FROM, LOOP_TO);
    const Bytes again = expected;
    expected.insert(expected.end(), again.begin(), again.end());
    const Bytes last = PcmFromSeek(STREAM, file, 0, LAST_FROM, END);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(pcm.size(), expected.size());
    EXPECT_TRUE(pcm == expected);
}

INSTANTIATE_TEST_SUITE_P(Routes, SegmentSeekTest,
                         ::testing::Values(Route::Direct, Route::DirectPush, Route::DirectQueued),
                         [](const auto& info) { return std::string(RouteName(info.param)); });

// Several passes through the loop section: a seek into any pass plays the rest of that
// pass and every pass after it, pulled or pushed (where each later pass reads again the
// loop section's bytes, which lie before the seek's in a seek past the loop point).
struct LoopedSeekCase {
    const char* name;
    // Counted in the unrolled output, like the frames of SeekCase, so one block of the file can be
    // reached at several positions.
    std::uint64_t frame;
};

void PrintTo(const LoopedSeekCase& c, std::ostream* out) { *out << c.name; }

class LoopedSeekTest : public ::testing::TestWithParam<std::tuple<LoopedSeekCase, Route>> {};

TEST_P(LoopedSeekTest, PlaysEveryPassAfterTheSeek) {
    const auto& [c, route] = GetParam();
    const LoopProperties threeExtraPasses{.loopCount = 3};
    // The first pass of 300 blocks and three more of 200 make 25200 frames.
    constexpr std::uint64_t total = 28 * (300 + 3 * 200);
    const Bytes file = fixtures::MakeRandomFile(STREAM, 33);
    const std::string path = WriteScratch("looped.sew", file);
    TestPipeline pipeline(route, path, threeExtraPasses);
    ASSERT_TRUE(pipeline.Preroll());
    ASSERT_TRUE(gst_element_seek_simple(pipeline.Pipeline(), GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        static_cast<gint64>(FrameTime(c.frame))));
    const RunResult run = pipeline.Collect();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.eos);
    ASSERT_FALSE(run.stamps.empty());
    EXPECT_EQ(run.stamps.front(), FrameTime(c.frame));
    // The size shows whether a pass was dropped or played once too often: each pass of the loop
    // section is 5600 frames, or 22400 bytes.
    EXPECT_EQ(run.pcm.size(), (total - c.frame) * 4);
    EXPECT_TRUE(run.pcm == PcmFromSeek(STREAM, file, threeExtraPasses.loopCount, c.frame, total));
}

// The loop point is frame 2800, and the extra passes start at blocks 300, 500 and 700 of the
// output. Block 650 is thus 150 blocks into the second extra pass, which is block 250 of the file.
// Block 720 is 20 blocks into the last pass, block 120 of the file, and the 27 added picks that
// block's final frame.
const LoopedSeekCase LOOPED_SEEKS[] = {
    {"BeforeTheLoopPoint", 28 * 40 + 1},
    {"PastTheLoopPointInTheFirstPass", 28 * 250 + 11},
    {"IntoTheSecondExtraPass", 28 * (300 + 200 + 150) + 2},
    {"IntoTheLastPass", 28 * (300 + 400 + 20) + 27},
};

INSTANTIATE_TEST_SUITE_P(Seeks, LoopedSeekTest,
                         ::testing::Combine(::testing::ValuesIn(LOOPED_SEEKS),
                                            ::testing::Values(Route::Direct, Route::DirectPush, Route::DirectQueued)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RouteName(std::get<1>(info.param));
                         });

// Flushing seeks while the stream plays, each racing the task's pulls (or upstream's pushes
// and the seeks they answer): no error, and after the last one the frames from its own.
class SeekWhilePlayingTest : public ::testing::TestWithParam<Route> {};

TEST_P(SeekWhilePlayingTest, ManyFlushingSeeksRaceTheStreamWithoutAnError) {
    const Bytes file = fixtures::MakeRandomFile(STREAM, 13);
    const std::string path = WriteScratch("race.sew", file);
    TestPipeline pipeline(GetParam(), path, ONE_EXTRA_PASS);
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.Pipeline()), "sink");
    for (int i = 0; i < 60; ++i) {
        // The step and the total share no factor, so the 60 targets are all different, and they
        // jump forwards and back over both passes: the sixth is frame 13555 and the seventh wraps
        // round to 2266.
        const std::uint64_t frame = (static_cast<std::uint64_t>(i) * 2711) % TOTAL_FRAMES;
        ASSERT_TRUE(gst_element_seek_simple(pipeline.Pipeline(), GST_FORMAT_TIME,
                                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                            static_cast<gint64>(FrameTime(frame))));
        // Whether a sample comes does not matter. The wait of at most a millisecond lets the
        // stream get a varying distance before the next flush.
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_MSECOND)) gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    // Frame 9333 is in the extra pass, at frame 9 of block 133 of the file, so the final seek has
    // to work out the pass as well as the block.
    constexpr std::uint64_t LAST = 28 * 333 + 9;
    ASSERT_TRUE(gst_element_seek_simple(pipeline.Pipeline(), GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        static_cast<gint64>(FrameTime(LAST))));
    const RunResult run = pipeline.Collect();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.eos);
    ASSERT_FALSE(run.stamps.empty());
    // A sample left over from one of the earlier seeks would show here, as it would carry another
    // stamp.
    EXPECT_EQ(run.stamps.front(), FrameTime(LAST));
    EXPECT_TRUE(run.pcm == PcmFromSeek(STREAM, file, ONE_EXTRA_PASS.loopCount, LAST, TOTAL_FRAMES));
}

INSTANTIATE_TEST_SUITE_P(Routes, SeekWhilePlayingTest,
                         ::testing::Values(Route::Direct, Route::DirectPush, Route::DirectQueued),
                         [](const auto& info) { return std::string(RouteName(info.param)); });

// A seek that only sets a stop leaves the start where playback is: at a segment's end, a
// non-flushing seek with a new stop and no start plays on from there to the new stop.
TEST(StopOnlySeekTest, GoesOnFromWherePlaybackIsToTheNewStop) {
    const Bytes file = fixtures::MakeRandomFile(STREAM, 14);
    const std::string path = WriteScratch("stop.sew", file);
    // The first part starts at frame 0, where decoding starts anyway, so the tool's own output
    // serves as its reference.
    const Bytes reference = ToolPcm(path, {});
    constexpr std::uint64_t FIRST_STOP = 3000, SECOND_STOP = 6000;

    TestPipeline pipeline(Route::Direct, path);
    ASSERT_TRUE(pipeline.Preroll());
    // The SEGMENT flag makes the first stop end in segment-done. With an EOS there, the stream
    // would be over before the second seek could extend it.
    ASSERT_TRUE(gst_element_seek(pipeline.Pipeline(), 1.0, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT),
                                 GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, static_cast<gint64>(FrameTime(FIRST_STOP))));
    ASSERT_TRUE(pipeline.Preroll());
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.Pipeline()), "sink");
    GstBus* bus = gst_element_get_bus(pipeline.Pipeline());
    Bytes pcm;
    bool eos = false, moved = false;
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (!eos && std::chrono::steady_clock::now() < deadline) {
        if (GstMessage* done = gst_bus_pop_filtered(bus, GST_MESSAGE_SEGMENT_DONE)) {
            gst_message_unref(done);
            // The second seek carries no SEGMENT flag, so its stop has to end in EOS and a further
            // segment-done is an error.
            ASSERT_FALSE(moved) << "a second segment-done";
            // GST_SEEK_TYPE_NONE keeps the current start, and the -1 beside it is ignored. With no
            // flags set, nothing is flushed, so samples still queued from before frame 3000 are
            // kept.
            moved = gst_element_seek(pipeline.Pipeline(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_NONE, GST_SEEK_TYPE_NONE,
                                     -1, GST_SEEK_TYPE_SET, static_cast<gint64>(FrameTime(SECOND_STOP)));
            ASSERT_TRUE(moved);
        }
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 20)) {
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            pcm.insert(pcm.end(), map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
            gst_sample_unref(sample);
        } else {
            eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
        }
    }
    gst_object_unref(bus);
    gst_object_unref(sink);
    ASSERT_TRUE(eos) << "no EOS within the deadline";
    EXPECT_TRUE(moved);
    // At the join, a frame lost or played twice would change this count.
    EXPECT_EQ(pcm.size(), SECOND_STOP * 4);
    // On from the frame it stopped at, which starts again from a cleared history as every start does.
    Bytes expected = Frames(reference, 0, FIRST_STOP, 2);
    // Frame 3000 is frame 4 of block 107, so playback resumes in the middle of a block, not at a
    // block's start.
    const Bytes rest = PcmFromSeek(STREAM, file, 0, FIRST_STOP, SECOND_STOP);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_TRUE(pcm == expected);
}

// Backwards is refused, saying so; the stream plays on from where it was.
TEST(RefusedSeekTest, NegativeRateIsRefusedWithAWarning) {
    const std::string path = WriteScratch("back.sew", fixtures::MakeRandomFile(STREAM, 4));
    TestPipeline pipeline(Route::Direct, path);
    ASSERT_TRUE(pipeline.Preroll());
    // The FLUSH flag is set on purpose: the refusal has to come before anything is flushed, or the
    // prerolled start of the stream would be lost and the size checked at the end would fall
    // short.
    EXPECT_FALSE(gst_element_seek(pipeline.Pipeline(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 0,
                                  GST_SEEK_TYPE_SET, static_cast<gint64>(GST_SECOND)));
    GstMessage* warning = pipeline.WaitMessage(GST_MESSAGE_WARNING);
    ASSERT_NE(warning, nullptr);
    GError* error = nullptr;
    gst_message_parse_warning(warning, &error, nullptr);
    // Only a part of the message is looked for, so text around it may change freely.
    EXPECT_NE(std::string(error->message).find("Reverse playback is not supported"), std::string::npos);
    g_error_free(error);
    gst_message_unref(warning);
    const RunResult run = pipeline.Collect();
    EXPECT_TRUE(run.eos);
    // One whole pass of 8400 frames, 33600 bytes.
    EXPECT_EQ(run.pcm.size(), 28u * 300 * 4);
}

// Seekable where the bytes can be had again: pulled, or pushed from an upstream that seeks
// in bytes; pushed from a pipe, not.
TEST(SeekingQueryTest, SeekableWhereUpstreamCanSeek) {
    const std::string path = WriteScratch("q.sew", fixtures::MakeRandomFile(STREAM, 4));
    for (const auto& [route, seekable] : {std::pair{Route::Direct, true}, std::pair{Route::DirectPush, true},
                                          std::pair{Route::DirectQueued, true}, std::pair{Route::DirectPipe, false}}) {
        TestPipeline pipeline(route, path);
        ASSERT_TRUE(pipeline.Preroll());
        GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
        // The query has to be answered on the pipe route too; only the answer in it differs.
        ASSERT_TRUE(gst_element_query(pipeline.Pipeline(), query));
        gboolean answer = FALSE;
        gint64 begin = -1, end = -1;
        gst_query_parse_seeking(query, nullptr, &answer, &begin, &end);
        gst_query_unref(query);
        EXPECT_EQ(answer != FALSE, seekable) << RouteName(route);

        // Time, frames and bytes are the formats; a frame's time converts back to that frame.
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline.Pipeline()), "dec");
        GstQuery* formats = gst_query_new_formats();
        ASSERT_TRUE(gst_element_query(element, formats));
        guint count = 0;
        gst_query_parse_n_formats(formats, &count);
        std::vector<GstFormat> listed(count);
        for (guint i = 0; i < count; ++i) gst_query_parse_nth_format(formats, i, &listed[i]);
        gst_query_unref(formats);
        // The order counts here as well as the content, since the vectors are compared element by
        // element.
        EXPECT_EQ(listed, (std::vector<GstFormat>{GST_FORMAT_TIME, GST_FORMAT_DEFAULT, GST_FORMAT_BYTES}));
        gint64 frames = -1;
        // Frame 12345 is at 559863945.58 ns and its stamp drops the fraction. Converted back, that
        // gives 12344.99999 frames, so a conversion that rounded down would answer 12344. The
        // frame also lies past the stream's 8400, so the conversion must not be limited to its
        // length.
        EXPECT_TRUE(gst_element_query_convert(element, GST_FORMAT_TIME, static_cast<gint64>(FrameTime(12345)),
                                              GST_FORMAT_DEFAULT, &frames));
        EXPECT_EQ(frames, 12345);
        gst_object_unref(element);
        // The range is checked only where seeking is possible. It runs from 0 to the end of the
        // single pass, frame 8400, which is 380952380 ns.
        if (seekable) {
            EXPECT_EQ(begin, 0);
            EXPECT_EQ(static_cast<guint64>(end), FrameTime(28 * 300));
        }
    }
}

// From a pipe a seek is refused, and the stream plays on from where it was, whole.
TEST(SeekingQueryTest, FromAPipeASeekIsRefusedAndPlayingGoesOn) {
    const Bytes file = fixtures::MakeRandomFile(STREAM, 5);
    const std::string path = WriteScratch("pipe.sew", file);
    TestPipeline pipeline(Route::DirectPipe, path);
    ASSERT_TRUE(pipeline.Preroll());
    EXPECT_FALSE(gst_element_seek_simple(pipeline.Pipeline(), GST_FORMAT_TIME,
                                         static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                         static_cast<gint64>(FrameTime(4000))));
    const RunResult run = pipeline.Collect();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.eos);
    // Compared with the full output from frame 0, so the refused seek, flushing though it was,
    // must not have cost any of the data already prerolled.
    EXPECT_TRUE(run.pcm == ToolPcm(path, {}));
}

}  // namespace
}  // namespace gsttest
