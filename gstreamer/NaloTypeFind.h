// Typefinders for the two kinds, by their whole magic words.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

GST_TYPE_FIND_REGISTER_DECLARE(nalo_sewave);
GST_TYPE_FIND_REGISTER_DECLARE(nalo_bgmstream);

G_END_DECLS
