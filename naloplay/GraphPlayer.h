// Plays a SeWave or BGMStream file through the registered decoder in a filter graph of the
// system's own: the graph picks the file source by the file's leading bytes and inserts
// the decoder between it and our WAV writer, then runs with no clock until the end.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>

namespace naloplay {

struct PlayReport {
    std::wstring decoderName;     // as the graph knows it
    REFERENCE_TIME duration = 0;  // the decoder's own, from its output pin
    WAVEFORMATEX format{};        // what the decoder delivered
    std::uint64_t buffers = 0;
    std::uint64_t dataBytes = 0;
    double seconds = 0;  // how long the playback took
};

// S_OK with the report filled, or a failure with a sentence for the user in error.
HRESULT PlayToWav(const std::wstring& input, const std::wstring& output, DWORD limitMilliseconds, PlayReport& report,
                  std::string& error);

}  // namespace naloplay
