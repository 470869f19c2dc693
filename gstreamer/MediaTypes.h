// The MIME types of the two kinds, as every host and the desktop's MIME database name them.
#pragma once

namespace nalogst {

inline constexpr char SEWAVE_MEDIA_TYPE[] = "audio/x-sewave";
inline constexpr char BGMSTREAM_MEDIA_TYPE[] = "audio/x-bgmstream";

}  // namespace nalogst
