// IEnumPins over a filter's GetPin(0..GetPinCount()-1).
#pragma once

#include <dshow.h>

#include "dshowbase/CUnknown.h"

class CBaseFilter;

class CEnumPins : public CUnknown, public IEnumPins {
public:
    // Holds a reference on filter for its whole life.
    CEnumPins(CBaseFilter* filter, ULONG position);
    ~CEnumPins() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // S_OK when count pins were handed out, S_FALSE when the end came first.
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    CBaseFilter* m_pFilter;
    ULONG m_Position;
};
