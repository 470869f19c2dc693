#include "gstreamer/NaloAudioDec.h"

#include <gst/audio/audio.h>

#include <memory>
#include <string>

#include "gstreamer/ChannelPositions.h"
#include "gstreamer/MediaTypes.h"
#include "gstreamer/PushedBytes.h"
#include "gstreamer/StreamPlayback.h"

GST_DEBUG_CATEGORY_STATIC(nalo_audio_dec_debug);
#define GST_CAT_DEFAULT nalo_audio_dec_debug

namespace {

// Everything the element keeps besides its pads. The stream side (playback, pushed bytes,
// the segment as the streaming thread uses it, the flags of what is still to be announced)
// belongs to the streaming thread, or to a seek holding the sink pad's stream lock. The
// query side (duration, position, the properties) is guarded by the object lock, held only
// briefly and never while calling out.
struct DecoderState {
    std::unique_ptr<nalogst::StreamPlayback> playback = std::make_unique<nalogst::StreamPlayback>();
    nalogst::PushedBytes pushed;
    bool pullMode = false;
    bool streamStarted = false;  // stream-start went downstream (ours, or upstream's in push mode)
    bool announced = false;      // caps, segment and tags went downstream
    bool needSegment = true;
    bool seekPending = false;  // segment moved: the playback follows on the streaming thread
    bool stopPending = false;  // only the segment's stop moved: playback goes on from where it is
    bool discontinuity = true;
    bool ended = false;        // EOS or segment-done sent for the current segment
    bool errorPosted = false;  // a GST_ELEMENT_ERROR already says why the stream stops
    guint32 segmentSeqnum = GST_SEQNUM_INVALID;
    guint groupId = 0;  // upstream's stream group in push mode; 0: none
    GstSegment segment{};

    // Under the object lock.
    gint loopCount = 0;
    gboolean forceLoop = FALSE;
    bool queryConnected = false;
    GstClockTime queryDuration = GST_CLOCK_TIME_NONE;
    std::uint32_t queryRate = 0;
    GstClockTime queryPosition = 0;
    nalogst::SeekMap querySeekMap;  // where a play from a frame reads its first byte
    // Push mode: a seek sent upstream as a bytes seek, waiting for upstream's segment from
    // the seek (its number); then the segment becomes ours and the playback moves to its start.
    bool pushSeekPending = false;
    GstSegment pushSegment{};
    guint32 pushSeqnum = GST_SEQNUM_INVALID;
    guint64 pushOffset = 0;
    bool pushFlush = false;  // the seek asked for a flush downstream
};

}  // namespace

struct _GstNaloAudioDec {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;
    DecoderState* state;
};

G_DEFINE_TYPE(GstNaloAudioDec, gst_nalo_audio_dec, GST_TYPE_ELEMENT);
GST_ELEMENT_REGISTER_DEFINE(naloaudiodec, "naloaudiodec", GST_RANK_PRIMARY, GST_TYPE_NALO_AUDIO_DEC);

namespace {

enum { PROP_0, PROP_LOOP_COUNT, PROP_FORCE_LOOP };

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-sewave; audio/x-bgmstream"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                                            "rate = (int) [ 1, 100000 ], channels = (int) [ 1, 6 ]"));

GstNaloAudioDec* Self(gpointer object) { return reinterpret_cast<GstNaloAudioDec*>(object); }

GstClockTime FrameTime(std::uint64_t frame, std::uint32_t rate) {
    return gst_util_uint64_scale_int(frame, GST_SECOND, static_cast<gint>(rate));
}

// The first frame that starts at or after time t.
std::uint64_t FrameAtOrAfter(GstClockTime t, std::uint32_t rate) {
    return gst_util_uint64_scale_int_ceil(t, static_cast<gint>(rate), GST_SECOND);
}

// A new stream: nothing connected, nothing announced, the segment from 0.
void ResetStream(GstNaloAudioDec* self) {
    DecoderState& state = *self->state;
    state.playback = std::make_unique<nalogst::StreamPlayback>();
    state.pushed.Clear();
    state.streamStarted = false;
    state.groupId = 0;
    state.announced = false;
    state.needSegment = true;
    state.seekPending = false;
    state.stopPending = false;
    state.discontinuity = true;
    state.ended = false;
    state.errorPosted = false;
    state.segmentSeqnum = gst_util_seqnum_next();
    GST_OBJECT_LOCK(self);
    gst_segment_init(&state.segment, GST_FORMAT_TIME);
    state.queryConnected = false;
    state.queryDuration = GST_CLOCK_TIME_NONE;
    state.queryRate = 0;
    state.queryPosition = 0;
    state.querySeekMap = nalogst::SeekMap{};
    state.pushSeekPending = false;
    GST_OBJECT_UNLOCK(self);
}

// Pulls from upstream, remembering why a pull failed so the loop can stop for that reason.
class PullReader final : public nalogst::ByteReader {
public:
    explicit PullReader(GstPad* sinkpad) : m_Pad(sinkpad) {}

