// The element: reads a SeWave or BGMStream stream, pulled or pushed, and gives timed
// 16-bit PCM, looped as its properties ask, with seeking and a duration.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_NALO_AUDIO_DEC (gst_nalo_audio_dec_get_type())
G_DECLARE_FINAL_TYPE(GstNaloAudioDec, gst_nalo_audio_dec, GST, NALO_AUDIO_DEC, GstElement)

GST_ELEMENT_REGISTER_DECLARE(naloaudiodec);

G_END_DECLS
