// The plugin: both typefinders and the element.
#include <gst/gst.h>

#include "gstreamer/NaloAudioDec.h"
#include "gstreamer/NaloTypeFind.h"
#include "NaloVersion.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    gboolean registered = FALSE;
    // The |= operator evaluates its right side whatever came before, so one failed registration
    // does not keep the next from being tried; the plugin loads if at least one feature was
    // registered.
    registered |= GST_TYPE_FIND_REGISTER(nalo_sewave, plugin);
    registered |= GST_TYPE_FIND_REGISTER(nalo_bgmstream, plugin);
    registered |= GST_ELEMENT_REGISTER(naloaudiodec, plugin);
    return registered;
}

}  // namespace

// GST_PLUGIN_DEFINE expands PACKAGE, so it has to be defined before that macro is used.
#define PACKAGE "nalocodec"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, nalocodec, "SeWave and BGMStream audio", PluginInit,
                  NALO_VERSION_TEXT, "MIT/X11", "nalocodec", "the nalocodec project")