    engine::Result Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                        std::int32_t& delivered) override {
        delivered = 0;
        if (position < 0 || length < 0) return engine::RESULT_FAIL;
        if (length == 0) return engine::RESULT_OK;
        GstBuffer* pulled = nullptr;
        const GstFlowReturn flow =
            gst_pad_pull_range(m_Pad, static_cast<guint64>(position), static_cast<guint>(length), &pulled);
        if (flow == GST_FLOW_EOS) return engine::RESULT_FALSE;
        if (flow != GST_FLOW_OK) {
            m_Flow = flow;
            return engine::RESULT_FAIL;
        }
        const gsize got = gst_buffer_extract(pulled, 0, buffer, static_cast<gsize>(length));
        gst_buffer_unref(pulled);
        delivered = static_cast<std::int32_t>(got);
        return got == static_cast<gsize>(length) ? engine::RESULT_OK : engine::RESULT_FALSE;
    }

    const GstFlowReturn& Flow() const { return m_Flow; }

private:
    GstPad* m_Pad;
    GstFlowReturn m_Flow = GST_FLOW_OK;
};

GstCaps* OutputCaps(const nalogst::StreamPlayback& playback) {
    const std::uint32_t channels = playback.Channels();
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, static_cast<gint>(playback.Rate()),
                                        "channels", G_TYPE_INT, static_cast<gint>(channels), nullptr);
    // The first six speaker bits of the WAVE mask are GStreamer's first six positions, in
    // the same order; one channel is plain mono, and 0 leaves the channels unpositioned.
    if (channels > 1)
        gst_caps_set_simple(caps, "channel-mask", GST_TYPE_BITMASK, guint64{nalogst::WaveChannelMask(channels)},
                            nullptr);
    return caps;
}

GstTagList* StreamTags(const nalogst::StreamPlayback& playback) {
    const sound::StreamDescriptor& stream = playback.Engine().Descriptor();
    const bool bgm = stream.magic[0] == 0;  // a BGMStream header carries no magic into the descriptor
    const char* codec = stream.codec == sound::CODEC_ADPCM ? "Nalo 4-bit ADPCM" : "16-bit PCM";
    GstTagList* tags =
        gst_tag_list_new(GST_TAG_AUDIO_CODEC, codec, GST_TAG_CONTAINER_FORMAT, bgm ? "BGMStream" : "SeWave", nullptr);
    const std::uint64_t bitrate = playback.FileBitrate();
    if (bitrate > 0 && bitrate <= G_MAXUINT)
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_BITRATE, static_cast<guint>(bitrate), nullptr);
    return tags;
}

// Connects the engine to the stream's header; a refusal is posted as an error saying why.
GstFlowReturn ConnectStream(GstNaloAudioDec* self, nalogst::ByteReader& reader) {
    DecoderState& state = *self->state;
    settings::LoopSettings loop;
    GST_OBJECT_LOCK(self);
    loop.count = state.loopCount;
    loop.forceLoop = state.forceLoop != FALSE;
    GST_OBJECT_UNLOCK(self);

    // The stream's size, where upstream knows it, so that a stream cut off plays as the
    // blocks it holds from the start, its loops included.
    std::optional<std::uint64_t> streamBytes;
    gint64 bytes = -1;
    if (gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &bytes) && bytes >= 0)
        streamBytes = static_cast<std::uint64_t>(bytes);

    if (engine::Failed(state.playback->Connect(reader, loop, streamBytes))) {
        const std::string why = state.playback->RefusalText();
        GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This stream cannot be played: %s.", why.c_str()),
                          ("the header was refused: %s", why.c_str()));
        state.errorPosted = true;
        return GST_FLOW_ERROR;
    }
    const nalogst::StreamPlayback& playback = *state.playback;
    const std::optional<std::uint64_t> frames = playback.TotalFrames();
    GST_OBJECT_LOCK(self);
    state.queryConnected = true;
    state.queryRate = playback.Rate();
    state.queryDuration = frames ? FrameTime(*frames, playback.Rate()) : GST_CLOCK_TIME_NONE;
    state.querySeekMap = playback.MakeSeekMap();
    GST_OBJECT_UNLOCK(self);
    GST_INFO_OBJECT(self, "%u Hz, %u channels, %" G_GUINT64_FORMAT " frames", playback.Rate(), playback.Channels(),
                    frames.value_or(0));
    if (const std::optional<nalogst::CutOffStream>& cut = playback.CutOff()) {
        std::string what = "playing those";
        if (cut->lostLoopPoint != sound::NO_LOOP_POINT)
            what += " without the loop point at block " + std::to_string(cut->lostLoopPoint) +
                    ", which lies in the missing part";
        GST_ELEMENT_WARNING(self, STREAM, DECODE,
                            ("The stream is cut off: the header claims %u blocks, the stream holds %u; %s.",
                             cut->claimedBlocks, cut->presentBlocks, what.c_str()),
                            ("a stream of %" G_GINT64_FORMAT " bytes", bytes));
    }
    return GST_FLOW_OK;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query);

