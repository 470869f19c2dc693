#include "mfsource/NaloByteStreamHandler.h"

#include <mfapi.h>
#include <mferror.h>

#include <new>

#include "mfsource/NaloMediaSource.h"

namespace mfsource {

namespace {

// {2B1D5F0E-6C3A-4E55-9D7B-0F3C8A61E4D2}: answered only by a creation of ours, so that a
// cookie of someone else's is never taken for one.
constexpr IID IID_NaloCreation = {0x2b1d5f0e, 0x6c3a, 0x4e55, {0x9d, 0x7b, 0x0f, 0x3c, 0x8a, 0x61, 0xe4, 0xd2}};

// One creation under way: it runs the source's Open on a standard work queue, then
// completes the caller's result. (Not on the source's own queue: a refused source gives
// that queue back at once, which waits for the queue's running items, this one among them.) It is also the cookie that
// cancels it.
class Creation final : public CUnknown, public IMFAsyncCallback {
public:
    // Made with the creator's reference.
    Creation(NaloMediaSource* source, IMFAsyncResult* result)
        : CUnknown(TEXT("Creation"), nullptr), m_source(source), m_result(result) {
        m_source->AddRef();
        m_result->AddRef();
        NonDelegatingAddRef();
    }
    ~Creation() override {
        m_source->Release();
        m_result->Release();
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IMFAsyncCallback) return GetInterface(static_cast<IMFAsyncCallback*>(this), ppv);
        if (riid == IID_NaloCreation) {
            if (!ppv) return E_POINTER;
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult*) override {
        HRESULT hr = InterlockedCompareExchange(&m_cancelled, 0, 0) ? MF_E_OPERATION_CANCELLED : m_source->Open();
        // A source that is not handed out gives its work queue back at once.
        if (FAILED(hr)) m_source->Shutdown();
        m_result->SetStatus(hr);
        MFInvokeCallback(m_result);
        return S_OK;
    }

    void Cancel() { InterlockedExchange(&m_cancelled, 1); }

private:
    volatile LONG m_cancelled = 0;
    NaloMediaSource* m_source;
    IMFAsyncResult* m_result;
};

// The creation behind a cookie of ours, or null.
Creation* AsCreation(IUnknown* cookie) {
    void* creation = nullptr;
    if (!cookie || FAILED(cookie->QueryInterface(IID_NaloCreation, &creation))) return nullptr;
    static_cast<Creation*>(creation)->Release();  // the caller's cookie keeps it alive
    return static_cast<Creation*>(creation);
}

}  // namespace

CUnknown* WINAPI NaloByteStreamHandler::CreateInstance(LPUNKNOWN outer, HRESULT*) {
    return new (std::nothrow) NaloByteStreamHandler(outer);
}

NaloByteStreamHandler::NaloByteStreamHandler(IUnknown* outer) : CUnknown(TEXT("NaloByteStreamHandler"), outer) {}

STDMETHODIMP NaloByteStreamHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMFByteStreamHandler) return GetInterface(static_cast<IMFByteStreamHandler*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP NaloByteStreamHandler::BeginCreateObject(IMFByteStream* byteStream, LPCWSTR, DWORD flags, IPropertyStore*,
                                                      IUnknown** cancelCookie, IMFAsyncCallback* callback,
                                                      IUnknown* state) {
    if (cancelCookie) *cancelCookie = nullptr;
    if (!byteStream || !callback) return E_INVALIDARG;
    if ((flags & MF_RESOLUTION_MEDIASOURCE) == 0) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;

    NaloMediaSource* source = nullptr;
    HRESULT hr = NaloMediaSource::Create(byteStream, &source);
    if (FAILED(hr)) return hr;
    IMFAsyncResult* result = nullptr;
    hr = MFCreateAsyncResult(static_cast<IMFMediaSource*>(source), callback, state, &result);
    Creation* creation = nullptr;
    if (SUCCEEDED(hr)) {
        creation = new (std::nothrow) Creation(source, result);
        if (!creation) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) hr = MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, creation, nullptr);
    if (SUCCEEDED(hr) && cancelCookie) {
        *cancelCookie = static_cast<IMFAsyncCallback*>(creation);
        creation->AddRef();
    }
    if (FAILED(hr)) source->Shutdown();
    if (creation) creation->Release();
    if (result) result->Release();
    source->Release();
    return hr;
}

STDMETHODIMP NaloByteStreamHandler::EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* objectType,
                                                    IUnknown** object) {
    if (!result || !objectType || !object) return E_POINTER;
    *object = nullptr;
    *objectType = MF_OBJECT_INVALID;
    HRESULT hr = result->GetStatus();
    if (FAILED(hr)) return hr;
    IUnknown* created = nullptr;
    hr = result->GetObject(&created);
    if (FAILED(hr)) return hr;
    hr = created->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(object));
    created->Release();
    if (SUCCEEDED(hr)) *objectType = MF_OBJECT_MEDIASOURCE;
    return hr;
}

STDMETHODIMP NaloByteStreamHandler::CancelObjectCreation(IUnknown* cancelCookie) {
    Creation* creation = AsCreation(cancelCookie);
    if (!creation) return E_INVALIDARG;
    creation->Cancel();
    return S_OK;
}

// The header: the file's first 4 bytes name the kind, its first 48 hold the description.
STDMETHODIMP NaloByteStreamHandler::GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) {
    if (!bytes) return E_POINTER;
    *bytes = 48;
    return S_OK;
}

}  // namespace mfsource
