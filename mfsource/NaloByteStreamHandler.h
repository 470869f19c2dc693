// The byte-stream handler the source resolver creates for .sew and .bgm files and for
// the two MIME types: it makes a NaloMediaSource and opens it on a work queue, never on
// the caller's thread, then completes the caller's asynchronous request.
#pragma once

#include <windows.h>

#include "dshowbase/CUnknown.h"
#include "mfsource/MfDeclarations.h"

namespace mfsource {

class NaloByteStreamHandler final : public CUnknown, public IMFByteStreamHandler {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFByteStreamHandler
    STDMETHODIMP BeginCreateObject(IMFByteStream* byteStream, LPCWSTR url, DWORD flags, IPropertyStore* props,
                                   IUnknown** cancelCookie, IMFAsyncCallback* callback, IUnknown* state) override;
    STDMETHODIMP EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* objectType, IUnknown** object) override;
    STDMETHODIMP CancelObjectCreation(IUnknown* cancelCookie) override;
    STDMETHODIMP GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) override;

private:
    explicit NaloByteStreamHandler(IUnknown* outer);
};

}  // namespace mfsource