// Caps, tags and the segment, before the first buffer and after each seek.
void Announce(GstNaloAudioDec* self) {
    DecoderState& state = *self->state;
    if (!state.announced) {
        // The output pad appears once the first stream is known, with its caps, as demuxers
        // add theirs: decodebin links a new pad before its first buffer, where an always pad
        // could be pushed to before decodebin had looked at it. It then stays, for the
        // links a pipeline made to it.
        const bool added = self->srcpad != nullptr;
        if (!added) {
            self->srcpad = gst_pad_new_from_static_template(&srcTemplate, "src");
            gst_pad_use_fixed_caps(self->srcpad);
            gst_pad_set_event_function(self->srcpad, SrcEvent);
            gst_pad_set_query_function(self->srcpad, SrcQuery);
            gst_pad_set_active(self->srcpad, TRUE);
        }
        gchar* id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT_CAST(self), nullptr);
        GstEvent* start = gst_event_new_stream_start(id);
        gst_event_set_group_id(start, state.groupId != 0 ? state.groupId : gst_util_group_id_next());
        g_free(id);
        gst_pad_push_event(self->srcpad, start);
        state.streamStarted = true;
        GstCaps* caps = OutputCaps(*state.playback);
        gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        if (!added) {
            gst_element_add_pad(GST_ELEMENT_CAST(self), self->srcpad);
            gst_element_no_more_pads(GST_ELEMENT_CAST(self));
        }
    }
    if (state.needSegment) {
        GST_OBJECT_LOCK(self);
        state.segment.duration = state.queryDuration;
        GST_OBJECT_UNLOCK(self);
        GstEvent* segment = gst_event_new_segment(&state.segment);
        gst_event_set_seqnum(segment, state.segmentSeqnum);
        gst_pad_push_event(self->srcpad, segment);
        state.needSegment = false;
    }
    if (!state.announced) {
        gst_pad_push_event(self->srcpad, gst_event_new_tag(StreamTags(*state.playback)));
        state.announced = true;
    }
}

// The playback follows the segment a seek set: its start frame, exactly, and its stop.
void ApplySegment(GstNaloAudioDec* self) {
    DecoderState& state = *self->state;
    if (!state.seekPending && !state.stopPending) return;
    nalogst::StreamPlayback& playback = *state.playback;
    const std::uint32_t rate = playback.Rate();
    playback.SetStopFrame(GST_CLOCK_TIME_IS_VALID(state.segment.stop) ? FrameAtOrAfter(state.segment.stop, rate)
                                                                      : nalogst::NO_STOP_FRAME);
    state.stopPending = false;
    if (!state.seekPending) return;
    state.seekPending = false;
    const std::uint64_t first = FrameAtOrAfter(state.segment.start, rate);
    playback.Seek(first);
    state.discontinuity = true;
    GST_OBJECT_LOCK(self);
    state.segment.position = FrameTime(first, rate);
    state.queryPosition = state.segment.position;
    GST_OBJECT_UNLOCK(self);
}

