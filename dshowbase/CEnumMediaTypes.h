// IEnumMediaTypes over a pin's GetMediaType(0, 1, ...), asked afresh at every step so the
// list follows the pin (an output pin's types appear once its input is connected).
#pragma once

#include <dshow.h>

#include "dshowbase/CUnknown.h"

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    // Holds a reference on the pin (that is, on its filter) for its whole life.
    CEnumMediaTypes(CBasePin* pin, ULONG position);
    ~CEnumMediaTypes() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Each type handed out is CoTaskMemAlloc'd with its format block; the caller frees it
    // (DeleteMediaType). S_FALSE when the end came first.
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    CBasePin* m_pPin;
    ULONG m_Position;
};
