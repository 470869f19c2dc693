#include "gstreamer/NaloTypeFind.h"

#include <cstring>

#include "gstreamer/MediaTypes.h"
#include "sound/SoundDecoder.h"

namespace {

// A whole magic word claims the stream: for certain with a header we can play, and still
// likely with one we cannot, so that the element says what is wrong with it.
void FindKind(GstTypeFind* find, const char* magic, std::size_t magicBytes, const char* mediaType) {
    const guint8* start = gst_type_find_peek(find, 0, static_cast<guint>(magicBytes));
    if (start == nullptr || std::memcmp(start, magic, magicBytes) != 0) return;

    GstTypeFindProbability probability = GST_TYPE_FIND_LIKELY;
    if (const guint8* header = gst_type_find_peek(find, 0, sound::STREAM_DESCRIPTOR_BYTES)) {
        sound::SoundDecoder decoder;
        const bool loaded = magicBytes == 12 ? decoder.LoadBgmStreamHeader(header) : decoder.LoadSeWaveHeader(header);
        if (loaded && decoder.PlaybackFault() == sound::DescriptorFault::None) probability = GST_TYPE_FIND_MAXIMUM;
    }
    GstCaps* caps = gst_caps_new_empty_simple(mediaType);
    gst_type_find_suggest(find, probability, caps);
    gst_caps_unref(caps);
}

void FindSeWave(GstTypeFind* find, gpointer) { FindKind(find, "SeWave\0\0", 8, nalogst::SEWAVE_MEDIA_TYPE); }
void FindBgmStream(GstTypeFind* find, gpointer) {
    FindKind(find, "BGMStream\0\0\0", 12, nalogst::BGMSTREAM_MEDIA_TYPE);
}

// Static caps, as GStreamer's own typefinders give theirs: they live as long as the process.
GstStaticCaps sewaveCaps = GST_STATIC_CAPS("audio/x-sewave");
GstStaticCaps bgmstreamCaps = GST_STATIC_CAPS("audio/x-bgmstream");

}  // namespace

GST_TYPE_FIND_REGISTER_DEFINE(nalo_sewave, nalogst::SEWAVE_MEDIA_TYPE, GST_RANK_PRIMARY, FindSeWave, "sew",
                              gst_static_caps_get(&sewaveCaps), nullptr, nullptr);
GST_TYPE_FIND_REGISTER_DEFINE(nalo_bgmstream, nalogst::BGMSTREAM_MEDIA_TYPE, GST_RANK_PRIMARY, FindBgmStream, "bgm",
                              gst_static_caps_get(&bgmstreamCaps), nullptr, nullptr);