// One buffer from reader downstream. GST_FLOW_EOS once nothing follows (the end of the
// stream or of the segment), after a last buffer if there was one.
// readFailure, when given, is where the reader keeps why a read failed (a flush, upstream's
// error), looked at only after the fill.
GstFlowReturn PushBuffer(GstNaloAudioDec* self, nalogst::ByteReader& reader, const GstFlowReturn* readFailure) {
    DecoderState& state = *self->state;
    nalogst::StreamPlayback& playback = *state.playback;
    if (playback.Ended()) return GST_FLOW_EOS;

    const std::uint32_t room = playback.BufferBytes();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, room, nullptr);
    if (buffer == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory."), ("no buffer of %u bytes", room));
        state.errorPosted = true;
        return GST_FLOW_ERROR;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    nalogst::FilledBuffer filled;
    const engine::Result result = playback.Fill(reader, map.data, room, filled);
    gst_buffer_unmap(buffer, &map);
    if (engine::Failed(result)) {
        gst_buffer_unref(buffer);
        if (readFailure != nullptr && *readFailure != GST_FLOW_OK) return *readFailure;  // a flush, or upstream's error
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The stream could not be read."),
                          ("engine result 0x%08x", static_cast<unsigned>(result)));
        state.errorPosted = true;
        return GST_FLOW_ERROR;
    }
    if (filled.cutOff) {
        const sound::StreamDescriptor& stream = playback.Engine().Descriptor();
        GST_ELEMENT_WARNING(self, STREAM, DECODE,
                            ("The stream is cut off: the header claims %u blocks, the stream holds %" G_GUINT64_FORMAT
                             "; playing those.",
                             stream.blockCount, filled.blocksPresent),
                            ("cut off in the block at file offset %" G_GUINT64_FORMAT, playback.NextRead().offset));
    }

    GstFlowReturn flow = GST_FLOW_OK;
    if (filled.bytes > 0) {
        const std::uint32_t rate = playback.Rate();
        const std::uint64_t frames = filled.bytes / playback.BytesPerFrame();
        gst_buffer_resize(buffer, filled.skipBytes, filled.bytes);
        const GstClockTime start = FrameTime(filled.firstFrame, rate);
        const GstClockTime end = FrameTime(filled.firstFrame + frames, rate);
        GST_BUFFER_PTS(buffer) = start;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = end - start;
        GST_BUFFER_OFFSET(buffer) = filled.firstFrame;
        GST_BUFFER_OFFSET_END(buffer) = filled.firstFrame + frames;
        if (state.discontinuity || filled.discontinuity) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        state.discontinuity = false;
        GST_OBJECT_LOCK(self);
        state.segment.position = end;
        state.queryPosition = end;
        GST_OBJECT_UNLOCK(self);
        flow = gst_pad_push(self->srcpad, buffer);
    } else {
        gst_buffer_unref(buffer);
    }
    if (flow == GST_FLOW_OK && filled.ended) return GST_FLOW_EOS;
    return flow;
}

// The end of what the segment asks: a segment seek's is told with segment-done, so that a
// player can seek again without a gap; any other with EOS.
void EndSegment(GstNaloAudioDec* self) {
    DecoderState& state = *self->state;
    if (state.ended || self->srcpad == nullptr) return;
    state.ended = true;
    if (state.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
        const gint64 stop = GST_CLOCK_TIME_IS_VALID(state.segment.stop) ? static_cast<gint64>(state.segment.stop)
                                                                        : static_cast<gint64>(state.segment.position);
        GstMessage* message = gst_message_new_segment_done(GST_OBJECT_CAST(self), GST_FORMAT_TIME, stop);
        gst_message_set_seqnum(message, state.segmentSeqnum);
        gst_element_post_message(GST_ELEMENT_CAST(self), message);
        GstEvent* done = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
        gst_event_set_seqnum(done, state.segmentSeqnum);
        gst_pad_push_event(self->srcpad, done);
    } else {
        GstEvent* eos = gst_event_new_eos();
        gst_event_set_seqnum(eos, state.segmentSeqnum);
        gst_pad_push_event(self->srcpad, eos);
    }
}

// EOS once, and only after a stream-start: a stream refused before it has nothing to end.
void PushEndOfStream(GstNaloAudioDec* self) {
    DecoderState& state = *self->state;
    if (state.ended) return;
    state.ended = true;
    if (state.streamStarted && self->srcpad != nullptr) gst_pad_push_event(self->srcpad, gst_event_new_eos());
}

// Why the stream stops, told as GStreamer elements tell it: EOS ends it; an error or an
// unlinked output is an error message (unless one was posted already) and EOS.
void StopStream(GstNaloAudioDec* self, GstFlowReturn flow) {
    DecoderState& state = *self->state;
    if (flow == GST_FLOW_EOS) {
        EndSegment(self);
        return;
    }
    if (flow == GST_FLOW_FLUSHING) return;
    if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        if (!state.errorPosted) GST_ELEMENT_FLOW_ERROR(self, flow);
        state.errorPosted = true;
        PushEndOfStream(self);
    }
}

// Pull mode: the streaming task, one buffer an iteration.
void PullLoop(gpointer data) {
    GstNaloAudioDec* self = Self(data);
    DecoderState& state = *self->state;
    PullReader reader(self->sinkpad);
    GstFlowReturn flow = GST_FLOW_OK;
    if (!state.playback->IsConnected()) {
        flow = ConnectStream(self, reader);
        if (flow == GST_FLOW_OK) state.seekPending = true;  // the segment may have moved before
        if (reader.Flow() != GST_FLOW_OK) flow = reader.Flow();
    }
    if (flow == GST_FLOW_OK) {
        ApplySegment(self);
        Announce(self);
        flow = PushBuffer(self, reader, &reader.Flow());
    }
    if (flow != GST_FLOW_OK) {
        GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
        gst_pad_pause_task(self->sinkpad);
        StopStream(self, flow);
    }
}

