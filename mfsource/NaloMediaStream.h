// The source's one audio stream: its event queue, its descriptor, and sample requests
// passed to the source, which answers them on its work queue.
#pragma once

#include <windows.h>
#include <mfidl.h>

#include "dshowbase/CUnknown.h"

namespace mfsource {

class NaloMediaSource;

class NaloMediaStream final : public CUnknown, public IMFMediaStream {
public:
    // Holds a reference on the source until Shutdown, which the source calls from its own.
    static HRESULT Create(NaloMediaSource* source, IMFStreamDescriptor* descriptor, NaloMediaStream** stream);

    // Shuts the event queue down and lets go of the source.
    void Shutdown();

    // IUnknown: counted as one of the module's objects
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaEventGenerator
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
    STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                            const PROPVARIANT* value) override;

    // IMFMediaStream
    STDMETHODIMP GetMediaSource(IMFMediaSource** source) override;
    STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** descriptor) override;
    STDMETHODIMP RequestSample(IUnknown* token) override;

private:
    NaloMediaStream() : CUnknown(TEXT("NaloMediaStream"), nullptr) { InitializeCriticalSection(&m_lock); }
    ~NaloMediaStream() override;

    // The queue while the stream is alive, counted; null after Shutdown.
    IMFMediaEventQueue* Events();
    NaloMediaSource* Source();

    CRITICAL_SECTION m_lock;  // the two pointers below
    IMFMediaEventQueue* m_events = nullptr;
    NaloMediaSource* m_source = nullptr;
    IMFStreamDescriptor* m_descriptor = nullptr;  // set at creation, kept to the end
};

}  // namespace mfsource
