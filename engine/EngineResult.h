// Result codes of the playback engine, with the values of their Windows HRESULTs,
// so the engine builds without platform headers and the filter passes them on unchanged.
#pragma once

#include <cstdint>

#include "sound/MediaTime.h"

namespace engine {

using Result = std::int32_t;
using sound::MediaTime;

inline constexpr Result RESULT_OK = 0;                                                // S_OK
inline constexpr Result RESULT_FALSE = 1;                                             // S_FALSE
inline constexpr Result RESULT_FAIL = static_cast<Result>(0x80004005u);               // E_FAIL
inline constexpr Result RESULT_POINTER = static_cast<Result>(0x80004003u);            // E_POINTER
inline constexpr Result RESULT_UNEXPECTED = static_cast<Result>(0x8000FFFFu);         // E_UNEXPECTED
inline constexpr Result RESULT_OUTOFMEMORY = static_cast<Result>(0x8007000Eu);        // E_OUTOFMEMORY
inline constexpr Result RESULT_TYPE_NOT_ACCEPTED = static_cast<Result>(0x8004022Au);  // VFW_E_TYPE_NOT_ACCEPTED

inline constexpr bool Failed(Result r) { return r < 0; }

}  // namespace engine