// Push mode: plays every buffer the bytes gathered so far can fill; at upstream's end also
// what is left, whole blocks only.
GstFlowReturn DrainPushed(GstNaloAudioDec* self, bool upstreamEnded) {
    DecoderState& state = *self->state;
    if (state.ended) return GST_FLOW_EOS;
    if (!state.playback->IsConnected()) {
        if (!upstreamEnded && !state.pushed.Holds(0, sound::STREAM_DESCRIPTOR_BYTES)) return GST_FLOW_OK;
        const GstFlowReturn connected = ConnectStream(self, state.pushed);
        if (connected != GST_FLOW_OK) return connected;
        state.seekPending = true;
    }
    ApplySegment(self);
    Announce(self);
    for (;;) {
        nalogst::StreamPlayback& playback = *state.playback;
        if (playback.Ended()) return GST_FLOW_EOS;
        const nalogst::ByteRange next = playback.NextRead();
        if (!upstreamEnded && !state.pushed.Holds(next.offset, next.length)) break;
        const GstFlowReturn flow = PushBuffer(self, state.pushed, nullptr);
        if (flow != GST_FLOW_OK) return flow;
        state.pushed.DiscardBefore(state.playback->KeepFrom());
    }
    // Keep only what a later buffer may read, so a long stream is not held whole.
    if (state.playback->IsConnected()) state.pushed.DiscardBefore(state.playback->KeepFrom());
    return GST_FLOW_OK;
}

GstFlowReturn SinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    GstNaloAudioDec* self = Self(parent);
    DecoderState& state = *self->state;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    if (!state.ended) state.pushed.Append(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    const GstFlowReturn flow = DrainPushed(self, false);
    if (flow != GST_FLOW_OK) StopStream(self, flow);
    return flow;
}

// Push mode: what upstream sends after our bytes seek, numbered as the seek: its segment,
// or its EOS alone where nothing lay there. The bytes that follow are those from `from`
// (the playback drops what it does not need), and the seek's segment becomes ours, the
// playback moving to its start. False for an event of no seek of ours.
bool TakePushSeek(GstNaloAudioDec* self, GstEvent* event, const guint64* from) {
    DecoderState& state = *self->state;
    GST_OBJECT_LOCK(self);
    const bool ours = state.pushSeekPending && gst_event_get_seqnum(event) == state.pushSeqnum;
    if (ours) {
        state.pushSeekPending = false;
        state.segment = state.pushSegment;
    }
    const guint64 offset = from != nullptr ? *from : state.pushOffset;
    const guint32 seqnum = state.pushSeqnum;
    GST_OBJECT_UNLOCK(self);
    if (!ours || !state.playback->IsConnected()) return false;
    state.pushed.RestartAt(offset);
    state.seekPending = true;
    state.needSegment = true;
    state.ended = false;
    state.segmentSeqnum = seqnum;
    return true;
}

// Upstream's segment counts bytes; ours counts time. Its start may be short of the offset a
// seek of ours asked for (a source clamps a seek beyond its end to its size).
void TakeUpstreamSegment(GstNaloAudioDec* self, GstEvent* event) {
    const GstSegment* upstream = nullptr;
    gst_event_parse_segment(event, &upstream);
    if (upstream->format == GST_FORMAT_BYTES) TakePushSeek(self, event, &upstream->start);
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstNaloAudioDec* self = Self(parent);
    DecoderState& state = *self->state;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS:  // ours follow from the header
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_SEGMENT:  // upstream's counts bytes; ours counts time
            TakeUpstreamSegment(self, event);
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_EOS: {
            // A seek of ours beyond upstream's end: no segment came, only its EOS.
            TakePushSeek(self, event, nullptr);
            gst_event_unref(event);
            const GstFlowReturn flow = DrainPushed(self, true);
            StopStream(self, flow == GST_FLOW_OK ? GST_FLOW_EOS : flow);
            PushEndOfStream(self);  // an error or a flush stopped the drain: the stream still ends
            return TRUE;
        }
        case GST_EVENT_STREAM_START:  // ours is sent with the output pad, in upstream's group
            if (!gst_event_parse_group_id(event, &state.groupId)) state.groupId = 0;
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_FLUSH_START: {
            // Upstream is always sought with a flush (a source that reached its end plays
            // again only after one); downstream sees it only when our seek asked for it.
            GST_OBJECT_LOCK(self);
            const bool hidden = state.pushSeekPending && !state.pushFlush;
            GST_OBJECT_UNLOCK(self);
            if (!hidden) return gst_pad_event_default(pad, parent, event);
            gst_event_unref(event);
            return TRUE;
        }
        case GST_EVENT_FLUSH_STOP: {
            GST_OBJECT_LOCK(self);
            const bool ourSeek = state.pushSeekPending;
            const bool hidden = ourSeek && !state.pushFlush;
            GST_OBJECT_UNLOCK(self);
            if (ourSeek) {
                // Our seek's flush: the stream goes on from the bytes upstream sends next.
                state.pushed.Clear();
                if (!hidden) return gst_pad_event_default(pad, parent, event);
                gst_event_unref(event);
                return TRUE;
            }
            // Upstream starts again from where it was moved to: a new stream for us, within
            // the stream-start already sent.
            const bool started = state.streamStarted;
            const guint group = state.groupId;
            ResetStream(self);
            state.streamStarted = started;
            state.groupId = group;
            return gst_pad_event_default(pad, parent, event);
        }
        default: return gst_pad_event_default(pad, parent, event);
    }
}

