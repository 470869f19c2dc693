/*
 * Serves the stream's events and descriptor and hands sample requests on, for as long as the
 * pointers to the event queue and the source are set. A call takes its own counted reference under
 * m_lock, through Events or Source, and uses it only after leaving the lock, so a Shutdown on
 * another thread can neither free the object in use nor be held up by the call. Shutdown clears
 * both pointers, and the calls that need one of them then answer MF_E_SHUTDOWN.
 */
#include "mfsource/NaloMediaStream.h"

#include <mfapi.h>
#include <mferror.h>

#include <new>

#include "mfsource/NaloMediaSource.h"

namespace mfsource {

HRESULT NaloMediaStream::Create(NaloMediaSource* source, IMFStreamDescriptor* descriptor, NaloMediaStream** stream) {
    *stream = nullptr;
    NaloMediaStream* created = new (std::nothrow) NaloMediaStream();
    if (!created) return E_OUTOFMEMORY;
    // This first reference becomes the caller's. If the event queue cannot be made, the Release
    // below destroys the object, and the destructor skips the pointers that are still null.
    created->NonDelegatingAddRef();
    HRESULT hr = MFCreateEventQueue(&created->m_events);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    created->m_source = source;
    // Only Shutdown or the stream's own destruction gives this reference back, so without Shutdown
    // a stream that is still held keeps the source alive too.
    source->AddRef();
    created->m_descriptor = descriptor;
    descriptor->AddRef();
    *stream = created;
    return S_OK;
}

NaloMediaStream::~NaloMediaStream() {
    if (m_events) m_events->Release();
    if (m_source) m_source->Release();
    if (m_descriptor) m_descriptor->Release();
    DeleteCriticalSection(&m_lock);
}

void NaloMediaStream::Shutdown() {
    EnterCriticalSection(&m_lock);
    IMFMediaEventQueue* events = m_events;
    NaloMediaSource* source = m_source;
    m_events = nullptr;
    m_source = nullptr;
    LeaveCriticalSection(&m_lock);
    // Works on the local copies outside the lock. A second Shutdown finds nulls and does nothing;
    // a call that fetched the queue just before still holds a live object, which now answers
    // MF_E_SHUTDOWN.
    if (events) {
        events->Shutdown();
        events->Release();
    }
    if (source) source->Release();
}

IMFMediaEventQueue* NaloMediaStream::Events() {
    EnterCriticalSection(&m_lock);
    IMFMediaEventQueue* events = m_events;
    if (events) events->AddRef();
    LeaveCriticalSection(&m_lock);
    return events;
}

NaloMediaSource* NaloMediaStream::Source() {
    EnterCriticalSection(&m_lock);
    NaloMediaSource* source = m_source;
    if (source) source->AddRef();
    LeaveCriticalSection(&m_lock);
    return source;
}

STDMETHODIMP NaloMediaStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    if (riid == IID_IMFMediaEventGenerator || riid == IID_IMFMediaStream) {
        *ppv = static_cast<IMFMediaStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP NaloMediaStream::GetEvent(DWORD flags, IMFMediaEvent** event) {
    IMFMediaEventQueue* events = Events();
    if (!events) return MF_E_SHUTDOWN;
    // A blocking wait on the queue holds no lock of ours.
    HRESULT hr = events->GetEvent(flags, event);
    events->Release();
    return hr;
}

STDMETHODIMP NaloMediaStream::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
    IMFMediaEventQueue* events = Events();
    if (!events) return MF_E_SHUTDOWN;
    HRESULT hr = events->BeginGetEvent(callback, state);
    events->Release();
    return hr;
}

STDMETHODIMP NaloMediaStream::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
    IMFMediaEventQueue* events = Events();
    if (!events) return MF_E_SHUTDOWN;
    HRESULT hr = events->EndGetEvent(result, event);
    events->Release();
    return hr;
}

STDMETHODIMP NaloMediaStream::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                         const PROPVARIANT* value) {
    IMFMediaEventQueue* events = Events();
    if (!events) return MF_E_SHUTDOWN;
    HRESULT hr = events->QueueEventParamVar(type, extendedType, status, value);
    events->Release();
    return hr;
}

STDMETHODIMP NaloMediaStream::GetMediaSource(IMFMediaSource** source) {
    if (!source) return E_POINTER;
    *source = Source();
    // The reference counted by Source goes to the caller along with the pointer.
    return *source ? S_OK : MF_E_SHUTDOWN;
}

STDMETHODIMP NaloMediaStream::GetStreamDescriptor(IMFStreamDescriptor** descriptor) {
    if (!descriptor) return E_POINTER;
    // The source is fetched only to find out whether Shutdown has run. m_descriptor does not
    // change after Create, so reading it needs no lock.
    NaloMediaSource* source = Source();
    if (!source) return MF_E_SHUTDOWN;
    source->Release();
    *descriptor = m_descriptor;
    m_descriptor->AddRef();
    return S_OK;
}

STDMETHODIMP NaloMediaStream::RequestSample(IUnknown* token) {
    NaloMediaSource* source = Source();
    if (!source) return MF_E_SHUTDOWN;
    HRESULT hr = source->RequestSample(token);
    source->Release();
    return hr;
}

}  // namespace mfsource
