// What the Media Foundation tests share: the runtime started for each test on top of the
// graph tests' registration, a source reader for a file, and its samples read to the end.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/common/ComPtr.h"
#include "tests/support/graph/GraphTest.h"

namespace mftest {

using testsupport::ComPtr;

class MfTest : public graphtest::GraphTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool m_started = false;
};

struct ReadSample {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    bool discontinuity = false;
    std::vector<std::uint8_t> bytes;
};

struct ReadResult {
    HRESULT hr = S_OK;
    bool endOfStream = false;
    std::vector<ReadSample> samples;
    std::vector<std::uint8_t> Concatenated() const;
};

HRESULT CreateReader(const std::wstring& path, ComPtr<IMFSourceReader>& reader, IMFAttributes* attributes = nullptr);
// Sets the first stream's type to 16-bit PCM or 32-bit float as the source offers it.
HRESULT SelectType(IMFSourceReader* reader, REFGUID subtype);
// Reads up to maxSamples samples, or to the end of the stream.
ReadResult ReadAll(IMFSourceReader* reader, std::size_t maxSamples = 100000);
// The presentation's duration, or -1 when it has none.
LONGLONG Duration(IMFSourceReader* reader);

}  // namespace mftest

namespace mftest {

// The media source the resolver makes for a file, as a player gets it.
HRESULT CreateSource(const std::wstring& path, ComPtr<IMFMediaSource>& source);

// Waits for an event of the given type from a generator, polling to the deadline; the
// events before it are handed to `seen` when given. MF_E_... of the wait, or S_OK.
HRESULT WaitForEvent(IMFMediaEventGenerator* generator, MediaEventType type, std::chrono::milliseconds limit,
                     std::vector<MediaEventType>* seen = nullptr, ComPtr<IMFMediaEvent>* event = nullptr);

}  // namespace mftest