// Whether upstream can seek in bytes (filesrc, also behind a queue; fdsrc on a regular file).
bool UpstreamSeeksBytes(GstNaloAudioDec* self) {
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
    gboolean seekable = FALSE;
    if (gst_pad_peer_query(self->sinkpad, query)) gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    return seekable != FALSE;
}

// A seek in push mode, as parsers make it: the time seek becomes a bytes seek upstream, to
// the first byte a play from the seek's frame reads, and the segment upstream then sends
// tells the streaming thread that the bytes from there follow. Nothing of the stream side is
// touched here (the streaming thread is upstream's, and may be inside our chain function),
// and no lock is held while upstream seeks.
gboolean HandlePushSeek(GstNaloAudioDec* self, gdouble rate, GstSeekFlags flags, GstSeekType startType, gint64 start,
                        GstSeekType stopType, gint64 stop, guint32 seqnum) {
    DecoderState& state = *self->state;
    if (!UpstreamSeeksBytes(self)) {
        GST_DEBUG_OBJECT(self, "upstream cannot seek: the pushed stream cannot be sought");
        return FALSE;
    }
    GST_OBJECT_LOCK(self);
    const bool connected = state.queryConnected;
    GstSegment segment = state.pushSeekPending ? state.pushSegment : state.segment;
    const GstClockTime position = state.queryPosition;
    const nalogst::SeekMap map = state.querySeekMap;
    const std::uint32_t sampleRate = state.queryRate;
    GST_OBJECT_UNLOCK(self);
    if (!connected || sampleRate == 0) return FALSE;
    // A seek that leaves the start as it is goes on from where playback is: upstream is
    // sought there as well.
    if (startType == GST_SEEK_TYPE_NONE) {
        startType = GST_SEEK_TYPE_SET;
        start = static_cast<gint64>(position);
    }
    gboolean update = FALSE;
    if (!gst_segment_do_seek(&segment, rate, GST_FORMAT_TIME, flags, startType, static_cast<guint64>(start), stopType,
                             static_cast<guint64>(stop), &update))
        return FALSE;
    const guint64 offset = map.FirstByteFor(FrameAtOrAfter(segment.start, sampleRate));

    GST_OBJECT_LOCK(self);
    state.pushSeekPending = true;
    state.pushSegment = segment;
    state.pushSeqnum = seqnum;
    state.pushOffset = offset;
    state.pushFlush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    GST_OBJECT_UNLOCK(self);
    if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
        GstMessage* message =
            gst_message_new_segment_start(GST_OBJECT_CAST(self), GST_FORMAT_TIME, static_cast<gint64>(segment.start));
        gst_message_set_seqnum(message, seqnum);
        gst_element_post_message(GST_ELEMENT_CAST(self), message);
    }
    // Upstream plays on to its end: a segment seek is ours, in time, and ends in our
    // segment-done. It is flushed whatever our seek's flags: a source that has ended (after
    // our segment-done, say) starts again only after a flush. Its flush reaches downstream
    // only when our seek asked for one (the sink event handler hides it otherwise), so a
    // non-flushing segment seek loops without a gap.
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET,
                                        static_cast<gint64>(offset), GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(seek, seqnum);
    GST_DEBUG_OBJECT(self, "seeking upstream to byte %" G_GUINT64_FORMAT, offset);
    const gboolean done = gst_pad_push_event(self->sinkpad, seek);
    if (!done) {
        GST_OBJECT_LOCK(self);
        if (state.pushSeqnum == seqnum) state.pushSeekPending = false;
        GST_OBJECT_UNLOCK(self);
    }
    return done;
}

