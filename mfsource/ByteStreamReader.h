// The engine's reader over a Media Foundation byte stream: a positioned read made of a
// seek and as many reads as the stream needs to give the bytes. Used only on the source's
// work queue (and once, for the header, by the property handler's stream reader).
#pragma once

#include <windows.h>
#include <mfobjects.h>

#include <cstdint>

#include "engine/EngineResult.h"

namespace mfsource {

class ByteStreamReader {
public:
    explicit ByteStreamReader(IMFByteStream* stream) : m_stream(stream) {}

    // RESULT_OK when all bytes were read, RESULT_FALSE when the stream ended first (the
    // rest of the buffer untouched), the stream's failure otherwise.
    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
        if (!buffer) return engine::RESULT_POINTER;
        if (position < 0 || length < 0) return engine::RESULT_FAIL;
        HRESULT hr = m_stream->SetCurrentPosition(static_cast<QWORD>(position));
        if (FAILED(hr)) return hr;
        std::int32_t done = 0;
        while (done < length) {
            ULONG got = 0;
            hr = m_stream->Read(buffer + done, static_cast<ULONG>(length - done), &got);
            if (FAILED(hr)) return hr;
            if (got == 0 || got > static_cast<ULONG>(length - done)) break;
            done += static_cast<std::int32_t>(got);
        }
        return done == length ? engine::RESULT_OK : engine::RESULT_FALSE;
    }

private:
    IMFByteStream* m_stream;  // not counted: the caller holds it
};

}  // namespace mfsource
