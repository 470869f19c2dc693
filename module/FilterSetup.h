// The decoder's registration record for the filter mapper.
#pragma once

#include "dshowbase/AMovieSetup.h"

extern const AMOVIESETUP_FILTER NaloAudioCodecSetup;

// The check-byte strings of the file-type entry: BGMStream first, as the longer pattern
// must come before the shorter one.
inline constexpr const char* BGMSTREAM_CHECK_BYTES = "0,12,,42474D53747265616D000000";
inline constexpr const char* SEWAVE_CHECK_BYTES = "0,8,,5365576176650000";