// A seek in pull mode, as wavparse does it: flush (or pause the task), then under the
// stream lock move the segment; the task moves the playback and announces the segment.
gboolean HandleSeek(GstNaloAudioDec* self, GstEvent* event) {
    DecoderState& state = *self->state;
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);

    if (rate <= 0.0) {
        GST_ELEMENT_WARNING(self, STREAM, NOT_IMPLEMENTED, ("Reverse playback is not supported."),
                            ("refused a seek at rate %g: this element plays forward only", rate));
        return FALSE;
    }
    if (format == GST_FORMAT_DEFAULT) {  // frames: the same seek in time
        GST_OBJECT_LOCK(self);
        const std::uint32_t sampleRate = state.queryRate;
        GST_OBJECT_UNLOCK(self);
        if (sampleRate == 0) return FALSE;
        if (startType != GST_SEEK_TYPE_NONE && start >= 0)
            start = static_cast<gint64>(FrameTime(static_cast<std::uint64_t>(start), sampleRate));
        if (stopType != GST_SEEK_TYPE_NONE && stop >= 0)
            stop = static_cast<gint64>(FrameTime(static_cast<std::uint64_t>(stop), sampleRate));
        format = GST_FORMAT_TIME;
    }
    if (format != GST_FORMAT_TIME) {
        GST_DEBUG_OBJECT(self, "seek in %s refused", gst_format_get_name(format));
        return FALSE;
    }

    const guint32 seqnum = gst_event_get_seqnum(event);
    const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    if (!state.pullMode) return HandlePushSeek(self, rate, flags, startType, start, stopType, stop, seqnum);
    if (flush) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        gst_pad_push_event(self->srcpad, gst_event_ref(flushStart));
        gst_pad_push_event(self->sinkpad, flushStart);  // frees a pull waiting upstream
    } else {
        gst_pad_pause_task(self->sinkpad);
    }

    GST_PAD_STREAM_LOCK(self->sinkpad);
    if (flush) {
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        gst_pad_push_event(self->srcpad, gst_event_ref(flushStop));
        gst_pad_push_event(self->sinkpad, flushStop);
    }
    GstSegment segment = state.segment;
    gboolean update = FALSE;
    const gboolean done = gst_segment_do_seek(&segment, rate, format, flags, startType, static_cast<guint64>(start),
                                              stopType, static_cast<guint64>(stop), &update);
    if (done) {
        GST_OBJECT_LOCK(self);
        state.segment = segment;
        GST_OBJECT_UNLOCK(self);
        // A seek that leaves the start as it is (a new stop, a rate) goes on from where
        // playback is; any other lands on its start frame.
        if (startType == GST_SEEK_TYPE_NONE) {
            state.stopPending = true;
        } else {
            state.seekPending = true;
        }
        state.needSegment = true;
        state.ended = false;
        state.segmentSeqnum = seqnum;
        if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
            GstMessage* message = gst_message_new_segment_start(GST_OBJECT_CAST(self), GST_FORMAT_TIME,
                                                                static_cast<gint64>(segment.start));
            gst_message_set_seqnum(message, seqnum);
            gst_element_post_message(GST_ELEMENT_CAST(self), message);
        }
    }
    if (!state.errorPosted) gst_pad_start_task(self->sinkpad, PullLoop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->sinkpad);
    return done;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstNaloAudioDec* self = Self(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        GST_OBJECT_LOCK(self);
        const bool pullMode = self->state->pullMode;
        GST_OBJECT_UNLOCK(self);
        // Pushed bytes from an upstream that cannot seek in bytes: upstream may still know how.
        if (!pullMode && !UpstreamSeeksBytes(self)) return gst_pad_push_event(self->sinkpad, event);
        const gboolean done = HandleSeek(self, event);
        gst_event_unref(event);
        return done;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean Convert(std::uint32_t rate, GstFormat from, gint64 value, GstFormat to, gint64& result) {
    if (from == to) {
        result = value;
        return TRUE;
    }
    if (rate == 0 || value < 0) return FALSE;
    const auto v = static_cast<guint64>(value);
    if (from == GST_FORMAT_TIME && to == GST_FORMAT_DEFAULT) {
        // Up, as a seek counts: a frame's own (rounded-down) time gives that frame back.
        result = static_cast<gint64>(FrameAtOrAfter(v, rate));
        return TRUE;
    }
    if (from == GST_FORMAT_DEFAULT && to == GST_FORMAT_TIME) {
        result = static_cast<gint64>(FrameTime(v, rate));
        return TRUE;
    }
    return FALSE;
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstNaloAudioDec* self = Self(parent);
    DecoderState& state = *self->state;
    GST_OBJECT_LOCK(self);
    const bool connected = state.queryConnected;
    const std::uint32_t rate = state.queryRate;
    const GstClockTime duration = state.queryDuration;
    const GstClockTime position = state.queryPosition;
    const bool pullMode = state.pullMode;
    GST_OBJECT_UNLOCK(self);

    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_DURATION: {
            GstFormat format;
            gst_query_parse_duration(query, &format, nullptr);
            if (format == GST_FORMAT_BYTES) return gst_pad_peer_query(self->sinkpad, query);
            if (!connected || !GST_CLOCK_TIME_IS_VALID(duration)) return FALSE;
            gint64 value = 0;
            if (!Convert(rate, GST_FORMAT_TIME, static_cast<gint64>(duration), format, value)) return FALSE;
            gst_query_set_duration(query, format, value);
            return TRUE;
        }
        case GST_QUERY_POSITION: {
            GstFormat format;
            gst_query_parse_position(query, &format, nullptr);
            if (!connected) return FALSE;
            gint64 value = 0;
            if (!Convert(rate, GST_FORMAT_TIME, static_cast<gint64>(position), format, value)) return FALSE;
            gst_query_set_position(query, format, value);
            return TRUE;
        }
        case GST_QUERY_SEEKING: {
            GstFormat format;
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) {
                gst_query_set_seeking(query, format, FALSE, -1, -1);
                return TRUE;
            }
            gint64 end = -1;
            if (connected && GST_CLOCK_TIME_IS_VALID(duration))
                Convert(rate, GST_FORMAT_TIME, static_cast<gint64>(duration), format, end);
            // Pushed bytes are sought through upstream, where it can seek in bytes.
            const bool seekable = connected && (pullMode || UpstreamSeeksBytes(self));
            gst_query_set_seeking(query, format, seekable, 0, end);
            return TRUE;
        }
        case GST_QUERY_FORMATS:
            gst_query_set_formats(query, 3, GST_FORMAT_TIME, GST_FORMAT_DEFAULT, GST_FORMAT_BYTES);
            return TRUE;
        case GST_QUERY_CONVERT: {
            GstFormat from, to;
            gint64 value = 0, result = 0;
            gst_query_parse_convert(query, &from, &value, &to, nullptr);
            if (!connected || !Convert(rate, from, value, to, result)) return FALSE;
            gst_query_set_convert(query, from, value, to, result);
            return TRUE;
        }
        default: return gst_pad_query_default(pad, parent, query);
    }
}

