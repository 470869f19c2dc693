/*
 * Runs Media Foundation for the tests and turns what it delivers into plain values they can
 * compare. A reader test opens a file with CreateReader, may pick a format with SelectType and
 * collects samples with ReadAll; a session test takes a bare source from CreateSource and follows
 * its progress with WaitForEvent. All of it has to happen between SetUp and TearDown, which start
 * and stop the platform. Opening and reading run under a Watchdog, while WaitForEvent polls
 * against a deadline of its own.
 */
#include "tests/mfsource/MfTestSupport.h"

#include <mferror.h>

#include <chrono>

#include "tests/support/common/Limits.h"
#include "winsupport/Watchdog.h"

namespace mftest {

void MfTest::SetUp() {
    GraphTest::SetUp();
    ASSERT_EQ(S_OK, MFStartup(MF_VERSION, MFSTARTUP_FULL));
    // Set after the assertion, which leaves SetUp on failure. TearDown runs even then, and must
    // not call MFShutdown without a matching MFStartup.
    m_started = true;
}

void MfTest::TearDown() {
    // Wine's reader and session let go of the source on their own work queue threads, a
    // moment after the test's last Release (an asynchronous reader is still returning from the
    // callback that reported the end): the leak check waits for them, up to a deadline.
    const auto deadline = std::chrono::steady_clock::now() + graphtest::STATE_CHANGE_LIMIT;
    // Leaves quietly at the deadline as well, so a module still in use does not hang the test
    // here.
    while (graphtest::DecoderModule::Instance().CanUnloadNow() != S_OK && std::chrono::steady_clock::now() < deadline)
        Sleep(2);
    // Comes after the wait because the work queue threads that release the source need the
    // platform running.
    if (m_started) MFShutdown();
    GraphTest::TearDown();
}

// Drops sample boundaries, so two streams cut into different sample sizes compare equal if their
// bytes do.
std::vector<std::uint8_t> ReadResult::Concatenated() const {
    std::vector<std::uint8_t> all;
    for (const ReadSample& sample : samples) all.insert(all.end(), sample.bytes.begin(), sample.bytes.end());
    return all;
}

HRESULT CreateReader(const std::wstring& path, ComPtr<IMFSourceReader>& reader, IMFAttributes* attributes) {
    winsupport::Watchdog watchdog("MFCreateSourceReaderFromURL", graphtest::STATE_CHANGE_LIMIT);
    return MFCreateSourceReaderFromURL(path.c_str(), attributes, reader.Out());
}

// The loop needs no bound of its own: GetNativeMediaType fails once the index passes the last
// type, and that error is the result when no subtype matches.
HRESULT SelectType(IMFSourceReader* reader, REFGUID subtype) {
    for (DWORD index = 0;; ++index) {
        ComPtr<IMFMediaType> type;
        HRESULT hr = reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, index, type.Out());
        if (FAILED(hr)) return hr;
        GUID offered = GUID_NULL;
        if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &offered)) && offered == subtype) {
            return reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, type.Get());
        }
    }
}

ReadResult ReadAll(IMFSourceReader* reader, std::size_t maxSamples) {
    ReadResult result;
    winsupport::Watchdog watchdog("reading the source to its end", graphtest::PLAYBACK_LIMIT);
    while (result.samples.size() < maxSamples) {
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        result.hr = reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, sample.Out());
        if (FAILED(result.hr)) return result;
        // The end is checked before the sample, since the call that reports it normally brings
        // none.
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
            result.endOfStream = true;
            return result;
        }
        // A successful read may carry no sample, for example at a gap in the stream. It does not
        // count towards maxSamples; the watchdog limits how long this can go on.
        if (!sample) continue;
        ReadSample read;
        sample->GetSampleTime(&read.time);
        sample->GetSampleDuration(&read.duration);
        UINT32 discontinuity = 0;
        read.discontinuity =
            SUCCEEDED(sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity)) && discontinuity;
        ComPtr<IMFMediaBuffer> buffer;
        // A sample may be spread over several buffers; this joins them so that one lock sees all
        // the bytes.
        if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.Out()))) {
            BYTE* data = nullptr;
            DWORD length = 0;
            if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
                // Copied while locked, because the pointer is not valid after Unlock.
                read.bytes.assign(data, data + length);
                buffer->Unlock();
            }
        }
        result.samples.push_back(std::move(read));
    }
    // Reached when the bound stops the reading; endOfStream stays unset even if the next read
    // would have reported the end.
    return result;
}

// In units of 100 ns, so 8 s is 80000000. A missing attribute and one of another type both give
// -1.
LONGLONG Duration(IMFSourceReader* reader) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (FAILED(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &value))) return -1;
    const LONGLONG duration = value.vt == VT_UI8 ? static_cast<LONGLONG>(value.uhVal.QuadPart) : -1;
    PropVariantClear(&value);
    return duration;
}

}  // namespace mftest

namespace mftest {

HRESULT CreateSource(const std::wstring& path, ComPtr<IMFMediaSource>& source) {
    winsupport::Watchdog watchdog("the source resolver", graphtest::STATE_CHANGE_LIMIT);
    ComPtr<IMFSourceResolver> resolver;
    HRESULT hr = MFCreateSourceResolver(resolver.Out());
    if (FAILED(hr)) return hr;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> object;
    hr = resolver->CreateObjectFromURL(path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type, object.Out());
    if (FAILED(hr)) return hr;
    // The resolver returns a plain IUnknown, so the interface is queried here. The caller has to
    // call Shutdown on the source; releasing it is not enough.
    source = object.As<IMFMediaSource>(IID_IMFMediaSource);
    return source ? S_OK : E_NOINTERFACE;
}

// Takes events off the queue until the wanted one comes. Those passed over are gone for later
// waits and survive only in seen, which does not receive the wanted event itself.
HRESULT WaitForEvent(IMFMediaEventGenerator* generator, MediaEventType type, std::chrono::milliseconds limit,
                     std::vector<MediaEventType>* seen, ComPtr<IMFMediaEvent>* found) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ComPtr<IMFMediaEvent> event;
        const HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Out());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) {
            // The deadline is looked at only when the queue is empty, so events already waiting
            // are still examined, even with a limit of zero.
            if (std::chrono::steady_clock::now() > deadline) return MF_E_NO_EVENTS_AVAILABLE;
            Sleep(2);
            continue;
        }
        if (FAILED(hr)) return hr;
        MediaEventType got = MEUnknown;
        event->GetType(&got);
        if (got == type) {
            HRESULT status = S_OK;
            event->GetStatus(&status);
            if (found) *found = event;
            // The event's own status, so an operation that completed with an error is not taken
            // for success.
            return status;
        }
        if (seen) seen->push_back(got);
    }
}

}  // namespace mftest