// Pull mode where upstream can give any range (filesrc, giosrc), else push mode.
gboolean SinkActivate(GstPad* pad, GstObject*) {
    GstQuery* query = gst_query_new_scheduling();
    bool pull = false;
    if (gst_pad_peer_query(pad, query))
        pull = gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
    gst_query_unref(query);
    return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

gboolean SinkActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
    GstNaloAudioDec* self = Self(parent);
    DecoderState& state = *self->state;
    if (mode == GST_PAD_MODE_PULL) {
        if (!active) return gst_pad_stop_task(pad);
        ResetStream(self);
        GST_OBJECT_LOCK(self);
        state.pullMode = true;
        GST_OBJECT_UNLOCK(self);
        // The header is read here, so that a refused stream fails the state change: decodebin
        // drops the errors an element posts while it brings it up, and a refusal posted by
        // the task then would leave its pipeline waiting for ever.
        PullReader reader(pad);
        if (ConnectStream(self, reader) != GST_FLOW_OK) return FALSE;
        state.seekPending = true;
        return gst_pad_start_task(pad, PullLoop, self, nullptr);
    }
    if (mode == GST_PAD_MODE_PUSH) {
        if (active) {
            ResetStream(self);
            GST_OBJECT_LOCK(self);
            state.pullMode = false;
            GST_OBJECT_UNLOCK(self);
        }
        return TRUE;
    }
    return FALSE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* property) {
    GstNaloAudioDec* self = Self(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_LOOP_COUNT: self->state->loopCount = g_value_get_int(value); break;
        case PROP_FORCE_LOOP: self->state->forceLoop = g_value_get_boolean(value); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* property) {
    GstNaloAudioDec* self = Self(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_LOOP_COUNT: g_value_set_int(value, self->state->loopCount); break;
        case PROP_FORCE_LOOP: g_value_set_boolean(value, self->state->forceLoop); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object) {
    delete Self(object)->state;
    G_OBJECT_CLASS(gst_nalo_audio_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_nalo_audio_dec_class_init(GstNaloAudioDecClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(nalo_audio_dec_debug, "naloaudiodec", 0, "SeWave and BGMStream decoder");

    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_LOOP_COUNT,
        g_param_spec_int("loop-count", "Loop count",
                         "Extra passes through the loop section (the whole stream without a loop point); "
                         "read when a stream starts",
                         0, G_MAXINT32, 0, flags));
    g_object_class_install_property(
        objectClass, PROP_FORCE_LOOP,
        g_param_spec_boolean("force-loop", "Force loop",
                             "Repeat the loop section without end (no duration); read when a stream starts", FALSE,
                             flags));

    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Nalo Audio Decoder", "Codec/Decoder/Audio",
                                          "Plays SeWave and BGMStream files (ADPCM or PCM) as raw audio, looped "
                                          "as their header and the loop properties ask",
                                          "the nalocodec project");
}

static void gst_nalo_audio_dec_init(GstNaloAudioDec* self) {
    self->state = new DecoderState;
    gst_segment_init(&self->state->segment, GST_FORMAT_TIME);

    self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_activate_function(self->sinkpad, SinkActivate);
    gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
    gst_pad_set_chain_function(self->sinkpad, SinkChain);
    gst_pad_set_event_function(self->sinkpad, SinkEvent);
    gst_element_add_pad(GST_ELEMENT_CAST(self), self->sinkpad);

    self->srcpad = nullptr;  // made when a stream is known
}
